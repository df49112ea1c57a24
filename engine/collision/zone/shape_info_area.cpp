#include "engine/collision/zone/shape_info_area.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE_RECORD(nZone::ShapeInfoArea, "nZone::ShapeInfoArea", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoArea>)
KX_DTI_DEFINE_RECORD(nZone::ShapeInfoPanel, "nZone::ShapeInfoPanel", nZone::ShapeInfoBase, 0, 0,
                     KxDTIFor<nZone::ShapeInfoPanel>)

namespace nZone {

namespace {

constexpr float kEps = FLT_EPSILON;
constexpr float kMinHeight = 0.0625f;
constexpr float kLineTolerance = 0.001f;

void setDefaultOutline(KxVector3* v)
{
    v[0] = {50.0f, 0.0f, 50.0f};
    v[1] = {50.0f, 0.0f, -50.0f};
    v[2] = {-50.0f, 0.0f, -50.0f};
    v[3] = {-50.0f, 0.0f, 50.0f};
}

float crossXZ(const KxVector3& a, const KxVector3& b)
{
    return a.x * b.z - a.z * b.x;
}

bool insideTriangleXZ(const KxTriangle& t, const KxVector3& q)
{
    return crossXZ(q - t.p2, t.p0 - t.p2) >= 0.0f && crossXZ(q - t.p0, t.p1 - t.p0) >= 0.0f &&
           crossXZ(q - t.p1, t.p2 - t.p1) >= 0.0f;
}

KxAABB cornerBounds(const KxVector3* v)
{
    KxAABB box{v[0], v[0]};
    for (int i = 1; i < 4; ++i) {
        box.minpos = {std::min(box.minpos.x, v[i].x), std::min(box.minpos.y, v[i].y), std::min(box.minpos.z, v[i].z)};
        box.maxpos = {std::max(box.maxpos.x, v[i].x), std::max(box.maxpos.y, v[i].y), std::max(box.maxpos.z, v[i].z)};
    }
    return box;
}

KxSphere cornerSphere(const KxVector3& c, const KxVector3* v)
{
    float largest = 0.0f;
    for (int i = 0; i < 4; ++i)
        largest = std::max(largest, (v[i] - c).lengthSq());
    return {c.x, c.y, c.z, std::sqrt(largest)};
}

bool overlapBoxes(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

// Nearest point over the outline's four edges at height y; a tie keeps the earlier edge.
KxVector3 nearestEdgePoint(const KxVector3* v, float y, const KxVector3& q, float* distSq)
{
    KxVector3 best;
    *distSq = FLT_MAX;
    for (int i = 0; i < 4; ++i) {
        const KxLineSegment edge{{v[i].x, y, v[i].z}, {v[(i + 1) & 3].x, y, v[(i + 1) & 3].z}};
        KxVector3 offset;
        KxVector3 point;
        float position = 0.0f;
        const float d = KxCollision::closestPointSegment(edge, q, &offset, &point, &position);
        if (d < *distSq) {
            *distSq = d;
            best = point;
        }
    }
    return best;
}

// The convex prism of the geometry test: base points, then the raised ones.
struct Prism {
    KxVector3 points[8];
    uint32_t count;
};

KxVector3 prismSupport(const void* shape, const KxVector3& d)
{
    const auto& prism = *static_cast<const Prism*>(shape);
    KxVector3 best = prism.points[0];
    float bestDot = best.dot(d);
    for (uint32_t i = 1; i < prism.count; ++i) {
        const float dot = prism.points[i].dot(d);
        if (dot > bestDot) {
            bestDot = dot;
            best = prism.points[i];
        }
    }
    return best;
}

} // namespace

ShapeInfoArea::ShapeInfoArea()
{
    setDefaultOutline(mVertex);
}

void ShapeInfoArea::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using A = ShapeInfoArea;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &A::getVertex, &A::setVertexValue, &A::getVertexNum>(this, "mVertex",
                                                                                                        KX_PROP_ARRAY));
    list->addProperty(P::accessor<P::TYPE_F32, &A::getBottom, &A::setBottom>(this, "mBottom"));
    list->addProperty(P::accessor<P::TYPE_F32, &A::getHeight, &A::setHeight>(this, "mHeight"));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mConcaveCrossPos", mConcaveCrossPos, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgConvex", mFlgConvex, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mConcaveStatus", mConcaveStatus, KX_PROP_READONLY));
}

