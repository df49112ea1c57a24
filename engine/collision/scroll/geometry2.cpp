#include "engine/collision/scroll/geometry2.h"

#include <algorithm>

#include "engine/collision/object_base.h"
#include "engine/collision/object_copy.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(rGeometry2, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rGeometry2::cGeometry, "rGeometry2::cGeometry", nCollision::cGeometry, 0, 0,
                     KxDTIFor<rGeometry2::cGeometry>)
KX_DTI_DEFINE_RECORD(rGeometry2::cGeometryArray, "rGeometry2::cGeometryArray", nCollision::cCollisionNode, 0, 0,
                     KxDTIFor<rGeometry2::cGeometryArray>)

namespace {

constexpr uint32_t kObjectTable = 0x10000;
constexpr uint32_t kFormat = 0;

// The add-on of a record: an embedded object in the format its "ver"
// member names, every property stored, owned by the record alone.
constexpr nCollision::EmbeddedObjectForm kAddonForm{kObjectTable, nCollision::EmbeddedObjectForm::kOwnVersion, true,
                                                    uint32_t(KxQfs::Mode::ALL)};

bool readAddon(KxStreamReader& reader, KxStream& stream, KxObject*& out)
{
    delete out;
    out = nullptr;
    return nCollision::readEmbeddedObject(reader, stream, kAddonForm, out);
}

bool writeAddon(KxStreamWriter& writer, KxStream& stream, KxObject* object)
{
    return nCollision::writeEmbeddedObject(writer, stream, kAddonForm, object);
}

} // namespace

// ---- rGeometry2::cGeometry ----

rGeometry2::cGeometry::~cGeometry()
{
    delete mpAttachGeometry;
    delete mpAddonObject;
}

void rGeometry2::cGeometry::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    switch (static_cast<KxGeomType>(getLocalType())) {
        case KxGeomType::SPHERE:
            list->addProperty(P::accessor<P::TYPE_SPHERE, &cGeometry::getWorldSphere, &cGeometry::setWorldSphere>(
                this, "WorldGeometry[Sphere]", 0x82));
            break;
        case KxGeomType::CAPSULE:
            list->addProperty(P::accessor<P::TYPE_CAPSULE, &cGeometry::getWorldCapsule, &cGeometry::setWorldCapsule>(
                this, "WorldGeometry[Capsule]", 0x82));
            break;
        case KxGeomType::OBB:
            list->addProperty(P::accessor<P::TYPE_OBB, &cGeometry::getWorldOBB, &cGeometry::setWorldOBB>(
                this, "WorldGeometry[OBB]", 0x82));
            break;
        case KxGeomType::CYLINDER:
            list->addProperty(P::accessor<P::TYPE_CYLINDER, &cGeometry::getWorldCylinder, &cGeometry::setWorldCylinder>(
                this, "WorldGeometry[Cylinder]", 0x82));
            break;
        case KxGeomType::LINE_SWEPT_SPHERE:
            list->addProperty(P::accessor<P::TYPE_SPHERE, &cGeometry::getWorldSweptEnd, &cGeometry::setWorldSweptEnd>(
                this, "WorldGeometry[SweptSphere]", 0x82));
            break;
        default:
            break;
    }
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Scale", Scale));
    list->addProperty(P::member<P::TYPE_U8>(this, "mAttachMode", mAttachMode));
    list->addProperty(P::member<P::TYPE_U8>(this, "mJointNo0", mJointNo0));
    list->addProperty(P::member<P::TYPE_U8>(this, "mJointNo1", mJointNo1));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cGeometry::getAddonRef, &cGeometry::setAddonRef>(this, "mpAddonObject", 0x4));
    nCollision::cGeometry::registerProperties(list);
    if (KxProperty* shape = list->find("Geometry"))
        shape->mAttr &= ~0x4;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpAttachGeometry", mpAttachGeometry, KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cGeometry::getModelRef, &cGeometry::setModelRef>(
        this, "mpAttachModel", KX_PROP_TRANSIENT | KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mBeforeAttachPos0", mBeforeAttachPos0, KX_PROP_NOBINARY));
    list->addProperty(P::member<P::TYPE_U8>(this, "Attach", mAttachMode, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Jnt0", mJointNo0, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Jnt1", mJointNo1, KX_PROP_TRANSIENT));
    nCollisionUtil::appendShownEntries(list, mpAddonObject);
}

