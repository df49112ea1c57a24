#include "engine/collision/geometry_joint.h"

#include <algorithm>

#include "engine/collision/object_copy.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/model.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cGeometryJoint, "nCollision::cGeometryJoint", cGeometry, 0, 0, KxDTIFor<cGeometryJoint>)

cGeometryJoint::~cGeometryJoint()
{
    delete mpAttachGeometry;
    delete mpFreeObject;
}

void cGeometryJoint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "ID ", ID, KX_PROP_READONLY));
    // Read-only over a foreign shape, or an owned one that is missing.
    const bool fixedType = (Geometry && !LocalAllocate) || (LocalAllocate && !Geometry);
    list->addProperty(P::accessor<P::TYPE_U32, &cGeometryJoint::getTypeWord, &cGeometryJoint::setTypeWord>(
        this, "Type", fixedType ? 0x83 : 0x82));
    list->addProperty(P::accessor<P::TYPE_U8, &cGeometryJoint::getAttachMode, &cGeometryJoint::setAttachMode>(
        this, "mAttachMode", 0x82));
    list->addProperty(P::member<P::TYPE_U32>(this, "mJointNo", mJointNo, KX_PROP_ARRAY));
    switch (static_cast<KxGeomType>(getTypeWord())) {
        case KxGeomType::SPHERE:
            list->addProperty(
                P::accessor<P::TYPE_SPHERE, &cGeometryJoint::getWorldSphere, &cGeometryJoint::setWorldSphere>(
                    this, "WorldGeometry[Sphere]", 0x82));
            break;
        case KxGeomType::CAPSULE:
            list->addProperty(
                P::accessor<P::TYPE_CAPSULE, &cGeometryJoint::getWorldCapsule, &cGeometryJoint::setWorldCapsule>(
                    this, "WorldGeometry[Capsule]", 0x82));
            break;
        case KxGeomType::OBB:
            list->addProperty(P::accessor<P::TYPE_OBB, &cGeometryJoint::getWorldOBB, &cGeometryJoint::setWorldOBB>(
                this, "WorldGeometry[OBB]", 0x82));
            break;
        case KxGeomType::CYLINDER:
            list->addProperty(
                P::accessor<P::TYPE_CYLINDER, &cGeometryJoint::getWorldCylinder, &cGeometryJoint::setWorldCylinder>(
                    this, "WorldGeometry[Cylinder]", 0x82));
            break;
        case KxGeomType::LINE_SWEPT_SPHERE:
            list->addProperty(
                P::accessor<P::TYPE_SPHERE, &cGeometryJoint::getWorldSweptEnd, &cGeometryJoint::setWorldSweptEnd>(
                    this, "WorldGeometry[SweptSphere]", 0x82));
            break;
        default:
            break;
    }
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &cGeometryJoint::getWorldCenter, &cGeometryJoint::setWorldCenter>(
        this, "WorldCenter", 0x2082));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free0", Free0));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free1", Free1));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free2", Free2));
    list->addProperty(P::member<P::TYPE_U32>(this, "Free3", Free3));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpFreeObject", mpFreeObject));
    cGeometry::registerProperties(list);
    if (KxProperty* shape = list->find("Geometry"))
        shape->mAttr &= ~0x4;
    list->addProperty(P::accessor<P::TYPE_U8, &cGeometryJoint::getAttachMode, &cGeometryJoint::setAttachMode>(
        this, "mAttachModeIO", 0x80));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpAttachGeometry", mpAttachGeometry, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mBeforeAttachPos0", mBeforeAttachPos0, KX_PROP_NOBINARY));
    list->addProperty(
        P::accessor<P::TYPE_U8, &cGeometryJoint::getAttachMode, &cGeometryJoint::setAttachMode>(this, "Attach", 0x82));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cGeometryJoint::getJoint0, &cGeometryJoint::setJoint0>(this, "Joint0", 0x2));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cGeometryJoint::getJoint1, &cGeometryJoint::setJoint1>(this, "Joint1", 0x2));
    nCollisionUtil::appendShownEntries(list, mpFreeObject);
}

uint32_t cGeometryJoint::getTypeWord() const
{
    return Geometry ? Geometry->getType() : 0;
}

