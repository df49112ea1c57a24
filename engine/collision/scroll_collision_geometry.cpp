#include "engine/collision/scroll_collision_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/collision/collision_system.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll/collision_obj.h"
#include "engine/collision/scroll/geometry2.h"
#include "engine/collision/scroll/geometry3.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

KX_DTI_DEFINE(uScrollCollisionGeometry, uScrollCollision, 0, 0)
KX_DTI_DEFINE_RECORD(uScrollCollisionGeometry::cGeometryInfo, "uScrollCollisionGeometry::cGeometryInfo", KxObject, 0, 0,
                     KxDTIFor<uScrollCollisionGeometry::cGeometryInfo>)

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kDefaultRadius = 100.0f;
constexpr float kBig = 3.4028235e38f;

// A new shape of kind type around the sphere (c, r); null for a kind
// without a rule or a failed allocation.
KxGeometry* shapeAround(uint32_t type, const KxVector3& c, float r)
{
    switch (static_cast<KxGeomType>(type)) {
        case KxGeomType::SPHERE:
            if (KxGeomSphere* s = KxGeomSphere::createInstance()) {
                s->mSphere = {c.x, c.y, c.z, r};
                return s;
            }
            return nullptr;
        case KxGeomType::CAPSULE:
            if (KxGeomCapsule* s = KxGeomCapsule::createInstance()) {
                s->mCapsule = {c - KxVector3(0, r * 0.5f, 0), c + KxVector3(0, r * 0.5f, 0), r};
                return s;
            }
            return nullptr;
        case KxGeomType::AABB:
            if (KxGeomAABB* s = KxGeomAABB::createInstance()) {
                s->mAABB = {c - KxVector3(r, r, r), c + KxVector3(r, r, r)};
                return s;
            }
            return nullptr;
        case KxGeomType::OBB:
            if (KxGeomOBB* s = KxGeomOBB::createInstance()) {
                s->mOBB.coord = KxMatrix44::IDENTITY;
                s->mOBB.coord.setRow(3, {c, 1.0f});
                s->mOBB.extent = {r, r, r};
                return s;
            }
            return nullptr;
        case KxGeomType::TRIANGLE:
            if (KxGeomTriangle* s = KxGeomTriangle::createInstance()) {
                s->mTriangle = {c + KxVector3(r, 0, 0), c + KxVector3(0, r, 0), c + KxVector3(0, 0, r)};
                return s;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

KxAABB emptyBox()
{
    return {KxVector3(kBig, kBig, kBig), KxVector3(-kBig, -kBig, -kBig)};
}

uint32_t defaultAttribute()
{
    return sCollision::mpInstance ? sCollision::mpInstance->mDefaultAttribute : sCollision::kAttributeBits;
}

} // namespace

// ---- cGeometryInfo ----

uScrollCollisionGeometry::cGeometryInfo::cGeometryInfo(uScrollCollisionGeometry* owner, uint32_t elementIndex)
    : mpOwner(owner), mElementIndex(elementIndex),
      mpGeometry(shapeAround(5, {}, kDefaultRadius)), mAttributes{defaultAttribute(), 0, 0, 0, 0}
{}

uScrollCollisionGeometry::cGeometryInfo::~cGeometryInfo()
{
    delete mpGeometry;
}

void uScrollCollisionGeometry::cGeometryInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using G = cGeometryInfo;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_U32>(this, "mElementIndex", mElementIndex));
    list->addProperty(P::accessor<P::TYPE_U32, &G::getType, &G::setType>(this, "Type"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &G::getActive, &G::setActive>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &G::getGeometryRef, &G::setGeometryRef>(this, "Geometry", 0x4));
    static const char* const kNames[kAttributeWords] = {"Attribute", "UserAttr0", "UserAttr1", "UserAttr2",
                                                        "UserAttr3"};
    for (uint32_t i = 0; i < kAttributeWords; ++i)
        list->addProperty(P::member<P::TYPE_U32>(this, kNames[i], mAttributes[i]));
    // The same words as bit lists for tools; stored once, above.
    static const char* const kListNames[kAttributeWords] = {"Attribute(List)", "UserAttr0(List)", "UserAttr1(List)",
                                                            "UserAttr2(List)", "UserAttr3(List)"};
    for (uint32_t i = 0; i < kAttributeWords; ++i)
        list->addProperty(P::member<P::TYPE_U32>(this, kListNames[i], mAttributes[i], KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE));
}

KxObject* uScrollCollisionGeometry::cGeometryInfo::getGeometryRef() const
{
    return mpGeometry;
}

void uScrollCollisionGeometry::cGeometryInfo::setGeometryRef(KxObject* shape)
{
    if (!shape || shape->isKindOf(&KxGeometry::DTI()))
        replaceGeometry(static_cast<KxGeometry*>(shape));
}

void uScrollCollisionGeometry::cGeometryInfo::replaceGeometry(KxGeometry* shape)
{
    if (shape == mpGeometry)
        return;
    delete mpGeometry;
    mpGeometry = shape;
}

uint32_t uScrollCollisionGeometry::cGeometryInfo::getType() const
{
    return mpGeometry ? mpGeometry->getType() : 0;
}

void uScrollCollisionGeometry::cGeometryInfo::setType(uint32_t type)
{
    if (mpGeometry && mpGeometry->getType() == type)
        return;
    // Without a shape: a zero sphere at the origin.
    const KxVector4 s = mpGeometry ? mpGeometry->getBoundingSphere() : KxVector4{};
    replaceGeometry(shapeAround(type, {s.x, s.y, s.z}, s.w));
}

void uScrollCollisionGeometry::cGeometryInfo::setGeometry(const KxGeometry* source)
{
    setType(source->getType());
    if (mpGeometry && mpGeometry->getType() == source->getType())
        mpGeometry->copy(*source);
}

void uScrollCollisionGeometry::cGeometryInfo::setAttributes(const uint32_t* record)
{
    std::memcpy(mAttributes, record, sizeof(mAttributes));
}

// ---- The unit ----

uScrollCollisionGeometry::uScrollCollisionGeometry()
{
    mGeometryArray.setAutoDelete(true);
    mGeometryArray.push(newEntry(0));
    setFlag(FLAG_DRAW, false);
}

uScrollCollisionGeometry::~uScrollCollisionGeometry()
{
    unregisterCollision();
    mGeometryArray.clear(true);
    KxAllocator* allocator = DTI().getAllocator();
    if (mpSavedPos)
        allocator->free(mpSavedPos);
    if (mpSavedRot)
        allocator->free(mpSavedRot);
    if (mpSource)
        mpSource->release();
}

void uScrollCollisionGeometry::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uScrollCollision::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnableOwner", mFlgEnableOwner));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAlwayUpdate", mFlgAlwayUpdate));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUpdateOnce", mFlgUpdateOnce));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgStopSet", mFlgStopSet));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgStopSetControl", mFlgStopSetControl));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mColliderGeometryArray", mGeometryArray));
    mFilter.registerPropertiesAs(list, "ScrollType", "ScrollGroup", "ScrollGroupIndex");
    list->addProperty(P::member<P::TYPE_U32>(this, "ScrollType(Bit)", mFilter.mScrType, KX_PROP_TRANSIENT));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "MatrixReset", P::eventFunction<&uScrollCollisionGeometry::resetMatrix>()));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &uScrollCollisionGeometry::isAutoSync, &uScrollCollisionGeometry::setAutoSync>(
            this, "mFlgAutoSync"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAutoSyncEnableMove", mFlgAutoSyncEnableMove));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgReserveMatrixSet", mFlgReserveMatrixSet));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgReserveResetSet", mFlgReserveResetSet));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mReserveMatrix", mReserveMatrix));
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &uScrollCollisionGeometry::getMoveMatrix,
                                  &uScrollCollisionGeometry::setMoveMatrix>(this, "MoveMatrix"));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mScrMatrix", mMoveMatrix));
}