bool ShapeInfoArea::copyFrom(const ShapeInfoBase& other)
{
    const auto& s = static_cast<const ShapeInfoArea&>(other);
    mDecay = s.mDecay;
    std::copy(s.mVertex, s.mVertex + 4, mVertex);
    mConcaveCrossPos = s.mConcaveCrossPos;
    mBottom = s.mBottom;
    mHeight = s.mHeight;
    mFlgConvex = s.mFlgConvex;
    mConcaveStatus = s.mConcaveStatus;
    return true;
}

KxTriangle ShapeInfoArea::getTriangle(uint32_t index) const
{
    const KxVector3* c = mVertex;
    const KxVector3& x = mConcaveCrossPos;
    // A damaged record's status above 3 splits as status 0.
    const uint32_t status = mFlgConvex || mConcaveStatus > 3 ? 0 : mConcaveStatus;
    KxTriangle t;
    switch (status) {
        case 1:
            t = index == 0 ? KxTriangle{c[1], c[3], c[2]} : KxTriangle{c[0], c[3], c[1]};
            break;
        case 2:
            t = index == 0 ? KxTriangle{x, c[3], c[2]} : KxTriangle{c[0], c[1], x};
            break;
        case 3:
            t = index == 0 ? KxTriangle{x, c[2], c[1]} : KxTriangle{c[0], x, c[3]};
            break;
        default:
            t = index == 0 ? KxTriangle{c[0], c[3], c[2]} : KxTriangle{c[0], c[2], c[1]};
            break;
    }
    if ((t.p1 - t.p0).cross(t.p2 - t.p0).y < 0.0f)
        std::swap(t.p1, t.p2);
    return t;
}

bool ShapeInfoArea::insideOutline(const KxVector3& q) const
{
    return insideTriangleXZ(getTriangle(0), q) || insideTriangleXZ(getTriangle(1), q);
}

bool ShapeInfoArea::containsPoint(const KxVector3& q) const
{
    return mBottom <= q.y && q.y <= mBottom + mHeight && insideOutline(q);
}

bool ShapeInfoArea::intersectsSegment(const KxLineSegment& segment) const
{
    const KxVector3& a = segment.p0;
    const KxVector3& e = segment.p1;
    const float top = mBottom + mHeight;
    if (!(a.y >= mBottom && a.y <= top && e.y >= mBottom && e.y <= top))
        return false;
    if (insideOutline(a) || insideOutline(e))
        return true;
    const KxVector3 dir = e - a;
    for (int i = 0; i < 4; ++i) {
        const KxVector3& p = mVertex[i];
        const KxVector3& r = mVertex[(i + 1) & 3];
        const float s0 = crossXZ(p - a, dir);
        const float s1 = crossXZ(r - a, dir);
        const float t0 = crossXZ(a - p, r - p);
        const float t1 = crossXZ(e - p, r - p);
        if (((s0 > 0.0f && s1 < 0.0f) || (s0 < 0.0f && s1 > 0.0f)) &&
            ((t0 > 0.0f && t1 < 0.0f) || (t0 < 0.0f && t1 > 0.0f)))
            return true;
    }
    return false;
}

