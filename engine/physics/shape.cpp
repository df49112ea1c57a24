#include "engine/physics/shape.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

// p·M of an affine matrix; the fourth lane 0.
KxVector4 point(const KxMatrix44& m, const KxVector4& p)
{
    const KxVector4 r = m.getRow(0) * p.x + m.getRow(1) * p.y + m.getRow(2) * p.z + m.getRow(3);
    return {r.x, r.y, r.z, 0.0f};
}

KxVector4 axis(const KxMatrix44& m, const KxVector4& a)
{
    const KxVector4 r = m.getRow(0) * a.x + m.getRow(1) * a.y + m.getRow(2) * a.z;
    return {r.x, r.y, r.z, 0.0f};
}

float dot3(const KxVector4& a, const KxVector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

KxVector4 maxOf(const KxVector4& a, const KxVector4& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

KxVector4 minOf(const KxVector4& a, const KxVector4& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

// Three lanes of v, the fourth 0: boxes keep their fourth lanes 0.
KxVector4 xyz(const KxVector4& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

KxVector4 splat(float s)
{
    return {s, s, s, s};
}

// Unit v through the refined reciprocal square root the kernels share.
KxVector4 unit(const KxVector4& v)
{
    return KxVector4(normalizeRefined(v.getVector3()), 0.0f);
}

// ---- Translate: which rows are points ----

constexpr uint32_t kPointRows[Shape::TYPE_COUNT] = {0, 1, 2, 2, 1, 3, 2};

// ---- Local boxes ----

Shape::Box sphereBox(const Shape& s)
{
    return {xyz(s.mRows[0] + s.mRows[1]), xyz(s.mRows[0] - s.mRows[1])};
}

Shape::Box capsuleBox(const Shape& s)
{
    const KxVector4 r = xyz(s.mRows[2]);
    return {xyz(maxOf(s.mRows[0], s.mRows[1])) + r, xyz(minOf(s.mRows[0], s.mRows[1])) - r};
}

Shape::Box boxBox(const Shape& s)
{
    KxVector4 h;
    for (int k = 1; k <= 3; ++k) {
        const KxVector4& a = s.mRows[k];
        h = h + KxVector4(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), 0.0f) * a.w;
    }
    return {xyz(s.mRows[0]) + h, xyz(s.mRows[0]) - h};
}

Shape::Box segmentBox(const Shape& s)
{
    return {xyz(maxOf(s.mRows[0], s.mRows[1])), xyz(minOf(s.mRows[0], s.mRows[1]))};
}

using BoxFunction = Shape::Box (*)(const Shape&);
constexpr BoxFunction kBoxTable[Shape::TYPE_COUNT] = {nullptr, &sphereBox, &capsuleBox, &capsuleBox,
                                                      &boxBox, nullptr,    &segmentBox};

// ---- Transforms ----

void transformSphere(const Shape& s, Shape& out, const KxMatrix44& m)
{
    const float radius = s.mRows[0].w;
    out.mRows[0] = point(m, s.mRows[0]);
    out.mRows[0].w = radius;
    out.mRows[1] = s.mRows[1];
}

void transformTwoPoints(const Shape& s, Shape& out, const KxMatrix44& m)
{
    out.mRows[0] = point(m, s.mRows[0]);
    out.mRows[1] = point(m, s.mRows[1]);
    out.mRows[2] = s.mRows[2];
}

void transformBox(const Shape& s, Shape& out, const KxMatrix44& m)
{
    out.mRows[0] = point(m, s.mRows[0]);
    for (int k = 1; k <= 3; ++k) {
        out.mRows[k] = axis(m, s.mRows[k]);
        out.mRows[k].w = s.mRows[k].w;
    }
}

using TransformFunction = void (*)(const Shape&, Shape&, const KxMatrix44&);
constexpr TransformFunction kTransformTable[Shape::TYPE_COUNT] = {
    nullptr, &transformSphere, &transformTwoPoints, &transformTwoPoints, &transformBox, nullptr, &transformTwoPoints};

// ---- Centres ----

KxVector4 firstRow(const Shape& s)
{
    return s.mRows[0];
}

KxVector4 midpoint(const Shape& s)
{
    return (s.mRows[0] + s.mRows[1]) * 0.5f;
}

KxVector4 triangleCentre(const Shape& s)
{
    return Shape::getTriangleCentroid(s) + s.mRows[3] * s.mRows[0].w;
}

using CentreFunction = KxVector4 (*)(const Shape&);
constexpr CentreFunction kCentreTable[Shape::TYPE_COUNT] = {nullptr,   &firstRow,       &midpoint, &midpoint,
                                                            &firstRow, &triangleCentre, &midpoint};

// ---- Supports ----

KxVector4 sphereSupport(const Shape& s, const KxVector4& d)
{
    return s.mRows[0] + d * s.mRows[1].x;
}

// The end point farther along d; ties give p0.
const KxVector4& farEnd(const Shape& s, const KxVector4& d)
{
    return dot3(d, s.mRows[0]) < dot3(d, s.mRows[1]) ? s.mRows[1] : s.mRows[0];
}

KxVector4 capsuleSupport(const Shape& s, const KxVector4& d)
{
    return farEnd(s, d) + d * s.mRows[2].x;
}

KxVector4 cylinderSupport(const Shape& s, const KxVector4& d)
{
    const KxVector4& e = farEnd(s, d);
    const KxVector4 n = unit(s.mRows[1] - s.mRows[0]);
    const float w = dot3(d, n);
    if (std::fabs(w) > Shape::kCylinderCapCosine)
        return e;
    return e + unit(d - n * w) * s.mRows[2].x;
}

KxVector4 boxSupport(const Shape& s, const KxVector4& d)
{
    KxVector4 p = s.mRows[0];
    for (int k = 1; k <= 3; ++k) {
        const KxVector4& a = s.mRows[k];
        const float sign = dot3(d, a) < 0.0f ? -1.0f : 1.0f;
        p = p + xyz(a) * (sign * a.w);
    }
    return p;
}

KxVector4 triangleSupport(const Shape& s, const KxVector4& d)
{
    const float e0 = dot3(d, s.mRows[0]);
    const float e1 = dot3(d, s.mRows[1]);
    const float e2 = dot3(d, s.mRows[2]);
    if (std::max(e0, e1) < e2)
        return s.mRows[2];
    return e0 < e1 ? s.mRows[1] : s.mRows[0];
}

KxVector4 segmentSupport(const Shape& s, const KxVector4& d)
{
    return farEnd(s, d);
}

using SupportFunction = KxVector4 (*)(const Shape&, const KxVector4&);
constexpr SupportFunction kSupportTable[Shape::TYPE_COUNT] = {
    nullptr, &sphereSupport, &capsuleSupport, &cylinderSupport, &boxSupport, &triangleSupport, &segmentSupport};

bool known(const Shape& s)
{
    return s.mType > Shape::TYPE_NONE && s.mType < Shape::TYPE_COUNT;
}

void setEnds(Shape& shape, Shape::Type type, const KxVector3& p0, const KxVector3& p1, float radius)
{
    shape.mType = type;
    shape.mAttribute = 0;
    shape.mRows[0] = KxVector4(p0, 0.0f);
    shape.mRows[1] = KxVector4(p1, 0.0f);
    shape.mRows[2] = splat(radius);
}

} // namespace

Shape Shape::translate(const Shape& shape, const KxVector4& offset)
{
    Shape out = shape;
    const uint32_t rows = known(shape) ? kPointRows[shape.mType] : 0;
    for (uint32_t r = 0; r < rows; ++r)
        out.mRows[r] = out.mRows[r] + offset;
    return out;
}

void Shape::transform(const Shape& shape, Shape& out, Box& outBox, const KxMatrix44& matrix)
{
    out.mType = shape.mType;
    out.mMaterial = shape.mMaterial;
    if (!known(shape) || !kTransformTable[shape.mType])
        return;
    kTransformTable[shape.mType](shape, out, matrix);
    outBox = kBoxTable[shape.mType](out);
}

Shape::Box Shape::getBox(const Shape& shape)
{
    if (!known(shape) || !kBoxTable[shape.mType])
        return {};
    return kBoxTable[shape.mType](shape);
}

KxVector4 Shape::getCentre(const Shape& shape)
{
    return known(shape) ? kCentreTable[shape.mType](shape) : KxVector4{};
}

KxVector4 Shape::getSupport(const Shape& shape, const KxVector4& d)
{
    return known(shape) ? kSupportTable[shape.mType](shape, d) : KxVector4{};
}

KxVector4 Shape::getTriangleCentroid(const Shape& shape)
{
    return xyz(shape.mRows[0] + shape.mRows[1] + shape.mRows[2]) * (1.0f / 3.0f);
}

void Shape::setSphere(Shape& shape, const KxSphere& sphere)
{
    shape.mType = TYPE_SPHERE;
    shape.mAttribute = 0;
    shape.mRows[0] = KxVector4(sphere.x, sphere.y, sphere.z, sphere.r);
    shape.mRows[1] = splat(sphere.r);
}

void Shape::setCapsule(Shape& shape, const KxCapsule& capsule)
{
    setEnds(shape, TYPE_CAPSULE, capsule.p0, capsule.p1, capsule.r);
}

void Shape::setCylinder(Shape& shape, const KxCylinder& cylinder)
{
    setEnds(shape, TYPE_CYLINDER, cylinder.p0, cylinder.p1, cylinder.r);
}

void Shape::setBox(Shape& shape, const KxOBB& box)
{
    shape.mType = TYPE_BOX;
    shape.mAttribute = 0;
    shape.mRows[0] = KxVector4(box.coord.getRow(3).getVector3(), 0.0f);
    for (int k = 0; k < 3; ++k)
        shape.mRows[k + 1] = KxVector4(box.coord.getRow(k).getVector3(), box.extent[k]);
}

void Shape::setTriangle(Shape& shape, const KxVector4 corners[3], const KxVector4& normal, uint32_t attribute)
{
    shape.mType = TYPE_TRIANGLE;
    shape.mAttribute = attribute;
    for (int k = 0; k < 3; ++k)
        shape.mRows[k] = corners[k];
    shape.mRows[3] = normal;
    const KxVector3 c0 = corners[0].getVector3();
    const KxVector3 n = (corners[1].getVector3() - c0).cross(corners[2].getVector3() - c0);
    shape.mRows[0].w = -0.01f * n.dot(normal.getVector3());
}

void Shape::setSegment(Shape& shape, const KxVector3& p0, const KxVector3& p1)
{
    shape.mType = TYPE_SEGMENT;
    shape.mAttribute = 0;
    shape.mRows[0] = KxVector4(p0, 0.0f);
    shape.mRows[1] = KxVector4(p1, 0.0f);
}

KxSphere Shape::getSphere(const Shape& shape)
{
    const KxVector4& c = shape.mRows[0];
    return {c.x, c.y, c.z, shape.mRows[1].x};
}

Shape::Segment Shape::getSegment(const Shape& shape)
{
    return {shape.mRows[0], shape.mRows[1], shape.mRows[2].x};
}

Shape::BoxShape Shape::getBoxShape(const Shape& shape)
{
    BoxShape box;
    for (int k = 0; k < 3; ++k) {
        box.mAxes[k] = xyz(shape.mRows[k + 1]);
        box.mExtents[k] = shape.mRows[k + 1].w;
    }
    box.mCentre = shape.mRows[0];
    return box;
}

Shape::Triangle Shape::getTriangle(const Shape& shape)
{
    return {{shape.mRows[0], shape.mRows[1], shape.mRows[2]}, shape.mRows[3], shape.mAttribute};
}

} // namespace nPhysics
