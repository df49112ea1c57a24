#include "engine/collision/zone/layout_element.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_area.h"
#include "engine/collision/zone/shape_info_capsule.h"
#include "engine/collision/zone/shape_info_cone.h"
#include "engine/collision/zone/shape_info_obb.h"
#include "engine/collision/zone/shape_info_point.h"
#include "engine/collision/zone/shape_info_sphere.h"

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
}

cLayoutElement::cLayoutElement(cLayoutElement&& other) noexcept
    : mIndex(other.mIndex), mIndexOfLayoutGroup(other.mIndexOfLayoutGroup), mpShape(other.mpShape),
      mIsShapeBorrowed(other.mIsShapeBorrowed)
{
    other.mpShape = nullptr;
    other.mIsShapeBorrowed = false;
}

cLayoutElement& cLayoutElement::operator=(cLayoutElement&& other) noexcept
{
    if (this != &other) {
        releaseShape();
        mIndex = other.mIndex;
        mIndexOfLayoutGroup = other.mIndexOfLayoutGroup;
        mpShape = std::exchange(other.mpShape, nullptr);
        mIsShapeBorrowed = std::exchange(other.mIsShapeBorrowed, false);
    }
    return *this;
}

void cLayoutElement::releaseShape()
{
    if (!mIsShapeBorrowed)
        delete mpShape;
    mpShape = nullptr;
    mIsShapeBorrowed = false;
}

ShapeInfoBase* cLayoutElement::createShape(uint32_t kind)
{
    ShapeInfoBase* shape = nullptr;
    withKind(kind, [&](auto* tag) { shape = new std::remove_pointer_t<decltype(tag)>; });
    return shape;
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
    mpShape = shape;
    return shape != nullptr;
}

void cLayoutElement::setShapeType(uint32_t kind)
{
    if (kind > SHAPE_GLOBAL)
        return;
    if (mpShape != nullptr && !mIsShapeBorrowed && mpShape->getShapeType() == kind)
        return;
    ShapeInfoBase* fresh = createShape(kind);
    if (fresh == nullptr)
        return;
    if (mpShape == nullptr) {
        mpShape = fresh;
        mIsShapeBorrowed = false;
        return;
    }
    if (mpShape->getShapeType() == kind)
        fresh->copyFrom(*mpShape);
    else
        convertShape(*mpShape, *fresh);
    fresh->mDecay = std::clamp(mpShape->mDecay, 0.1f, 1.0f);
    releaseShape();
    mpShape = fresh;
    mIsShapeBorrowed = false;
}

} // namespace nZone