bool ShapeInfoArea::intersectsGeometry(const KxGeometry* geometry) const
{
    if (geometry == nullptr || !geometry->isKindOf(&KxGeomConvex::DTI()))
        return false;
    const auto* convex = static_cast<const KxGeomConvex*>(geometry);
    const KxVector3 up{0.0f, mHeight, 0.0f};
    auto run = [&](const Prism& prism, uint32_t baseCount) {
        KxVector3 centre;
        for (uint32_t i = 0; i < baseCount; ++i)
            centre += prism.points[i];
        centre = centre * (1.0f / float(baseCount)) + up * 0.5f;
        KxCollisionGjk solver(0.002f, 64, 0.001f, 0.001f);
        KxCollisionGjk::CallerConvexPair pair{&prismSupport, &prism, convex, {}, {}};
        return solver.intersectSupport(pair, (centre - convex->getCenter()).getNormalized());
    };
    if (mFlgConvex) {
        Prism prism{};
        prism.count = 8;
        for (int i = 0; i < 4; ++i) {
            prism.points[i] = mVertex[i];
            prism.points[i + 4] = mVertex[i] + up;
        }
        return run(prism, 4);
    }
    for (uint32_t index = 0; index < 2; ++index) {
        const KxTriangle t = getTriangle(index);
        const Prism prism{{t.p0, t.p1, t.p2, t.p0 + up, t.p1 + up, t.p2 + up}, 6};
        if (run(prism, 3))
            return true;
    }
    return false;
}

bool ShapeInfoArea::overlapsAABB(const KxAABB& box) const
{
    KxAABB own;
    return overlapBoxes(*getBoundingBox(&own), box);
}

bool ShapeInfoArea::contactPoint(const KxVector3& q, KxContactInfo* info) const
{
    const float top = mBottom + mHeight;
    const bool above = q.y > top;
    const bool below = q.y < mBottom;
    const bool inside = insideOutline(q);
    if (above || below) {
        const float planeY = above ? top : mBottom;
        if (inside) {
            const float dist = std::abs(q.y - planeY);
            return info->set({q.x, planeY, q.z}, {0.0f, above ? 1.0f : -1.0f, 0.0f}, dist, 0.0f, dist < kEps);
        }
        float d2 = 0.0f;
        const KxVector3 n = nearestEdgePoint(mVertex, planeY, q, &d2);
        const float dist = (q - n).length();
        return info->set(n, (q - n).getNormalized(), dist, 0.0f, dist < kEps);
    }
    float d2 = 0.0f;
    const KxVector3 edge = nearestEdgePoint(mVertex, q.y, q, &d2);
    if (!inside) {
        const float dist = (q - edge).length();
        return info->set(edge, (q - edge).getNormalized(), dist, 0.0f, false);
    }
    // Inside: the bottom plane, then a strictly nearer top plane, then a
    // strictly nearer edge; the normal then points out through that surface.
    KxVector3 point{q.x, mBottom, q.z};
    KxVector3 normal{0.0f, 1.0f, 0.0f};
    float dist = q.y - mBottom;
    if (top - q.y < dist) {
        point = {q.x, top, q.z};
        normal = {0.0f, -1.0f, 0.0f};
        dist = top - q.y;
    }
    if (d2 < dist * dist) {
        point = edge;
        normal = (q - edge).getNormalized();
        dist = std::sqrt(d2);
    }
    return info->set(point, -normal, -dist, 0.0f, true);
}

void ShapeInfoArea::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    mHeight = reader.readF32();
    mBottom = reader.readF32();
    for (KxVector3& v : mVertex)
        readVector(reader, v);
    readVector(reader, mConcaveCrossPos);
    mFlgConvex = reader.readU8() != 0;
    mConcaveStatus = reader.readU32();
    if (mHeight < 0.0f) {
        mBottom += mHeight;
        mHeight = -mHeight;
        for (KxVector3& v : mVertex)
            v.y = mBottom;
    }
}

void ShapeInfoArea::save(KxStreamWriter& writer)
{
    if (mHeight < 0.0f) {
        mBottom += mHeight;
        mHeight = -mHeight;
        for (KxVector3& v : mVertex)
            v.y = mBottom;
    }
    ShapeInfoBase::save(writer);
    writer.writeF32(mHeight);
    writer.writeF32(mBottom);
    for (const KxVector3& v : mVertex)
        writeVector(writer, v);
    writeVector(writer, mConcaveCrossPos);
    writer.writeU8(mFlgConvex ? 1 : 0);
    writer.writeU32(mConcaveStatus);
}