void rGeometry2::cGeometry::setAddonObject(KxObject* object)
{
    if (object == mpAddonObject)
        return;
    delete mpAddonObject;
    mpAddonObject = object;
}

void rGeometry2::cGeometry::setAddonRef(KxObject* object)
{
    setAddonObject(object);
}

void rGeometry2::cGeometry::onGeometryChanged()
{
    delete mpAttachGeometry;
    mpAttachGeometry = nCollisionUtil::cloneShape(Geometry);
}

KxObject* rGeometry2::cGeometry::getModelRef() const
{
    return mpAttachModel;
}

uint32_t rGeometry2::cGeometry::getLocalType() const
{
    return Geometry ? Geometry->getType() : 0;
}

KxMatrix44 rGeometry2::cGeometry::getJointMatrix(uint8_t jointNo) const
{
    if (!mpAttachModel)
        return KxMatrix44::IDENTITY;
    switch (mAttachMode) {
        case 0: {
            KxMatrix44 m;
            m.setQuaternion(mpAttachModel->mQuat);
            m.setRow(3, mpAttachModel->getWorldPos());
            return m;
        }
        case 1:
        case 2: {
            const uModel::Joint* joint = mpAttachModel->getJointFromNo(jointNo);
            return joint ? joint->mWmat : KxMatrix44::IDENTITY;
        }
        default:
            return KxMatrix44::IDENTITY;
    }
}

KxVector3 rGeometry2::cGeometry::getModelScale() const
{
    return mpAttachModel && Scale ? mpAttachModel->mScale : KxVector3(1.0f, 1.0f, 1.0f);
}

float rGeometry2::cGeometry::getMaxScale() const
{
    const KxVector3 s = getModelScale();
    return std::max(s.x, std::max(s.y, s.z));
}

nCollision::cAttachPlacement rGeometry2::cGeometry::getPlacement() const
{
    nCollision::cAttachPlacement p;
    p.mbModel = mpAttachModel != nullptr;
    // Only the model, translation and matrix modes exist here.
    p.mMode = mAttachMode <= nCollision::cAttachPlacement::kModeMatrix ? mAttachMode : 0xFF;
    p.mJoint0 = getJointMatrix(mJointNo0);
    p.mJoint1 = getJointMatrix(mJointNo1);
    p.mScale = getModelScale();
    p.mMaxScale = getMaxScale();
    p.mBeforePos = mBeforeAttachPos0;
    return p;
}

KxSphere rGeometry2::cGeometry::getWorldSphere() const
{
    return getPlacement().getWorldSphere(Geometry);
}

KxCapsule rGeometry2::cGeometry::getWorldCapsule() const
{
    return getPlacement().getWorldCapsule(Geometry);
}

KxCylinder rGeometry2::cGeometry::getWorldCylinder() const
{
    return getPlacement().getWorldCylinder(Geometry);
}

KxOBB rGeometry2::cGeometry::getWorldOBB() const
{
    return getPlacement().getWorldOBB(Geometry);
}

KxCapsule rGeometry2::cGeometry::getWorldSweptSphere() const
{
    return getPlacement().getWorldSweptSphere(Geometry);
}

KxSphere rGeometry2::cGeometry::getWorldSweptEnd() const
{
    const KxCapsule c = getWorldSweptSphere();
    return {c.p1.x, c.p1.y, c.p1.z, c.r};
}

void rGeometry2::cGeometry::setWorldSphere(const KxSphere& world)
{
    getPlacement().setWorldSphere(Geometry, world);
}

void rGeometry2::cGeometry::setWorldCapsule(const KxCapsule& world)
{
    getPlacement().setWorldCapsule(Geometry, world);
}

void rGeometry2::cGeometry::setWorldCylinder(const KxCylinder& world)
{
    getPlacement().setWorldCylinder(Geometry, world);
}

