#include "engine/collision/geometry_joint_group.h"

#include <cstring>

#include "engine/collision/geometry_joint.h"
#include "engine/collision/object_copy.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/model/model.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cMotionSequenceSupport, "nCollision::cMotionSequenceSupport", KxObject, 0, 0,
                     KxDTIFor<cMotionSequenceSupport>)
KX_DTI_DEFINE_RECORD(cGeometryJointGroup, "nCollision::cGeometryJointGroup", cCollisionNode, 0, 0,
                     KxDTIFor<cGeometryJointGroup>)

// ---- cMotionSequenceSupport ----

void cMotionSequenceSupport::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgActive", mFlgActive));
    list->addProperty(P::member<P::TYPE_U32>(this, "Rule", Rule));
    list->addProperty(P::member<P::TYPE_U32>(this, "MotionListNo", MotionListNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "SequencePageNo", SequencePageNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTargetSequenceBit[Hex]", mTargetSequenceBit));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTargetSequenceBit[Bit]", mTargetSequenceBit, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mNowSequenceBit", mNowSequenceBit, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTargetBeforeMotionNo", mTargetBeforeMotionNo, KX_PROP_TRANSIENT));
    list->addProperty(
        P::member<P::TYPE_F32>(this, "mTargetBeforeMotionFrame", mTargetBeforeMotionFrame, KX_PROP_TRANSIENT));
}

bool cMotionSequenceSupport::evaluate(const uModel& model)
{
    mNowSequenceBit = 0;
    if (!mFlgActive)
        return true;
    if (!model.hasMotionList(0) || MotionListNo >= uModel::kMotionLayerNum ||
        SequencePageNo >= uModel::kSequencePageNum)
        return false;
    const uModel::Motion& layer = model.getMotionLayer(MotionListNo);
    mNowSequenceBit = layer.mSequence[SequencePageNo] |
                      layer.getSequence(SequencePageNo, int32_t(mTargetBeforeMotionFrame), int32_t(layer.mFrame));
    mTargetBeforeMotionFrame = layer.mFrame;
    switch (Rule) {
        case 1:
            return mNowSequenceBit == mTargetSequenceBit;
        case 2:
            return (mNowSequenceBit & mTargetSequenceBit) != 0;
        case 3:
            return mNowSequenceBit != mTargetSequenceBit;
        case 4:
            return (mNowSequenceBit & mTargetSequenceBit) == 0;
        default:
            return true;
    }
}

// ---- cGeometryJointGroup ----

cGeometryJointGroup::cGeometryJointGroup() : cCollisionNode(&cGeometryJoint::DTI()) {}

cGeometryJointGroup::~cGeometryJointGroup()
{
    delete mpFreeObject;
    resizeUniqueID(0);
    delete mpMotionSequenceSupport;
}

void cGeometryJointGroup::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cGeometryJointGroup::getSupportRef, &cGeometryJointGroup::setSupportRef>(
            this, "mpMotionSequenceSupport", 0x4));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cGeometryJointGroup::getFreeRef, &cGeometryJointGroup::setFreeRef>(
        this, "mpFreeObject", 0x4));
    list->addProperty(P::member<P::TYPE_U32>(this, "ID ", ID, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free0", Free0));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free1", Free1));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free2", Free2));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free3", Free3));
    list->addProperty(P::accessor<P::TYPE_U32, &cGeometryJointGroup::getUniqueID, &cGeometryJointGroup::setUniqueID,
                                  &cGeometryJointGroup::getUniqueIDNum, &cGeometryJointGroup::resizeUniqueID>(
        this, "UniqueID", 0xA0));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGeometryFreeObjectDTI", mGeometryFreeObjectDTI));
    cCollisionNode::registerProperties(list);
    nCollisionUtil::appendShownEntries(list, mpFreeObject);
}

void cGeometryJointGroup::setSupportRef(cMotionSequenceSupport* support)
{
    if (support == mpMotionSequenceSupport)
        return;
    delete mpMotionSequenceSupport;
    mpMotionSequenceSupport = support;
}

void cGeometryJointGroup::setFreeRef(KxObject* object)
{
    if (object == mpFreeObject)
        return;
    delete mpFreeObject;
    mpFreeObject = object;
}

cGeometryJoint* cGeometryJointGroup::jointAt(uint32_t index) const
{
    cGeometry* geometry = getGeometry(index);
    return geometry && geometry->isKindOf(&cGeometryJoint::DTI()) ? static_cast<cGeometryJoint*>(geometry) : nullptr;
}

void cGeometryJointGroup::setUniqueID(uint32_t value, uint32_t i)
{
    if (i < mUniqueIDNum)
        mpUniqueID[i] = value;
}

void cGeometryJointGroup::resizeUniqueID(uint32_t count)
{
    if (count == mUniqueIDNum)
        return;
    KxAllocator* allocator = DTI().getAllocator();
    if (mpUniqueID)
        allocator->free(mpUniqueID);
    mpUniqueID = nullptr;
    mUniqueIDNum = 0;
    if (count == 0 || count > UINT32_MAX / sizeof(uint32_t))
        return;
    mpUniqueID = static_cast<uint32_t*>(allocator->allocate(count * uint32_t(sizeof(uint32_t)), 16));
    if (!mpUniqueID)
        return;
    std::memset(mpUniqueID, 0, size_t(count) * sizeof(uint32_t));
    mUniqueIDNum = count;
}