KxAABB* ShapeInfoArea::getBoundingBox(KxAABB* out) const
{
    *out = cornerBounds(mVertex);
    out->maxpos.y += mHeight;
    return out;
}

KxSphere* ShapeInfoArea::getBoundingSphere(KxSphere* out) const
{
    *out = cornerSphere(getCenterPosValue(), mVertex);
    return out;
}

KxVector3* ShapeInfoArea::getCenterPos(KxVector3* out) const
{
    *out = (mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3]) * 0.25f + KxVector3(0.0f, mHeight * 0.5f, 0.0f);
    return out;
}

void ShapeInfoArea::setCenterPos(const KxVector3& position)
{
    translate(position - getCenterPosValue());
}

ShapeInfoBase* ShapeInfoArea::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto* area = static_cast<ShapeInfoArea*>(out);
    for (int i = 0; i < 4; ++i)
        area->mVertex[i] = mVertex[i] + offset;
    area->mConcaveCrossPos = mConcaveCrossPos + offset;
    area->mBottom = mBottom + offset.y;
    return out;
}

void ShapeInfoArea::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoArea::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    auto* area = static_cast<ShapeInfoArea*>(out);
    const KxVector3 c = (mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3]) * 0.25f;
    KxVector3 turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = c + rotation.transformVector(mVertex[i] - c);
    for (int i = 0; i < 4; ++i)
        area->mVertex[i] = {turned[i].x, mBottom, turned[i].z};
    area->updateCrossPos();
    return out;
}

void ShapeInfoArea::rotate(const KxMatrix44& rotation)
{
    // Keeps each corner's turned height (a tilt leaves the base plane).
    const KxVector3 c = (mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3]) * 0.25f;
    for (KxVector3& v : mVertex)
        v = c + rotation.transformVector(v - c);
    updateCrossPos();
}

ShapeInfoBase* ShapeInfoArea::getRotatedEuler(ShapeInfoBase* out, const KxVector3& angles) const
{
    return getRotated(out, eulerMatrix({0.0f, angles.y, 0.0f}));
}

void ShapeInfoArea::rotateEuler(const KxVector3& angles)
{
    rotate(eulerMatrix({0.0f, angles.y, 0.0f}));
}

ShapeInfoBase* ShapeInfoArea::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    auto* area = static_cast<ShapeInfoArea*>(out);
    const KxVector3 c = (mVertex[0] + mVertex[1] + mVertex[2] + mVertex[3]) * 0.25f;
    const float b = m.transformPoint(c).y;
    const float t = m.transformPoint(c + KxVector3(0.0f, mHeight, 0.0f)).y;
    KxVector3 moved[4];
    for (int i = 0; i < 4; ++i)
        moved[i] = m.transformPoint(mVertex[i]);
    area->mBottom = b;
    area->mHeight = t - b;
    for (int i = 0; i < 4; ++i)
        area->mVertex[i] = {moved[i].x, b, moved[i].z};
    area->updateCrossPos();
    return out;
}

void ShapeInfoArea::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

ShapeInfoBase* ShapeInfoArea::getTransformedEuler(ShapeInfoBase* out, const KxVector3& angles,
                                                  const KxVector3& position) const
{
    return ShapeInfoBase::getTransformedEuler(out, {0.0f, angles.y, 0.0f}, position);
}

void ShapeInfoArea::transformEuler(const KxVector3& angles, const KxVector3& position)
{
    ShapeInfoBase::transformEuler({0.0f, angles.y, 0.0f}, position);
}