KxMatrix44 cGeometryJoint::getJointMatrix(uint32_t jointNo) const
{
    if (!mpModel || mAttachMode > cAttachPlacement::kModeSpan)
        return KxMatrix44::IDENTITY;
    if (mAttachMode == cAttachPlacement::kModeModel || jointNo == kModelJoint || jointNo == kModelJointAlt) {
        KxMatrix44 m;
        m.setQuaternion(mpModel->mQuat);
        m.setRow(3, mpModel->getWorldPos());
        return m;
    }
    const uModel::Joint* joint = mpModel->getJointFromNo(jointNo);
    return joint ? joint->mWmat : KxMatrix44::IDENTITY;
}

KxVector3 cGeometryJoint::getModelScale() const
{
    return mpModel && mFlgModelScale ? mpModel->mScale : KxVector3(1.0f, 1.0f, 1.0f);
}

float cGeometryJoint::getMaxScale() const
{
    const KxVector3 s = getModelScale();
    return std::max(s.x, std::max(s.y, s.z));
}

cAttachPlacement cGeometryJoint::getPlacement() const
{
    cAttachPlacement p;
    p.mbModel = mpModel != nullptr;
    p.mMode = mAttachMode;
    p.mJoint0 = getJointMatrix(mJointNo[0]);
    p.mJoint1 = getJointMatrix(mJointNo[1]);
    p.mScale = getModelScale();
    p.mMaxScale = getMaxScale();
    p.mBeforePos = mBeforeAttachPos0;
    p.mbOtherModeSetsCentre = true;
    return p;
}

KxSphere cGeometryJoint::getWorldSphere() const
{
    return getPlacement().getWorldSphere(Geometry);
}

KxCapsule cGeometryJoint::getWorldCapsule() const
{
    return getPlacement().getWorldCapsule(Geometry);
}

KxCylinder cGeometryJoint::getWorldCylinder() const
{
    return getPlacement().getWorldCylinder(Geometry);
}

KxOBB cGeometryJoint::getWorldOBB() const
{
    return getPlacement().getWorldOBB(Geometry);
}

KxCapsule cGeometryJoint::getWorldSweptSphere() const
{
    return getPlacement().getWorldSweptSphere(Geometry);
}

KxSphere cGeometryJoint::getWorldSweptEnd() const
{
    const KxCapsule c = getWorldSweptSphere();
    return {c.p1.x, c.p1.y, c.p1.z, c.r};
}

void cGeometryJoint::setWorldSphere(const KxSphere& world)
{
    getPlacement().setWorldSphere(Geometry, world);
}

void cGeometryJoint::setWorldCapsule(const KxCapsule& world)
{
    getPlacement().setWorldCapsule(Geometry, world);
}

void cGeometryJoint::setWorldCylinder(const KxCylinder& world)
{
    getPlacement().setWorldCylinder(Geometry, world);
}

void cGeometryJoint::setWorldOBB(const KxOBB& world)
{
    getPlacement().setWorldOBB(Geometry, world);
}

void cGeometryJoint::setWorldSweptSphere(const KxCapsule& world)
{
    getPlacement().setWorldSweptSphere(Geometry, world, &mBeforeAttachPos0);
}

void cGeometryJoint::setWorldSweptEnd(const KxSphere& end)
{
    const KxVector3 c = end.getPos();
    setWorldSweptSphere({c, c, end.r});
}

void cGeometryJoint::updateWorldGeometry()
{
    if (!Geometry || !mpAttachGeometry || !isActive())
        return;
    if (!getPlacement().refresh(Geometry, mpAttachGeometry, &mBeforeAttachPos0)) {
        mpAttachGeometry->copy(*Geometry);
        cGeometry::updateAABB();
    }
}

void cGeometryJoint::resetSweep()
{
    getPlacement().resetSweep(Geometry, mpAttachGeometry, &mBeforeAttachPos0);
}

KxVector3 cGeometryJoint::getWorldCenter() const
{
    if (!mpAttachGeometry)
        return {};
    const KxVector4 s = mpAttachGeometry->getBoundingSphere();
    return {s.x, s.y, s.z};
}