void uScrollCollisionGeometry::init()
{
    if (sCollision::mpInstance)
        sCollision::mpInstance->registScrollGeometry(this);
    updateBoundingBox();
}

void uScrollCollisionGeometry::unregisterCollision()
{
    if (sCollision::mpInstance)
        sCollision::mpInstance->unregistScrollGeometry(this);
    mpCollisionEntry = nullptr;
}

void uScrollCollisionGeometry::kill()
{
    if (!isActive() || getFix())
        return;
    unregisterCollision();
    setState(STATE_DYING);
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::newEntry(uint32_t elementIndex)
{
    return new cGeometryInfo(this, elementIndex);
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::getGeometryInfo(uint32_t i) const
{
    return static_cast<cGeometryInfo*>(mGeometryArray.get(i));
}

KxGeometry* uScrollCollisionGeometry::getGeometryForEdit(uint32_t i)
{
    cGeometryInfo* entry = getGeometryInfo(i);
    if (!entry)
        return nullptr;
    mFlgUpdateOnce = true;
    return entry->mpGeometry;
}

KxGeometry* uScrollCollisionGeometry::getGeometry(uint32_t i) const
{
    const cGeometryInfo* entry = getGeometryInfo(i);
    return entry ? entry->mpGeometry : nullptr;
}

const KxAABB* uScrollCollisionGeometry::getGeometryBox(uint32_t i) const
{
    const cGeometryInfo* entry = getGeometryInfo(i);
    return entry ? &entry->mBox : nullptr;
}

const uint32_t* uScrollCollisionGeometry::getAttributes(uint32_t i) const
{
    const cGeometryInfo* entry = getGeometryInfo(i);
    return entry ? entry->mAttributes : nullptr;
}

bool uScrollCollisionGeometry::isGeometryActive(uint32_t i) const
{
    const cGeometryInfo* entry = getGeometryInfo(i);
    return entry && entry->Active;
}

void uScrollCollisionGeometry::setGeometryActive(bool active, uint32_t i)
{
    if (cGeometryInfo* entry = getGeometryInfo(i)) {
        mFlgUpdateOnce = true;
        entry->Active = active;
    }
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::addGeometry(const KxGeometry* source,
                                                                               const uint32_t* record)
{
    cGeometryInfo* entry = newEntry(getGeometryNum());
    if (!mGeometryArray.push(entry)) {
        delete entry;
        return nullptr;
    }
    entry->setGeometry(source);
    entry->setAttributes(record);
    mFlgUpdateOnce = true;
    return entry;
}

uScrollCollisionGeometry::cGeometryInfo* uScrollCollisionGeometry::setGeometry(const KxGeometry* source,
                                                                               const uint32_t* record, uint32_t index)
{
    if (index >= getGeometryNum())
        return addGeometry(source, record);
    mFlgUpdateOnce = true;
    cGeometryInfo* entry = getGeometryInfo(index);
    if (entry->mpGeometry && entry->mpGeometry->getType() == source->getType()) {
        entry->mpGeometry->copy(*source);
    } else {
        auto* shape = static_cast<KxGeometry*>(source->getDTI()->createInstance());
        if (shape)
            shape->copy(*source);
        entry->replaceGeometry(shape);
    }
    entry->setAttributes(record);
    return entry;
}

void uScrollCollisionGeometry::setGeometryNum(uint32_t n)
{
    mFlgUpdateOnce = true;
    while (getGeometryNum() > n)
        mGeometryArray.removeAt(getGeometryNum() - 1);
    while (getGeometryNum() < n) {
        cGeometryInfo* entry = newEntry(getGeometryNum());
        if (!mGeometryArray.push(entry)) {
            delete entry;
            return;
        }
    }
}

bool uScrollCollisionGeometry::setGeometryResource(rGeometry2* resource)
{
    if (!resource || resource->getGeometryNum() == 0)
        return false;
    mGeometryArray.clear(false);
    const rGeometry2::cGeometryArray* array = resource->getGeometryArray();
    for (uint32_t i = 0; i < resource->getGeometryNum(); ++i) {
        const KxGeometry* shape = array->getGeometryShape(i);
        if (!shape)
            continue;
        uint32_t record[kAttributeWords] = {sCollision::kAttributeBits, 0, 0, 0, 0};
        const KxObject* addon = array->getGeometryAddonObject(i);
        if (addon && addon->isKindOf(&nCollision::cScrGeometryParam::DTI())) {
            const auto& param = static_cast<const nCollision::cScrGeometryParam&>(*addon);
            record[0] = param.mAttr;
            std::copy(std::begin(param.mUserAttr), std::end(param.mUserAttr), record + 1);
        }
        setGeometry(shape, record, i);
    }
    const KxObject* group = array->getAddonObject();
    if (group && group->isKindOf(&nCollision::cScrGeometryGroupParam::DTI()))
        setFilter(static_cast<const nCollision::cScrGeometryGroupParam*>(group)->mFilter);
    mFlgUpdateOnce = true;
    setSourceResource(resource, 0);
    return true;
}

void uScrollCollisionGeometry::setSourceResource(cResource* resource, uint32_t group)
{
    mSourceGroup = group;
    if (mpSource == resource)
        return;
    if (resource)
        resource->addRef();
    if (mpSource)
        mpSource->release();
    mpSource = resource;
}

const KxGeometry* uScrollCollisionGeometry::getSourceGeometry(uint32_t i) const
{
    if (mpSource && mpSource->isKindOf(&rGeometry2::DTI())) {
        const rGeometry2::cGeometryArray* array = static_cast<const rGeometry2*>(mpSource)->getGeometryArray();
        return array ? array->getGeometryShape(i) : nullptr;
    }
    if (mpSource && mpSource->isKindOf(&rCollisionObj::DTI()))
        return static_cast<const rCollisionObj*>(mpSource)->getGeometry(i);
    if (mpSource && mpSource->isKindOf(&rGeometry3::DTI()))
        return static_cast<const rGeometry3*>(mpSource)->getGeometry(mSourceGroup, i);
    return nullptr;
}

bool uScrollCollisionGeometry::checkFilter(uint32_t typeMask, uint32_t groupMask) const
{
    return (typeMask & mFilter.mScrType) != 0 && (groupMask & mFilter.getScrGroup()) != 0;
}

void uScrollCollisionGeometry::setOwner(KxObject* owner)
{
    if (!owner) {
        mFlgOwnerIsCoord = false;
        return;
    }
    mFlgEnableOwner = true;
    mpOwner = owner;
    mFlgOwnerIsCoord = owner->isKindOf(&uCoord::DTI());
    mFlgOwnerIsUnit = owner->isKindOf(&cUnit::DTI());
}

void uScrollCollisionGeometry::setReserveMatrix(const KxMatrix44& matrix, bool reset)
{
    mReserveMatrix = matrix;
    mFlgReserveResetSet = reset;
    mFlgReserveMatrixSet = true;
    mFlgUpdateOnce = true;
}

void uScrollCollisionGeometry::setMoveMatrix(const KxMatrix44& matrix)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(matrix.m[r][c] - KxMatrix44::IDENTITY.m[r][c]) > kEpsilon) {
                setReserveMatrix(matrix, mFlgStopSet);
                return;
            }
        }
    }
    mReserveMatrix = matrix;
}