float ShapeInfoArea::getDecayRate(const KxVector3& q) const
{
    if (mDecay >= 1.0f)
        return containsPoint(q) ? 1.0f : 0.0f;
    ShapeInfoArea inner;
    inner.copyFrom(*this);
    for (KxVector3& v : inner.mVertex)
        v = v * mDecay;
    inner.mConcaveCrossPos = inner.mConcaveCrossPos * mDecay;
    inner.mBottom *= mDecay;
    inner.mHeight *= mDecay;
    inner.translate(getCenterPosValue() - inner.getCenterPosValue());
    if (inner.mBottom <= q.y && q.y <= inner.mBottom + inner.mHeight && inner.insideOutline(q))
        return 1.0f;

    const KxVector3 up{0.0f, inner.mHeight, 0.0f};
    const KxVector3* b = inner.mVertex;
    auto nearest = [&](const KxTriangle& t, float* dist) {
        KxContactInfo info;
        KxCollision::contactTrianglePoint(t, q, &info);
        *dist = (q - info.point).length();
        return info.point;
    };
    KxVector3 p;
    float dist = FLT_MAX;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        for (const KxTriangle& t : {KxTriangle{b[i], b[i] + up, b[j] + up}, KxTriangle{b[i], b[j] + up, b[j]}}) {
            float d = 0.0f;
            const KxVector3 point = nearest(t, &d);
            if (d < dist) {
                dist = d;
                p = point;
            }
        }
    }
    // Top against bottom first (a tie goes to the bottom), then against the sides.
    KxVector3 capPoint;
    float capDist = FLT_MAX;
    const KxTriangle bottoms[2] = {{b[1], b[0], b[3]}, {b[1], b[3], b[2]}};
    const KxTriangle tops[2] = {{b[0] + up, b[1] + up, b[2] + up}, {b[0] + up, b[2] + up, b[3] + up}};
    for (const KxTriangle& t : bottoms) {
        float d = 0.0f;
        const KxVector3 point = nearest(t, &d);
        if (d < capDist) {
            capDist = d;
            capPoint = point;
        }
    }
    for (const KxTriangle& t : tops) {
        float d = 0.0f;
        const KxVector3 point = nearest(t, &d);
        if (d < capDist) {
            capDist = d;
            capPoint = point;
        }
    }
    if (capDist < dist) {
        dist = capDist;
        p = capPoint;
    }

    // Where the line from P through q leaves the outer prism; the last side face hit wins.
    const KxRay ray{p, (q - p).getNormalized()};
    const KxVector3 outerUp{0.0f, mHeight, 0.0f};
    const KxVector3* o = mVertex;
    KxVector3 exit;
    bool hit = false;
    auto cast = [&](const KxTriangle& t) {
        float param = 0.0f;
        if (KxCollision::contactTriangleRay(t, ray, nullptr, &param)) {
            exit = ray.from + ray.dir * param;
            return true;
        }
        return false;
    };
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        for (const KxTriangle& t :
             {KxTriangle{o[i], o[i] + outerUp, o[j] + outerUp}, KxTriangle{o[i], o[j] + outerUp, o[j]}})
            hit = cast(t) || hit;
    }
    if (!hit)
        hit = cast({o[0] + outerUp, o[1] + outerUp, o[2] + outerUp}) ||
              cast({o[0] + outerUp, o[2] + outerUp, o[3] + outerUp});
    if (!hit)
        hit = cast({o[1], o[0], o[3]}) || cast({o[1], o[3], o[2]});
    if (!hit)
        return 0.0f;
    const float span = (exit - p).length();
    const float w = 1.0f - dist / span;
    return w > 0.0f ? w : 0.0f;
}

void ShapeInfoArea::setVertex(uint32_t i, const KxVector3& p)
{
    mVertex[i & 3] = {p.x, mBottom, p.z};
    analyseOutline();
}

void ShapeInfoArea::setBottom(float y)
{
    mBottom = y;
    for (KxVector3& v : mVertex)
        v.y = y;
}

void ShapeInfoArea::setHeight(float h)
{
    mHeight = h > kMinHeight ? h : kMinHeight;
}