void rGeometry2::cGeometry::setWorldOBB(const KxOBB& world)
{
    getPlacement().setWorldOBB(Geometry, world);
}

void rGeometry2::cGeometry::setWorldSweptSphere(const KxCapsule& world)
{
    getPlacement().setWorldSweptSphere(Geometry, world, &mBeforeAttachPos0);
}

void rGeometry2::cGeometry::setWorldSweptEnd(const KxSphere& end)
{
    const KxVector3 c = end.getPos();
    setWorldSweptSphere({c, c, end.r});
}

void rGeometry2::cGeometry::updateWorldGeometry()
{
    if (!Geometry || !mpAttachGeometry)
        return;
    if (!getPlacement().refresh(Geometry, mpAttachGeometry, &mBeforeAttachPos0)) {
        mpAttachGeometry->copy(*Geometry);
        nCollision::cGeometry::updateAABB();
    }
}

void rGeometry2::cGeometry::resetSweep()
{
    getPlacement().resetSweep(Geometry, mpAttachGeometry, &mBeforeAttachPos0);
}

KxGeometry* rGeometry2::cGeometry::setGeometryType(uint32_t type)
{
    if (LocalAllocate && Geometry && Geometry->getType() == type)
        return Geometry;
    releaseGeometry();
    Geometry = KxGeometry::createByType(type);
    LocalAllocate = true;
    onGeometryChanged();
    return Geometry;
}

void rGeometry2::cGeometry::update()
{
    if (!isActive())
        return;
    updateWorldGeometry();
    updateAABB();
}

void rGeometry2::cGeometry::setActive(bool active)
{
    if (!isActive() && active)
        updateWorldGeometry();
    nCollision::cGeometry::setActive(active);
}

void rGeometry2::cGeometry::updateAABB()
{
    if (Geometry && !getPlacement().getWorldBox(Geometry, &GeometryAABB))
        nCollision::cGeometry::updateAABB();
}

void rGeometry2::cGeometry::copy(const nCollision::cObjectBase* source)
{
    if (!source || source == this || !source->isKindOf(&cGeometry::DTI()))
        return;
    const auto* from = static_cast<const cGeometry*>(source);
    nCollision::cGeometry::copy(source);
    if (from->Geometry) {
        const KxGeometry* world = from->mpAttachGeometry ? from->mpAttachGeometry : from->Geometry;
        if (!mpAttachGeometry || mpAttachGeometry->getDTI() != world->getDTI()) {
            delete mpAttachGeometry;
            mpAttachGeometry = nCollisionUtil::cloneShape(world);
        } else {
            mpAttachGeometry->copy(*world);
        }
    } else {
        delete mpAttachGeometry;
        mpAttachGeometry = nullptr;
    }
    mAttachMode = from->mAttachMode;
    mJointNo0 = from->mJointNo0;
    mJointNo1 = from->mJointNo1;
    Scale = from->Scale;
    nCollisionUtil::takeValuesOrClone(mpAddonObject, from->mpAddonObject);
    mpAttachModel = from->mpAttachModel;
}

