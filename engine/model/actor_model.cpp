#include "engine/model/actor_model.h"

#include "engine/core/property/property_list.h"
#include "engine/model/model_montage.h"

KX_DTI_DEFINE(uActorModel, uModel, 0, 0)
KX_DTI_DEFINE(uActorModel::Constraint, uModel::Constraint, 0, 0)

void uActorModel::Constraint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "mParentJntNo", mParentJntNo));
    list->addProperty(P::accessor<P::TYPE_U32, &Constraint::getJntNo, &Constraint::setJntNo>(this, "mJntNo"));
}

void uActorModel::Constraint::apply(Joint& joint, uModel& model)
{
    cUnit* parent = model.getParent();
    if (!parent)
        return;
    if (parent->isKindOf(&uModel::DTI()))
        joint.mWmat = *static_cast<uModel*>(parent)->getJointMatrix(int32_t(mParentJntNo));
    else if (parent->isKindOf(&uCoord::DTI()))
        joint.mWmat = static_cast<uCoord*>(parent)->getWorldMatrixRef();
}

void uActorModel::Constraint::setJntNo(uint32_t no)
{
    if (!mpOwner) {
        mJntNo = no;
        return;
    }
    // Another record's hook on the old joint stays.
    if (Joint* old = mpOwner->getJointFromNo(mJntNo); old && old->mpConstraint == this)
        old->setConstraint(nullptr);
    mJntNo = no;
    if (Joint* joint = mpOwner->getJointFromNo(no))
        joint->setConstraint(this);
}

uActorModel::uActorModel()
{
    for (Motion& layer : mMotion)
        layer.mAttr = kLayerAttr;
    for (Constraint& constraint : mConstraint)
        constraint.mpOwner = this;
}

uActorModel::~uActorModel()
{
    setMontage(nullptr);
}

void uActorModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uActorModel;
    uModel::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOffsetPos", mOffsetPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOffsetAngle", mOffsetAngle));
    list->addProperty(KxProperty(this, "mpMontage", "resource", P::getter<P::TYPE_CLASSREF, &M::getMontageObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setMontageObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMontageNo", mMontageNo));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mConstraint", mConstraint));
}

void uActorModel::move()
{
    updateMotion();
    // The offsets hold only while the matrices are built; the unit's own
    // position and rotation come back exactly.
    const KxVector3 pos = mPos;
    const KxQuaternion quat = mQuat;
    mPos = pos + mOffsetPos;
    setAngle(getAngle() + mOffsetAngle);
    updateLocalMatrix();
    updateWorldMatrix();
    mPos = pos;
    mQuat = quat;
    if (mpMontage)
        mpMontage->apply(*this, mMontageNo);
}

void uActorModel::setMontage(rModelMontage* montage)
{
    if (montage)
        montage->addRef();
    if (mpMontage)
        mpMontage->release();
    mpMontage = montage;
}

KxObject* uActorModel::getMontageObject() const
{
    return mpMontage;
}

void uActorModel::setMontageObject(KxObject* object)
{
    setMontage(object && object->isKindOf(&rModelMontage::DTI()) ? static_cast<rModelMontage*>(object) : nullptr);
}