void ShapeInfoArea::cornerWeights(uint32_t i, float* u, float* w, float* den) const
{
    // The other three corners: both neighbours, then the opposite one.
    static constexpr uint32_t kOthers[4][3] = {{1, 3, 2}, {0, 2, 3}, {1, 3, 0}, {0, 2, 1}};
    const KxVector3& a = mVertex[kOthers[i][0]];
    const KxVector3 ab = mVertex[kOthers[i][1]] - a;
    const KxVector3 ac = mVertex[kOthers[i][2]] - a;
    const KxVector3 ap = mVertex[i] - a;
    const float d11 = ab.lengthSq(), d12 = ab.dot(ac), d22 = ac.lengthSq();
    const float p1 = ap.dot(ab), p2 = ap.dot(ac);
    *den = d11 * d22 - d12 * d12;
    *u = p1 * d22 - p2 * d12;
    *w = p2 * d11 - p1 * d12;
}

bool ShapeInfoArea::cornerPasses(uint32_t i) const
{
    float u = 0.0f, w = 0.0f, den = 0.0f;
    cornerWeights(i, &u, &w, &den);
    return u >= 0.0f && w < 0.0f && u + w <= den;
}

void ShapeInfoArea::analyseOutline()
{
    const KxVector3* c = mVertex;
    mFlgConvex = cornerPasses(0) && cornerPasses(1) && cornerPasses(2) && cornerPasses(3);
    mConcaveStatus = 0;
    if (mFlgConvex)
        return;
    const auto crossing = [&](int a0, int a1, int b0, int b1, uint32_t status) {
        float s = 0.0f;
        float t = 0.0f;
        const KxLineSegment a{c[a0], c[a1]};
        if (KxCollision::closestSegmentSegment(a, {c[b0], c[b1]}, &s, &t, kLineTolerance) < kEps) {
            mConcaveStatus = status;
            mConcaveCrossPos = c[a0] + (c[a1] - c[a0]).getNormalized() * s;
            return true;
        }
        return false;
    };
    if (crossing(0, 3, 1, 2, 2) || crossing(0, 1, 2, 3, 3))
        return;
    if (!cornerPasses(1) || !cornerPasses(3))
        mConcaveStatus = 1;
    if (mConcaveStatus == 1) {
        // Both neighbour weights of corner 0 or 2 negative: split through it instead.
        for (uint32_t i : {0u, 2u}) {
            float u = 0.0f, w = 0.0f, den = 0.0f;
            cornerWeights(i, &u, &w, &den);
            if (u + w > den && u < 0.0f)
                mConcaveStatus = 0;
        }
    }
}

void ShapeInfoArea::updateCrossPos()
{
    if (mFlgConvex || (mConcaveStatus != 2 && mConcaveStatus != 3))
        return;
    const KxVector3* c = mVertex;
    const bool two = mConcaveStatus == 2;
    const KxLine a{c[0], ((two ? c[3] : c[1]) - c[0]).getNormalized()};
    const KxVector3& bFrom = two ? c[1] : c[2];
    const KxLine b{bFrom, ((two ? c[2] : c[3]) - bFrom).getNormalized()};
    float t = 0.0f;
    float tb = 0.0f;
    KxCollision::contactLineLine(a, b, &t, &tb, kLineTolerance);
    mConcaveCrossPos = a.from + a.dir * t;
}

ShapeInfoPanel::ShapeInfoPanel()
{
    setDefaultOutline(mVertex);
}

void ShapeInfoPanel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    ShapeInfoBase::registerProperties(list);
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Direction reversal", P::eventFunction<&ShapeInfoPanel::reverseDirection>()));
    list->addProperty(P::initMember(this, P::TYPE_VECTOR3, "mVertex", mVertex, KX_PROP_ARRAY, 4));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Shift Diagonal", P::eventFunction<&ShapeInfoPanel::shiftDiagonal>()));
}

bool ShapeInfoPanel::copyFrom(const ShapeInfoBase& other)
{
    mDecay = other.mDecay;
    const auto& s = static_cast<const ShapeInfoPanel&>(other);
    std::copy(s.mVertex, s.mVertex + 4, mVertex);
    return true;
}