bool rGeometry2::cGeometry::read(KxStreamReader& reader, KxStream& stream)
{
    const bool geometryRead = nCollision::cGeometry::read(reader, stream);
    mAttachMode = reader.readU8();
    mJointNo0 = reader.readU8();
    mJointNo1 = reader.readU8();
    Scale = reader.readU8() == 1;
    if (!geometryRead || reader.hasReadPastEnd()) {
        setAddonObject(nullptr);
        return false;
    }
    return readAddon(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometry::write(KxStreamWriter& writer, KxStream& stream)
{
    if (Geometry && Geometry->getType() == uint32_t(KxGeomType::LINE_SWEPT_SPHERE)) {
        auto* swept = static_cast<KxGeomLineSweptSphere*>(Geometry);
        swept->mCapsule.p0 = swept->mCapsule.p1;
    }
    nCollision::cGeometry::write(writer, stream);
    writer.writeU8(mAttachMode);
    writer.writeU8(mJointNo0);
    writer.writeU8(mJointNo1);
    writer.writeU8(Scale ? 1 : 0);
    return writeAddon(writer, stream, mpAddonObject);
}

// ---- rGeometry2::cGeometryArray ----

rGeometry2::cGeometryArray::cGeometryArray() : nCollision::cCollisionNode(&cGeometry::DTI()) {}

rGeometry2::cGeometryArray::~cGeometryArray()
{
    delete mpAddonObject;
}

void rGeometry2::cGeometryArray::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    nCollision::cCollisionNode::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cGeometryArray::getAddonRef, &cGeometryArray::setAddonRef>(
        this, "mpAddonObject", 0x4));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnableSequence", mFlgEnableSequence));
    list->addProperty(P::member<P::TYPE_U8>(this, "mMotionListIndex", mMotionListIndex));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSequenceIndex", mSequenceIndex));
    list->addProperty(P::member<P::TYPE_U8>(this, "mTargetSequenceBitIndex", mTargetSequenceBitIndex));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "UseSequence", mFlgEnableSequence, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Index(Motion)", mMotionListIndex, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Index(Sequence)", mSequenceIndex, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U8>(this, "Bit(Sequence)", mTargetSequenceBitIndex, KX_PROP_TRANSIENT));
}

void rGeometry2::cGeometryArray::setAddonObject(KxObject* object)
{
    if (object == mpAddonObject)
        return;
    delete mpAddonObject;
    mpAddonObject = object;
}

void rGeometry2::cGeometryArray::setAddonRef(KxObject* object)
{
    setAddonObject(object);
}

rGeometry2::cGeometry* rGeometry2::cGeometryArray::getEntry(uint32_t index) const
{
    nCollision::cGeometry* geometry = getGeometry(index);
    return geometry && geometry->isKindOf(&cGeometry::DTI()) ? static_cast<cGeometry*>(geometry) : nullptr;
}

KxGeometry* rGeometry2::cGeometryArray::getAttachGeometry(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->mpAttachGeometry : nullptr;
}

KxGeometry* rGeometry2::cGeometryArray::getGeometryShape(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->Geometry : nullptr;
}

KxObject* rGeometry2::cGeometryArray::getGeometryAddonObject(uint32_t index) const
{
    const cGeometry* entry = getEntry(index);
    return entry ? entry->mpAddonObject : nullptr;
}

void rGeometry2::cGeometryArray::setAttachModel(uModel* model)
{
    mpAttachModel = model;
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        if (cGeometry* entry = getEntry(i))
            entry->mpAttachModel = model;
    }
}

void rGeometry2::cGeometryArray::resetSweptSpheres()
{
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        if (cGeometry* entry = getEntry(i))
            entry->resetSweep();
    }
}

void rGeometry2::cGeometryArray::update()
{
    if (mFlgEnableSequence && mpAttachModel) {
        // A layer, page or bit the model cannot have switches the set off.
        if (mMotionListIndex >= uModel::kMotionLayerNum || mSequenceIndex >= uModel::kSequencePageNum ||
            mTargetSequenceBitIndex >= 32) {
            setActive(false);
        } else if (mpAttachModel->hasMotionList(mMotionListIndex)) {
            const uModel::Motion& motion = mpAttachModel->getMotionLayer(mMotionListIndex);
            const uint32_t motionNo = motion.mMotionNo;
            const int32_t frame = int32_t(motion.mFrame);
            uint32_t bits;
            if (motionNo != mLastMotionNo)
                bits = motion.getSequence(mSequenceIndex, 0, frame);
            else if (motion.mFrame > float(mLastFrame))
                bits = motion.getSequence(mSequenceIndex, mLastFrame, frame);
            else
                bits = motion.mSequence[mSequenceIndex];
            mLastMotionNo = motionNo;
            mLastFrame = frame;
            setActive((bits >> mTargetSequenceBitIndex & 1) != 0);
        }
    }
    nCollision::cCollisionNode::update();
}

