#include "engine/physics/pair_contact.h"

#include <algorithm>
#include <bit>

#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/physics/mpr.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/triangle_contact.h"

namespace nPhysics {

namespace {

// Below this squared length a sphere-capsule normal is rebuilt.
constexpr float kDegenerateNormal = 0.001f;
constexpr float kInvSqrt2 = 0.70710678f;

KxCapsule capsuleOf(const Shape& s)
{
    const Shape::Segment seg = Shape::getSegment(s);
    return {seg.mP0.getVector3(), seg.mP1.getVector3(), seg.mRadius};
}

KxCylinder cylinderOf(const Shape& s)
{
    const Shape::Segment seg = Shape::getSegment(s);
    return {seg.mP0.getVector3(), seg.mP1.getVector3(), seg.mRadius};
}

KxLineSegment segmentOf(const Shape& s)
{
    const Shape::Segment seg = Shape::getSegment(s);
    return {seg.mP0.getVector3(), seg.mP1.getVector3()};
}

KxOBB boxOf(const Shape& s)
{
    const Shape::BoxShape b = Shape::getBoxShape(s);
    KxOBB out;
    out.coord = KxMatrix44::IDENTITY;
    for (int k = 0; k < 3; ++k)
        out.coord.setRow(k, {b.mAxes[k].getVector3(), 0.0f});
    out.coord.setRow(3, {b.mCentre.getVector3(), 1.0f});
    out.extent = {b.mExtents[0], b.mExtents[1], b.mExtents[2]};
    return out;
}

// Rows from two records of a test: row 0's point, row 1's point, the normal
// and the signed distance.
bool fill(bool hit, const KxContactInfo& row0, const KxContactInfo& row1, const KxVector3& normal, float distance,
          ContactPoint* out)
{
    out->mRows[0] = {row0.point, distance};
    out->mRows[1] = {row1.point, 0.0f};
    out->mRows[2] = {normal, 0.0f};
    return hit;
}

bool sphereSphere(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo a, b;
    const bool hit = KxCollision::contactSphereSphere(Shape::getSphere(first), Shape::getSphere(second), &a, &b);
    return fill(hit, b, a, b.normal, b.depth, out);
}

// A normal across the capsule's axis for a sphere centred on it.
KxVector3 acrossAxis(const KxCapsule& capsule)
{
    const KxVector3 a = capsule.p0 - capsule.p1;
    if (a.lengthSq() < kDegenerateNormal)
        return {1.0f, 0.0f, 0.0f};
    const KxVector3 n = a.z > kInvSqrt2 || a.z < -kInvSqrt2 ? KxVector3(0.0f, -a.z, a.y) : KxVector3(-a.y, a.x, 0.0f);
    return normalizeRefined(normalizeRefined(n));
}

bool sphereCapsule(const Shape& first, const Shape& second, ContactPoint* out)
{
    const KxCapsule capsule = capsuleOf(second);
    KxContactInfo c, s;
    const bool hit = KxCollision::contactCapsuleSphere(capsule, Shape::getSphere(first), &c, &s);
    const KxVector3 normal = c.normal.lengthSq() < kDegenerateNormal ? acrossAxis(capsule) : c.normal;
    return fill(hit, c, s, normal, c.depth, out);
}

bool capsuleCapsule(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo a, b;
    const bool hit = KxCollision::contactCapsuleCapsule(capsuleOf(first), capsuleOf(second), &a, &b);
    return fill(hit, a, b, b.normal, b.depth, out);
}

bool sphereBox(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo box, sphere;
    const bool hit = KxCollision::contactOBBSphere(boxOf(second), Shape::getSphere(first), &box, &sphere);
    return fill(hit, sphere, box, box.normal, box.depth, out);
}

bool capsuleBox(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo box, capsule;
    const bool hit = KxCollision::contactOBBCapsule(boxOf(second), capsuleOf(first), &box, &capsule);
    return fill(hit, capsule, box, box.normal, box.depth, out);
}

// The mirrored entry: the pair the other way round, rows swapped.
template <PairFunction entry>
bool swappedEntry(const Shape& first, const Shape& second, ContactPoint* out)
{
    const bool hit = entry(second, first, out);
    *out = out->swapped();
    return hit;
}

// A segment against the second shape: the second's record carried out to
// the segment along its normal; row 1's w the second's material.
bool segmentRecord(bool hit, const KxContactInfo& info, const Shape& second, ContactPoint* out)
{
    out->mRows[0] = {info.point + info.normal * info.depth, info.depth};
    out->mRows[1] = {info.point, std::bit_cast<float>(second.mMaterial << 16)};
    out->mRows[2] = {-info.normal, 0.0f};
    return hit;
}

bool segmentSphere(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo info;
    const bool hit = KxCollision::contactSphereSegment(Shape::getSphere(second), segmentOf(first), &info, nullptr);
    return segmentRecord(hit, info, second, out);
}

bool segmentCapsule(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo info;
    const bool hit = KxCollision::contactCapsuleSegment(capsuleOf(second), segmentOf(first), &info, nullptr);
    return segmentRecord(hit, info, second, out);
}

bool segmentCylinder(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo info;
    const bool hit = KxCollision::contactCylinderSegment(cylinderOf(second), segmentOf(first), &info, nullptr);
    return segmentRecord(hit, info, second, out);
}

bool segmentBox(const Shape& first, const Shape& second, ContactPoint* out)
{
    KxContactInfo info;
    const bool hit = KxCollision::contactOBBSegment(boxOf(second), segmentOf(first), &info, nullptr);
    return segmentRecord(hit, info, second, out);
}

constexpr PairFunction kMpr = &mprContact;
constexpr uint32_t kTypes = Shape::TYPE_COUNT;

// First type x 7 + second type.
constexpr PairFunction kPairTable[kTypes * kTypes] = {
    // none
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // sphere
    nullptr,
    sphereSphere,
    sphereCapsule,
    kMpr,
    sphereBox,
    sphereTriangle,
    nullptr,
    // capsule
    nullptr,
    swappedEntry<sphereCapsule>,
    capsuleCapsule,
    kMpr,
    capsuleBox,
    capsuleTriangle,
    nullptr,
    // cylinder
    nullptr,
    kMpr,
    kMpr,
    kMpr,
    kMpr,
    kMpr,
    nullptr,
    // box
    nullptr,
    swappedEntry<sphereBox>,
    swappedEntry<capsuleBox>,
    kMpr,
    kMpr,
    kMpr,
    nullptr,
    // triangle
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // segment
    nullptr,
    segmentSphere,
    segmentCapsule,
    segmentCylinder,
    segmentBox,
    nullptr,
    nullptr,
};

} // namespace

PairFunction getPairFunction(uint32_t firstType, uint32_t secondType)
{
    return firstType < kTypes && secondType < kTypes ? kPairTable[firstType * kTypes + secondType] : nullptr;
}

bool collidePair(const Shape& first, const Shape& second, ContactPoint* out)
{
    const PairFunction entry = getPairFunction(first.mType, second.mType);
    return entry && entry(first, second, out);
}

ListContact closestContactBetweenLists(const ShapeList& first, const ShapeList& second)
{
    ListContact best;
    best.mContact.mRows[0].w = kFreeStaticContact;
    const bool swept = ((first.mFlags | second.mFlags) & ShapeList::kMoving) != 0;
    const KxVector3 firstMotion = first.mBounds[2].getVector3(), secondMotion = second.mBounds[2].getVector3();
    const uint32_t firstCount = std::min(first.mCount, ShapeList::kCapacity);
    const uint32_t secondCount = std::min(second.mCount, ShapeList::kCapacity);
    for (uint32_t i = 0; i < firstCount; ++i) {
        const Shape& a = first.mShapes[i];
        for (uint32_t j = 0; j < secondCount; ++j) {
            const Shape& b = second.mShapes[j];
            ContactPoint c;
            const bool hit = swept ? collideSwept(Shape::translate(a, KxVector4(-firstMotion, 0.0f)), firstMotion,
                                                  Shape::translate(b, KxVector4(-secondMotion, 0.0f)), secondMotion, &c)
                                   : collidePair(a, b, &c);
            if (hit && c.getDistance() < best.mContact.getDistance()) {
                best.mContact = c;
                best.mFirstMaterial = a.mMaterial;
                best.mSecondMaterial = b.mMaterial;
            }
        }
    }
    return best;
}

bool preTestStatic(const Shape& body, const Shape& triangle)
{
    switch (body.mType) {
        case Shape::TYPE_SPHERE:
        case Shape::TYPE_CAPSULE:
            return true;
        case Shape::TYPE_CYLINDER:
        case Shape::TYPE_BOX:
            return mprOverlap(body, triangle);
        default:
            return false;
    }
}

} // namespace nPhysics