void cGeometryJointGroup::prepareGeometry(uint32_t index)
{
    cGeometryJoint* joint = jointAt(index);
    if (!joint)
        return;
    joint->mpModel = mpModel;
    joint->setFreeObjectClass(mGeometryFreeObjectDTI.getDti());
}

int32_t cGeometryJointGroup::createGeometry(const KxGeometry* shape, bool copyShape)
{
    const int32_t index = cCollisionNode::createGeometry(shape, copyShape);
    if (index >= 0)
        prepareGeometry(uint32_t(index));
    return index;
}

int32_t cGeometryJointGroup::insertGeometry(const KxGeometry* shape, uint32_t index, bool copyShape)
{
    const int32_t at = cCollisionNode::insertGeometry(shape, index, copyShape);
    if (at >= 0)
        prepareGeometry(uint32_t(at));
    return at;
}

void cGeometryJointGroup::setModel(uModel* model)
{
    if (model == mpModel)
        return;
    mpModel = model;
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        if (cGeometryJoint* joint = jointAt(i)) {
            joint->mpModel = model;
            joint->updateWorldGeometry();
        }
    }
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        if (cGeometryJoint* joint = jointAt(i))
            joint->resetSweep();
    }
}

void cGeometryJointGroup::update()
{
    if (mpModel && !mpModel->isActive())
        setModel(nullptr);
    if (mpModel && mpMotionSequenceSupport)
        setActive(mpMotionSequenceSupport->evaluate(*mpModel));
    cCollisionNode::update();
}

void cGeometryJointGroup::setActive(bool active)
{
    if (active == isActive())
        return;
    if (active) {
        for (uint32_t i = 0; i < getGeometryNum(); ++i) {
            if (cGeometryJoint* joint = jointAt(i)) {
                joint->resetSweep();
                joint->updateWorldGeometry();
            }
        }
    }
    cCollisionNode::setActive(active);
}

void cGeometryJointGroup::copy(const cObjectBase* source)
{
    if (source && source->isKindOf(&cGeometryJointGroup::DTI()))
        copyGroupFrom(static_cast<const cGeometryJointGroup*>(source), false, true, true);
}

void cGeometryJointGroup::copyFrom(const cCollisionNode* source, bool, bool copyGeometries)
{
    if (source && source->isKindOf(&cGeometryJointGroup::DTI()))
        copyGroupFrom(static_cast<const cGeometryJointGroup*>(source), copyGeometries, true, true);
}

void cGeometryJointGroup::copyGroupFrom(const cGeometryJointGroup* source, bool copyGeometries, bool copyFreeWords,
                                        bool copyFreeObject)
{
    if (!source || source == this)
        return;
    cCollisionNode::copyFrom(source, true, false);
    mpModel = source->mpModel;
    if (copyFreeObject) {
        if (!source->mpFreeObject) {
            setFreeRef(nullptr);
        } else if (mpFreeObject && mpFreeObject->getDTI()->getID() == source->mpFreeObject->getDTI()->getID()) {
            nCollisionUtil::copyObject(source->mpFreeObject, mpFreeObject, false, 3);
        } else {
            setFreeRef(nCollisionUtil::cloneObject(source->mpFreeObject, false, 3));
        }
    }
    if (copyGeometries) {
        for (uint32_t i = 0; i < source->getGeometryNum(); ++i) {
            const cGeometryJoint* from = source->jointAt(i);
            if (!from)
                continue;
            cGeometryJoint* to = jointAt(i);
            if (!to) {
                if (i >= GeometryArray.getLength() && !GeometryArray.resize(i + 1))
                    continue;
                to = static_cast<cGeometryJoint*>(cGeometryJoint::DTI().createInstance());
                if (!to)
                    continue;
                delete GeometryArray.get(i);
                GeometryArray.set(i, to);
            }
            to->copyFrom(from, copyFreeWords, copyFreeObject);
        }
    }
    resizeUniqueID(source->mUniqueIDNum);
    for (uint32_t i = 0; i < mUniqueIDNum; ++i)
        mpUniqueID[i] = source->mpUniqueID[i];
    if (source->mpMotionSequenceSupport) {
        if (!mpMotionSequenceSupport)
            mpMotionSequenceSupport =
                static_cast<cMotionSequenceSupport*>(cMotionSequenceSupport::DTI().createInstance());
        if (cMotionSequenceSupport* rule = mpMotionSequenceSupport) {
            const cMotionSequenceSupport& from = *source->mpMotionSequenceSupport;
            rule->mFlgActive = from.mFlgActive;
            rule->Rule = from.Rule;
            rule->MotionListNo = from.MotionListNo;
            rule->SequencePageNo = from.SequencePageNo;
            rule->mTargetSequenceBit = from.mTargetSequenceBit;
            rule->mNowSequenceBit = 0;
            rule->mTargetBeforeMotionNo = 0;
            rule->mTargetBeforeMotionFrame = 0.0f;
        }
    } else if (mpMotionSequenceSupport) {
        mpMotionSequenceSupport->mFlgActive = false;
    }
}

} // namespace nCollision