KxTriangle ShapeInfoPanel::getTriangle(uint32_t index) const
{
    if (index == 0)
        return {mVertex[3], mVertex[0], mVertex[1]};
    if (index == 1)
        return {mVertex[2], mVertex[3], mVertex[1]};
    return {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

bool ShapeInfoPanel::containsPoint(const KxVector3& q) const
{
    return KxCollision::testTrianglePoint(getTriangle(0), q, true, 0.001f) ||
           KxCollision::testTrianglePoint(getTriangle(1), q, true, 0.001f);
}

bool ShapeInfoPanel::intersectsSegment(const KxLineSegment& segment) const
{
    return KxCollision::testTriangleSegment(getTriangle(0), segment) ||
           KxCollision::testTriangleSegment(getTriangle(1), segment);
}

bool ShapeInfoPanel::intersectsGeometry(const KxGeometry* geometry) const
{
    return geometry->testTriangle(getTriangle(0)) || geometry->testTriangle(getTriangle(1));
}

bool ShapeInfoPanel::overlapsAABB(const KxAABB& box) const
{
    KxAABB own;
    return overlapBoxes(*getBoundingBox(&own), box);
}

bool ShapeInfoPanel::contactPoint(const KxVector3& q, KxContactInfo* info) const
{
    const bool hitA = KxCollision::contactTrianglePoint(getTriangle(0), q, info);
    KxContactInfo other;
    const bool hitB = KxCollision::contactTrianglePoint(getTriangle(1), q, &other);
    if (other.depth < info->depth)
        *info = other;
    return hitA || hitB;
}

void ShapeInfoPanel::load(KxStreamReader& reader)
{
    ShapeInfoBase::load(reader);
    for (KxVector3& v : mVertex)
        readVector(reader, v);
}

void ShapeInfoPanel::save(KxStreamWriter& writer)
{
    ShapeInfoBase::save(writer);
    for (const KxVector3& v : mVertex)
        writeVector(writer, v);
}

KxAABB* ShapeInfoPanel::getBoundingBox(KxAABB* out) const
{
    *out = cornerBounds(mVertex);
    return out;
}

KxSphere* ShapeInfoPanel::getBoundingSphere(KxSphere* out) const
{
    *out = cornerSphere(getCenterPosValue(), mVertex);
    return out;
}

KxVector3* ShapeInfoPanel::getCenterPos(KxVector3* out) const
{
    *out = mVertex[1] + (mVertex[3] - mVertex[1]) * 0.5f;
    return out;
}

void ShapeInfoPanel::setCenterPos(const KxVector3& position)
{
    translate(position - getCenterPosValue());
}

ShapeInfoBase* ShapeInfoPanel::getTranslated(ShapeInfoBase* out, const KxVector3& offset) const
{
    auto* panel = static_cast<ShapeInfoPanel*>(out);
    for (int i = 0; i < 4; ++i)
        panel->mVertex[i] = mVertex[i] + offset;
    return out;
}

void ShapeInfoPanel::translate(const KxVector3& offset)
{
    getTranslated(this, offset);
}

ShapeInfoBase* ShapeInfoPanel::getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const
{
    auto* panel = static_cast<ShapeInfoPanel*>(out);
    const KxVector3 c = getCenterPosValue();
    KxVector3 turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = c + rotation.transformVector(mVertex[i] - c);
    std::copy(turned, turned + 4, panel->mVertex);
    return out;
}

void ShapeInfoPanel::rotate(const KxMatrix44& rotation)
{
    getRotated(this, rotation);
}

ShapeInfoBase* ShapeInfoPanel::getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const
{
    auto* panel = static_cast<ShapeInfoPanel*>(out);
    for (int i = 0; i < 4; ++i)
        panel->mVertex[i] = m.transformPoint(mVertex[i]);
    return out;
}

void ShapeInfoPanel::transform(const KxMatrix44& m)
{
    getTransformed(this, m);
}

void ShapeInfoPanel::reverseDirection()
{
    std::swap(mVertex[1], mVertex[3]);
}

void ShapeInfoPanel::shiftDiagonal()
{
    const KxVector3 last = mVertex[3];
    mVertex[3] = mVertex[2];
    mVertex[2] = mVertex[1];
    mVertex[1] = mVertex[0];
    mVertex[0] = last;
}

} // namespace nZone
