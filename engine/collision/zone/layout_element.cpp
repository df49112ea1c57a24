#include "engine/collision/zone/layout_element.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/collision/object_copy.h"
#include "engine/collision/zone/zone.h"
#include "engine/collision/zone/zone_contents.h"
#include "engine/collision/zone/zone_extend_object.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_area.h"
#include "engine/collision/zone/shape_info_capsule.h"
#include "engine/collision/zone/shape_info_cone.h"
#include "engine/collision/zone/shape_info_obb.h"
#include "engine/collision/zone/shape_info_point.h"
#include "engine/collision/zone/shape_info_sphere.h"

KX_DTI_DEFINE_RECORD(nZone::cLayoutElement, "nZone::cLayoutElement", KxObject, 0, 0, KxDTIFor<nZone::cLayoutElement>)

namespace nZone {

namespace {

// Runs f with a default-constructed-type tag of the kind; false for unknown kinds.
template <class F>
bool withKind(uint32_t kind, F&& f)
{
    switch (kind) {
        case SHAPE_BASE:
            f(static_cast<ShapeInfoBase*>(nullptr));
            return true;
        case SHAPE_AREA:
            f(static_cast<ShapeInfoArea*>(nullptr));
            return true;
        case SHAPE_AABB:
            f(static_cast<ShapeInfoAABB*>(nullptr));
            return true;
        case SHAPE_OBB:
            f(static_cast<ShapeInfoOBB*>(nullptr));
            return true;
        case SHAPE_SPHERE:
            f(static_cast<ShapeInfoSphere*>(nullptr));
            return true;
        case SHAPE_CAPSULE:
            f(static_cast<ShapeInfoCapsule*>(nullptr));
            return true;
        case SHAPE_CYLINDER:
            f(static_cast<ShapeInfoCylinder*>(nullptr));
            return true;
        case SHAPE_POINT:
            f(static_cast<ShapeInfoPoint*>(nullptr));
            return true;
        case SHAPE_LINE:
            f(static_cast<ShapeInfoLine*>(nullptr));
            return true;
        case SHAPE_PANEL:
            f(static_cast<ShapeInfoPanel*>(nullptr));
            return true;
        case SHAPE_CONE:
            f(static_cast<ShapeInfoCone*>(nullptr));
            return true;
        case SHAPE_GLOBAL:
            f(static_cast<ShapeInfoGlobal*>(nullptr));
            return true;
        default:
            return false;
    }
}

// Widens a flat axis by 1.0 each way so the new volume has some extent.
KxAABB widenFlatAxes(KxAABB box)
{
    float* lo = &box.minpos.x;
    float* hi = &box.maxpos.x;
    for (int i = 0; i < 3; ++i) {
        if (hi[i] - lo[i] < 0.001f) {
            lo[i] -= 1.0f;
            hi[i] += 1.0f;
        }
    }
    return box;
}

template <class Axis>
void setAxis(Axis& axis, const KxVector3& p0, const KxVector3& p1, float r)
{
    axis.p0 = p0;
    axis.p1 = p1;
    axis.r = r;
}

// Fills the new shape from the old one of another kind (centre C, kind K).
void convertShape(const ShapeInfoBase& old, ShapeInfoBase& fresh)
{
    const uint32_t from = old.getShapeType();
    const uint32_t to = fresh.getShapeType();
    const KxVector3 centre = old.getCenterPosValue();

    // The segment kinds keep their end points and take no recentring.
    KxLineSegment line;
    float radius = 50.0f;
    bool hasLine = true;
    if (from == SHAPE_CAPSULE) {
        const KxCapsule& c = static_cast<const ShapeInfoCapsule&>(old).mCapsule;
        line = {c.p0, c.p1};
        radius = c.r;
    } else if (from == SHAPE_CYLINDER) {
        const KxCylinder& c = static_cast<const ShapeInfoCylinder&>(old).mCylinder;
        line = {c.p0, c.p1};
        radius = c.r;
    } else if (from == SHAPE_LINE) {
        line = static_cast<const ShapeInfoLine&>(old).mLine;
    } else {
        hasLine = false;
    }
    if (hasLine && (to == SHAPE_CAPSULE || to == SHAPE_CYLINDER || to == SHAPE_LINE)) {
        if (to == SHAPE_CAPSULE)
            setAxis(static_cast<ShapeInfoCapsule&>(fresh).mCapsule, line.p0, line.p1, radius);
        else if (to == SHAPE_CYLINDER)
            setAxis(static_cast<ShapeInfoCylinder&>(fresh).mCylinder, line.p0, line.p1, radius);
        else
            static_cast<ShapeInfoLine&>(fresh).mLine = line;
        return;
    }

    if (to == SHAPE_AREA || to == SHAPE_AABB || to == SHAPE_OBB) {
        if (!old.hasBoundingBox())
            return;
        KxAABB box;
        old.getBoundingBox(&box);
        box = widenFlatAxes(box);
        if (to == SHAPE_AREA) {
            auto& area = static_cast<ShapeInfoArea&>(fresh);
            area.setVertex(0, {box.maxpos.x, 0.0f, box.maxpos.z});
            area.setVertex(1, {box.maxpos.x, 0.0f, box.minpos.z});
            area.setVertex(2, {box.minpos.x, 0.0f, box.minpos.z});
            area.setVertex(3, {box.minpos.x, 0.0f, box.maxpos.z});
            area.setHeight(box.maxpos.y - box.minpos.y);
            area.setCenterPos(centre);
        } else if (to == SHAPE_AABB) {
            static_cast<ShapeInfoAABB&>(fresh).mAABB = box;
        } else {
            KxOBB& obb = static_cast<ShapeInfoOBB&>(fresh).mOBB;
            obb.coord.setRow(3, {(box.minpos + box.maxpos) * 0.5f, 1.0f});
            obb.extent = (box.maxpos - box.minpos) * 0.5f;
        }
        return;
    }

    if (to == SHAPE_SPHERE || to == SHAPE_CAPSULE || to == SHAPE_CYLINDER || to == SHAPE_CONE) {
        if (!old.hasBoundingSphere())
            return;
        KxSphere s;
        old.getBoundingSphere(&s);
        const float r = std::max(s.r, 1.0f);
        const KxVector3 low{s.x, s.y - 0.75f * r, s.z};
        const KxVector3 high{s.x, s.y + 0.75f * r, s.z};
        if (to == SHAPE_SPHERE) {
            static_cast<ShapeInfoSphere&>(fresh).mSphere = {s.x, s.y, s.z, r};
            return;
        }
        if (to == SHAPE_CAPSULE) {
            setAxis(static_cast<ShapeInfoCapsule&>(fresh).mCapsule, low, high, 0.25f * r);
        } else if (to == SHAPE_CYLINDER) {
            setAxis(static_cast<ShapeInfoCylinder&>(fresh).mCylinder, low, high, 0.25f * r);
        } else {
            auto& cone = static_cast<ShapeInfoCone&>(fresh);
            cone.mPos = low;
            cone.mHeight = 1.5f * r > 0.001f ? 1.5f * r : 0.001f;
            const float disc = 0.25f * r > 0.001f ? 0.25f * r : 0.001f;
            cone.mTopRadius = disc;
            cone.mBottomRadius = disc;
        }
    }
    fresh.setCenterPos(centre);
}

} // namespace

cLayoutElement::~cLayoutElement()
{
    releaseShape();
    delete mpExtendObj;
}

void cLayoutElement::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using E = cLayoutElement;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpContentsPool", mpContentsPool, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_S32, &E::getContentsPoolID, &E::setContentsPoolID>(this, "mContentsPoolID"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndex", mIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLayoutGroupIndex", mLayoutGroupIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndexOfLayoutGroup", mIndexOfLayoutGroup));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUniqueID", mUniqueID));
    list->addProperty(P::member<P::TYPE_S32>(this, "mGroupID", mGroupID));
    list->addProperty(P::accessor<P::TYPE_S32, &E::getGroupNoValue, &E::setContentsGroupNo>(this, "GNo"));
    list->addProperty(
        P::accessor<P::TYPE_S32, &E::getGroupNoValue, &E::setContentsGroupNo>(this, "GNo(Direct)", KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnable", mIsEnable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsDynamic", mIsDynamic));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpExtendObj", mpExtendObj));
    list->addProperty(
        P::accessor<P::TYPE_U32, &E::getShapeTypeValue, &E::setShapeTypeValue>(this, "mShapeType", KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &E::getShapeInfo, &E::setShapeInfo>(this, "mpShapeInfo"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mPriority", mPriority));
}

void cLayoutElement::releaseShape()
{
    if (!mIsShapeBorrowed)
        delete mpShapeInfo;
    mpShapeInfo = nullptr;
    mIsShapeBorrowed = false;
}

ShapeInfoBase* cLayoutElement::createShape(uint32_t kind)
{
    ShapeInfoBase* shape = nullptr;
    withKind(kind, [&](auto* tag) { shape = new std::remove_pointer_t<decltype(tag)>; });
    return shape;
}

uint32_t cLayoutElement::getNativeShapeSize(uint32_t kind)
{
    uint32_t size = 0;
    withKind(kind, [&](auto* tag) { size = sizeof(std::remove_pointer_t<decltype(tag)>); });
    return size;
}

bool cLayoutElement::createNativeShape(uint32_t kind, NativeShapeBlock& block)
{
    releaseShape();
    ShapeInfoBase* shape = nullptr;
    const bool known = withKind(kind, [&](auto* tag) {
        using Kind = std::remove_pointer_t<decltype(tag)>;
        const uint32_t size = sizeof(Kind);
        if (block.base == nullptr || block.used > block.capacity || block.capacity - block.used < size)
            return;
        shape = ::new (block.base + block.used) Kind;
        block.used += size;
    });
    mIsShapeBorrowed = true;
    if (!known)
        return true;
    mpShapeInfo = shape;
    return shape != nullptr;
}

uint32_t cLayoutElement::getShapeType() const
{
    return mpShapeInfo ? mpShapeInfo->getShapeType() : SHAPE_BASE;
}

void cLayoutElement::setShapeType(uint32_t kind)
{
    if (kind > SHAPE_GLOBAL)
        return;
    if (mpShapeInfo != nullptr && !mIsShapeBorrowed && mpShapeInfo->getShapeType() == kind)
        return;
    ShapeInfoBase* fresh = createShape(kind);
    if (fresh == nullptr)
        return;
    if (mpShapeInfo == nullptr) {
        mpShapeInfo = fresh;
        mIsShapeBorrowed = false;
        return;
    }
    if (mpShapeInfo->getShapeType() == kind)
        fresh->copyFrom(*mpShapeInfo);
    else
        convertShape(*mpShapeInfo, *fresh);
    fresh->mDecay = std::clamp(mpShapeInfo->mDecay, 0.1f, 1.0f);
    releaseShape();
    mpShapeInfo = fresh;
    mIsShapeBorrowed = false;
}

void cLayoutElement::copyShape(const ShapeInfoBase& other)
{
    setShapeType(other.getShapeType());
    if (mpShapeInfo && !mIsShapeBorrowed && mpShapeInfo->getShapeType() == other.getShapeType())
        mpShapeInfo->copyFrom(other);
}

void cLayoutElement::takeShape(const cLayoutElement* source, bool share)
{
    if (!source)
        return;
    if (!source->mpShapeInfo) {
        releaseShape();
        return;
    }
    if (share) {
        if (mpShapeInfo != source->mpShapeInfo)
            releaseShape();
        mpShapeInfo = source->mpShapeInfo;
    } else {
        // A borrowed shape is never changed in place: the copy is owned.
        if (mIsShapeBorrowed) {
            mpShapeInfo = nullptr;
            mIsShapeBorrowed = false;
        }
        copyShape(*source->mpShapeInfo);
    }
    mIsShapeBorrowed = share;
}

void cLayoutElement::setup(cZoneLayout* layout, cLayoutElement* source, cContentsPool* pool, uint32_t index,
                           bool shareShapes)
{
    if (!source)
        return;
    mPriority = source->mPriority;
    mUniqueID = source->mUniqueID;
    mGroupID = source->mGroupID;
    takeShape(source, shareShapes);
    if (!mpContentsPool ||
        (source->mContentsPoolID >= 0 && uint32_t(source->mContentsPoolID) < mpContentsPool->getListNum()))
        mContentsPoolID = source->mContentsPoolID;
    setContentsGroupNo(source->mContentsGroupNo);
    mIsEnable = source->mIsEnable;
    if (cZoneExtendObject* extend = getExtendObject())
        extend->onEnableChanged(mIsEnable);
    if (!shareShapes && (!mpShapeInfo || !mpShapeInfo->mIsNativeData) && (source->mIsDynamic || mIsDynamic)) {
        mIsDynamic = source->mIsDynamic;
        if (mpOwner)
            mpOwner->requestDynamicUpdate(this);
    }
    mIndex = index;
    mIndexOfLayoutGroup = source->mIndexOfLayoutGroup;
    mLayoutGroupIndex = source->mLayoutGroupIndex;
    mpContentsPool = pool;
    if (source->mpExtendObj) {
        KxObject* copied = nullptr;
        if (mpExtendObj && mpExtendObj->getDTI()->getID() == source->mpExtendObj->getDTI()->getID())
            copied = nCollisionUtil::copyObject(source->mpExtendObj, mpExtendObj, false, 0);
        if (!copied) {
            delete mpExtendObj;
            mpExtendObj = nCollisionUtil::cloneObject(source->mpExtendObj, false, 0);
        }
        if (cZoneExtendObject* extend = getExtendObject())
            extend->mpOwner = this;
    }
    mpOwner = layout;
}

void cLayoutElement::copyFrom(const cLayoutElement* other)
{
    if (!other)
        return;
    mPriority = other->mPriority;
    mIsEnable = other->mIsEnable;
    takeShape(other, false);
    mIsShapeBorrowed = false;
    cContentsPool::cContentsList* mine = getContentsList();
    const cContentsPool::cContentsList* theirs = other->getContentsList();
    if (mine && theirs && mine != theirs)
        mine->copyFrom(*theirs);
}

void cLayoutElement::setEnable(bool enable)
{
    mIsEnable = enable;
    if (cZoneExtendObject* extend = getExtendObject())
        extend->onEnableChanged(enable);
}

void cLayoutElement::setDynamic(bool dynamic)
{
    if (mpShapeInfo && mpShapeInfo->mIsNativeData)
        return;
    if (!dynamic && !mIsDynamic)
        return;
    mIsDynamic = dynamic;
    if (mpOwner)
        mpOwner->requestDynamicUpdate(this);
}

ShapeInfoBase* cLayoutElement::getResourceShape() const
{
    const rZone* zone = mpOwner ? mpOwner->mpNativeResource : nullptr;
    const cLayoutElement* source = zone ? zone->getElement(mIndex) : nullptr;
    return source ? source->mpShapeInfo : nullptr;
}

void cLayoutElement::restoreResourceShape()
{
    if (!mpShapeInfo)
        return;
    if (const ShapeInfoBase* shape = getResourceShape()) {
        if (mIsShapeBorrowed) {
            mpShapeInfo = nullptr;
            mIsShapeBorrowed = false;
        }
        copyShape(*shape);
        return;
    }
    releaseShape();
}

void cLayoutElement::setContentsGroupNo(int32_t groupNo)
{
    if (!mpContentsPool) {
        mContentsGroupNo = groupNo;
        return;
    }
    if (groupNo == mContentsGroupNo)
        return;
    for (uint32_t i = 0; i < mpContentsPool->getListNum(); ++i) {
        const cContentsPool::cContentsList* list = mpContentsPool->getList(int32_t(i));
        if (list && list->mGroupID == groupNo) {
            mContentsGroupNo = groupNo;
            mContentsPoolID = int32_t(i);
            return;
        }
    }
}

void cLayoutElement::setContentsPoolID(int32_t id)
{
    if (!mpContentsPool || (id >= 0 && uint32_t(id) < mpContentsPool->getListNum()))
        mContentsPoolID = id;
}

void cLayoutElement::setShapeInfo(ShapeInfoBase* shape)
{
    if (shape == mpShapeInfo)
        return;
    releaseShape();
    mpShapeInfo = shape;
}

cContentsPool::cContentsList* cLayoutElement::getContentsList() const
{
    return mpContentsPool ? mpContentsPool->getList(mContentsPoolID) : nullptr;
}

uint32_t cLayoutElement::getContentsNum() const
{
    const cContentsPool::cContentsList* list = getContentsList();
    return list ? list->getZoneContentsNum() : 0;
}

cZoneContents* cLayoutElement::getContents(uint32_t n) const
{
    const cContentsPool::cContentsList* list = getContentsList();
    return list ? list->getContents(n) : nullptr;
}

int32_t cLayoutElement::findContentsIndex(const KxDTI* type, uint32_t start) const
{
    const cContentsPool::cContentsList* list = getContentsList();
    if (!list || !type)
        return -1;
    for (uint32_t i = start; i < list->getZoneContentsNum(); ++i) {
        const cZoneContents* content = list->getContents(i);
        if (content && content->getDTI()->getID() == type->getID())
            return int32_t(i);
    }
    return -1;
}

cZoneContents* cLayoutElement::findContents(const KxDTI* type, uint32_t start) const
{
    const int32_t index = findContentsIndex(type, start);
    return index < 0 ? nullptr : getContents(uint32_t(index));
}

bool cLayoutElement::passesFilter() const
{
    if (!mIsEnable)
        return false;
    if (!mpOwner)
        return true;
    const cZoneLayout::cInGameGroupManager* manager = mpOwner->findGroupManagerOf(this);
    return !manager || manager->mFlgEnable;
}

cZoneExtendObject* cLayoutElement::getExtendObject() const
{
    return mpExtendObj && mpExtendObj->isKindOf(&cZoneExtendObject::DTI())
               ? static_cast<cZoneExtendObject*>(mpExtendObj)
               : nullptr;
}

void cLayoutElement::setExtendObject(KxObject* object)
{
    if (object == mpExtendObj)
        return;
    delete mpExtendObj;
    mpExtendObj = object;
    if (cZoneExtendObject* extend = getExtendObject())
        extend->mpOwner = this;
}

} // namespace nZone