KxMatrix44 uScrollCollisionGeometry::getMoveMatrix() const
{
    return *mMoveMatrix.getMatrix(0);
}

void uScrollCollisionGeometry::resetMatrix()
{
    mMoveMatrix.setMatrix(nullptr, true, true);
}

void uScrollCollisionGeometry::setAutoSync(bool on)
{
    mFlgAutoSync = on;
    if (!on || mpSavedPos)
        return;
    KxAllocator* allocator = DTI().getAllocator();
    mpSavedPos = static_cast<KxVector3*>(allocator->allocate(sizeof(KxVector3), 16));
    mpSavedRot = static_cast<KxQuaternion*>(allocator->allocate(sizeof(KxQuaternion), 16));
    if (mpSavedPos)
        new (mpSavedPos) KxVector3();
    if (mpSavedRot)
        new (mpSavedRot) KxQuaternion(0, 0, 0, 1);
}

uint32_t uScrollCollisionGeometry::applyReserveMatrix()
{
    if (!mFlgReserveMatrixSet)
        return 0;
    const uint32_t status = mMoveMatrix.setMatrix(&mReserveMatrix, mFlgReserveResetSet, mFlgStopSetControl);
    mFlgStopSet = mFlgReserveResetSet;
    mFlgReserveMatrixSet = false;
    return status;
}