void cGeometryJoint::setWorldCenter(const KxVector3& point)
{
    if (!Geometry || !mpAttachGeometry)
        return;
    const KxVector3 d = point - getWorldCenter();
    switch (static_cast<KxGeomType>(mpAttachGeometry->getType())) {
        case KxGeomType::SPHERE: {
            KxSphere s = static_cast<KxGeomSphere*>(mpAttachGeometry)->mSphere;
            s.x += d.x;
            s.y += d.y;
            s.z += d.z;
            setWorldSphere(s);
            break;
        }
        case KxGeomType::CAPSULE:
        case KxGeomType::LINE_SWEPT_SPHERE: {
            KxCapsule c = static_cast<KxGeomCapsule*>(mpAttachGeometry)->mCapsule;
            c.p0 += d;
            c.p1 += d;
            if (mpAttachGeometry->getType() == uint32_t(KxGeomType::CAPSULE))
                setWorldCapsule(c);
            else
                setWorldSweptSphere(c);
            break;
        }
        case KxGeomType::CYLINDER: {
            KxCylinder c = static_cast<KxGeomCylinder*>(mpAttachGeometry)->mCylinder;
            c.p0 += d;
            c.p1 += d;
            setWorldCylinder(c);
            break;
        }
        case KxGeomType::OBB: {
            KxOBB b = static_cast<KxGeomOBB*>(mpAttachGeometry)->mOBB;
            b.coord.m[3][0] += d.x;
            b.coord.m[3][1] += d.y;
            b.coord.m[3][2] += d.z;
            setWorldOBB(b);
            break;
        }
        default:
            break;
    }
}

void cGeometryJoint::setFreeObjectClass(const KxDTI* type)
{
    if (mpFreeObject ? type && mpFreeObject->getDTI()->getID() == type->getID() : !type)
        return;
    delete mpFreeObject;
    mpFreeObject = type ? type->createInstance() : nullptr;
}

void cGeometryJoint::update()
{
    if (!Geometry || !isActive())
        return;
    updateWorldGeometry();
    updateAABB();
}

void cGeometryJoint::setActive(bool active)
{
    const bool switchedOn = !isActive() && active;
    cGeometry::setActive(active);
    if (switchedOn)
        updateWorldGeometry();
}

void cGeometryJoint::updateAABB()
{
    if (Geometry && !getPlacement().getWorldBox(Geometry, &GeometryAABB))
        cGeometry::updateAABB();
}

void cGeometryJoint::onGeometryChanged()
{
    delete mpAttachGeometry;
    mpAttachGeometry = nCollisionUtil::cloneShape(Geometry);
}

KxGeometry* cGeometryJoint::setGeometryType(uint32_t type)
{
    if (LocalAllocate && Geometry && Geometry->getType() == type)
        return Geometry;
    releaseGeometry();
    Geometry = KxGeometry::createByType(type);
    LocalAllocate = true;
    onGeometryChanged();
    return Geometry;
}

void cGeometryJoint::copy(const cObjectBase* source)
{
    if (!source || source == this || !source->isKindOf(&cGeometryJoint::DTI()))
        return;
    const auto* from = static_cast<const cGeometryJoint*>(source);
    cGeometry::copy(source);
    if (from->Geometry) {
        const KxGeometry* world = from->mpAttachGeometry ? from->mpAttachGeometry : from->Geometry;
        if (!mpAttachGeometry || mpAttachGeometry->getDTI()->getID() != from->Geometry->getDTI()->getID()) {
            delete mpAttachGeometry;
            mpAttachGeometry = static_cast<KxGeometry*>(from->Geometry->getDTI()->createInstance());
        }
        if (mpAttachGeometry)
            mpAttachGeometry->copy(*world);
    } else {
        delete mpAttachGeometry;
        mpAttachGeometry = nullptr;
    }
    mAttachMode = from->mAttachMode;
    mJointNo[0] = from->mJointNo[0];
    mJointNo[1] = from->mJointNo[1];
    mFlgModelScale = from->mFlgModelScale;
    nCollisionUtil::takeValuesOrClone(mpFreeObject, from->mpFreeObject);
    mpModel = from->mpModel;
}

void cGeometryJoint::copyFrom(const cGeometryJoint* source, bool copyFreeWords, bool copyFreeObject)
{
    if (!source || source == this)
        return;
    copy(source);
    if (copyFreeWords) {
        Free0 = source->Free0;
        Free1 = source->Free1;
        Free2 = source->Free2;
        Free3 = source->Free3;
    }
    if (copyFreeObject) {
        if (!source->mpFreeObject) {
            delete mpFreeObject;
            mpFreeObject = nullptr;
        } else if (mpFreeObject && mpFreeObject->getDTI()->getID() == source->mpFreeObject->getDTI()->getID()) {
            nCollisionUtil::copyObject(source->mpFreeObject, mpFreeObject, false, 3);
        } else {
            delete mpFreeObject;
            mpFreeObject = nCollisionUtil::cloneObject(source->mpFreeObject, false, 3);
        }
    }
    mpModel = source->mpModel;
}

} // namespace nCollision