void rGeometry2::cGeometryArray::setActive(bool active)
{
    if (!isActive() && active) {
        for (uint32_t i = 0; i < getGeometryNum(); ++i) {
            if (cGeometry* entry = getEntry(i))
                entry->updateWorldGeometry();
        }
    }
    nCollision::cCollisionNode::setActive(active);
}

void rGeometry2::cGeometryArray::copyFrom(const nCollision::cCollisionNode* source, bool keepEditDTI,
                                          bool copyGeometries)
{
    if (!source || source == this || !source->isKindOf(&cGeometryArray::DTI()))
        return;
    const auto* from = static_cast<const cGeometryArray*>(source);
    nCollision::cCollisionNode::copyFrom(source, keepEditDTI, copyGeometries);
    nCollisionUtil::takeValuesOrClone(mpAddonObject, from->mpAddonObject);
    mFlgEnableSequence = from->mFlgEnableSequence;
    mMotionListIndex = from->mMotionListIndex;
    mSequenceIndex = from->mSequenceIndex;
    mTargetSequenceBitIndex = from->mTargetSequenceBitIndex;
    mLastMotionNo = from->mLastMotionNo;
    mLastFrame = from->mLastFrame;
}

bool rGeometry2::cGeometryArray::read(KxStreamReader& reader, KxStream& stream)
{
    const bool nodeRead = nCollision::cCollisionNode::read(reader, stream);
    mFlgEnableSequence = reader.readU8() == 1;
    mMotionListIndex = reader.readU8();
    mSequenceIndex = reader.readU8();
    mTargetSequenceBitIndex = reader.readU8();
    if (!nodeRead || reader.hasReadPastEnd()) {
        setAddonObject(nullptr);
        return false;
    }
    return readAddon(reader, stream, mpAddonObject);
}

bool rGeometry2::cGeometryArray::write(KxStreamWriter& writer, KxStream& stream)
{
    if (!nCollision::cCollisionNode::write(writer, stream))
        return false;
    writer.writeU8(mFlgEnableSequence ? 1 : 0);
    writer.writeU8(mMotionListIndex);
    writer.writeU8(mSequenceIndex);
    writer.writeU8(mTargetSequenceBitIndex);
    return writeAddon(writer, stream, mpAddonObject);
}

// ---- rGeometry2 ----

rGeometry2::rGeometry2()
{
    setAttr(kAttr);
}

rGeometry2::~rGeometry2()
{
    clear();
}

void rGeometry2::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mMagic", mMagic, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVersion", mVersion, KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &rGeometry2::getArrayRef, &rGeometry2::setArrayRef>(this, "mpGeometry", 0x1));
    list->addProperty(KxProperty(this, "mpParentResource", "resource", &mpParentResource, 0x3, 0));
}

void rGeometry2::clear()
{
    delete mpGeometry;
    mpGeometry = nullptr;
}

void rGeometry2::setGeometryArray(cGeometryArray* array)
{
    if (array == mpGeometry)
        return;
    delete mpGeometry;
    mpGeometry = array;
}

void rGeometry2::setArrayRef(cGeometryArray* array)
{
    setGeometryArray(array);
}

uint32_t rGeometry2::getGeometryNum() const
{
    return mpGeometry ? mpGeometry->getGeometryNum() : 0;
}

bool rGeometry2::load(KxStream* stream)
{
    clear();
    mMagic = 0;
    mVersion = 0;
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    if (reader.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    mMagic = magic;
    mVersion = version;
    reader.sync();
    // Every object of the tree has one owner, so that a refused file is
    // freed by the plain clear.
    KxQfs qfs(kObjectTable);
    qfs.setSingleOwner(true);
    const bool read = qfs.load(stream, kFormat, this) == this && qfs.isComplete();
    if (mpGeometry)
        mpGeometry->ownLoadedGeometries();
    if (read && mpGeometry)
        return true;
    clear();
    return false;
}

bool rGeometry2::save(KxStream* stream)
{
    if (!mpGeometry || !stream)
        return false;
    mMagic = kMagic;
    mVersion = kVersion;
    {
        KxStreamWriter writer(stream, 16, 0);
        writer.writeU32(mMagic);
        writer.writeU32(mVersion);
        writer.flush();
    }
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}