void uScrollCollisionGeometry::syncWithOwner()
{
    if (!mFlgAutoSync || !mpOwner || !mFlgOwnerIsCoord || !mpSavedPos || !mpSavedRot)
        return;
    const auto* owner = static_cast<const uCoord*>(mpOwner);
    const KxVector3 p = owner->mPos;
    const KxQuaternion q = owner->mQuat;
    const KxVector3& sp = *mpSavedPos;
    const KxQuaternion& sq = *mpSavedRot;
    const bool samePos =
        std::fabs(p.x - sp.x) <= kEpsilon && std::fabs(p.y - sp.y) <= kEpsilon && std::fabs(p.z - sp.z) <= kEpsilon;
    const bool sameRot = std::fabs(q.x - sq.x) <= kEpsilon && std::fabs(q.y - sq.y) <= kEpsilon &&
                         std::fabs(q.z - sq.z) <= kEpsilon && std::fabs(q.w - sq.w) <= kEpsilon;
    if (samePos && sameRot) {
        if (p.x == 0 && p.y == 0 && p.z == 0 && q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1) {
            mMoveMatrix.setMatrix(nullptr, false, true);
            mFlgUpdateOnce = true;
        } else if (!mMoveMatrix.mFlgStill) {
            mMoveMatrix.mFlgStill = 1;
            mFlgUpdateOnce = true;
        }
        return;
    }
    mReserveMatrix.setQuaternion(q);
    mReserveMatrix.setRow(3, {p.x, p.y, p.z, 1.0f});
    mFlgReserveResetSet = !mFlgAutoSyncEnableMove;
    *mpSavedPos = p;
    *mpSavedRot = q;
    mMoveMatrix.setMatrix(&mReserveMatrix, mFlgReserveResetSet, true);
    mFlgUpdateOnce = true;
}

void uScrollCollisionGeometry::updateBoundingBox()
{
    mBoundingBox = emptyBox();
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        cGeometryInfo* entry = getGeometryInfo(i);
        if (!entry || !entry->Active)
            continue;
        if (entry->mpGeometry) {
            KxVector3 min;
            KxVector3 max;
            entry->mpGeometry->getAABB(&min, &max);
            entry->mBox = {KxVector3(min.x, min.y, min.z), KxVector3(max.x, max.y, max.z)};
        }
        const KxAABB& b = entry->mBox;
        mBoundingBox.minpos = {std::min(mBoundingBox.minpos.x, b.minpos.x), std::min(mBoundingBox.minpos.y, b.minpos.y),
                               std::min(mBoundingBox.minpos.z, b.minpos.z)};
        mBoundingBox.maxpos = {std::max(mBoundingBox.maxpos.x, b.maxpos.x), std::max(mBoundingBox.maxpos.y, b.maxpos.y),
                               std::max(mBoundingBox.maxpos.z, b.maxpos.z)};
    }
    // An empty box stays empty: its corners would span the whole world.
    if (!mMoveMatrix.mFlgValid || mBoundingBox.minpos.x > mBoundingBox.maxpos.x)
        return;
    const KxMatrix44& m = *mMoveMatrix.getMatrix(0);
    const KxAABB local = mBoundingBox;
    mBoundingBox = emptyBox();
    for (int corner = 0; corner < 8; ++corner) {
        const KxVector3 p((corner & 1) ? local.maxpos.x : local.minpos.x,
                          (corner & 2) ? local.maxpos.y : local.minpos.y,
                          (corner & 4) ? local.maxpos.z : local.minpos.z);
        const KxVector3 w = m.transformPoint(p);
        mBoundingBox.minpos = {std::min(mBoundingBox.minpos.x, w.x), std::min(mBoundingBox.minpos.y, w.y),
                               std::min(mBoundingBox.minpos.z, w.z)};
        mBoundingBox.maxpos = {std::max(mBoundingBox.maxpos.x, w.x), std::max(mBoundingBox.maxpos.y, w.y),
                               std::max(mBoundingBox.maxpos.z, w.z)};
    }
}

uint32_t uScrollCollisionGeometry::updateCollision()
{
    if (!isActive())
        return 0;
    if (mFlgEnableOwner) {
        const bool ownerGone =
            !mpOwner || (mFlgOwnerIsUnit && (static_cast<cUnit*>(mpOwner)->getState() == STATE_DYING ||
                                             static_cast<cUnit*>(mpOwner)->getState() == STATE_DELETE));
        if (ownerGone) {
            kill();
            return 0;
        }
    }
    syncWithOwner();
    if (!mFlgUpdateOnce && !mFlgAlwayUpdate)
        return 0;
    const uint32_t status = applyReserveMatrix();
    updateBoundingBox();
    if (sCollision::mpInstance)
        sCollision::mpInstance->updateScrollGeometry(this, status);
    mFlgUpdateOnce = false;
    return status;
}

void uScrollCollisionGeometry::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    // An owned unit is re-placed through its owner.
    if (mFlgEnableOwner)
        return;
    if (mpSource && origin == 0) {
        for (uint32_t i = 0; i < getGeometryNum(); ++i) {
            KxGeometry* shape = getGeometry(i);
            const KxGeometry* source = getSourceGeometry(i);
            if (shape && source && shape->getType() == source->getType())
                shape->copy(*source);
        }
        return;
    }
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        KxGeometry* shape = getGeometry(i);
        if (shape && shape->isKindOf(&KxGeomConvex::DTI()))
            static_cast<KxGeomConvex*>(shape)->translate(offset);
    }
}
