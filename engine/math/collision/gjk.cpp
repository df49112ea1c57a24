#include "engine/math/collision/gjk.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/epa.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/triangle_triangle_closest.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(KxCollisionGjk, KxObject, 0, 0)

namespace {

using Simplex = KxCollisionGjk::Simplex;

// Where the closest point of a triangle (a, b, c) to the origin lies.
enum Region : uint32_t {
    FACE = 0,
    EDGE_AB = 1,
    EDGE_AC = 2,
    VERTEX_A = 3,
    EDGE_BC = 4,
    VERTEX_B = 5,
    VERTEX_C = 6,
};

struct TrianglePoint {
    KxVector3 q;
    Region region;
};

// Closest point of the triangle to the origin by its Voronoi regions. A
// zero edge denominator takes the edge's first point.
TrianglePoint closestOnTriangle(const KxVector3& a, const KxVector3& b, const KxVector3& c)
{
    const KxVector3 ab = b - a;
    const KxVector3 ac = c - a;
    const float d1 = ab.dot(-a);
    const float d2 = ac.dot(-a);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return {a, VERTEX_A};
    const float d3 = ab.dot(-b);
    const float d4 = ac.dot(-b);
    if (d3 >= 0.0f && d4 <= d3)
        return {b, VERTEX_B};
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const float den = d1 - d3;
        const float t = den != 0.0f ? d1 / den : 0.0f;
        if (t < 0.0f)
            return {a, VERTEX_A};
        return {a + ab * t, EDGE_AB};
    }
    const float d5 = ab.dot(-c);
    const float d6 = ac.dot(-c);
    if (d6 >= 0.0f && d5 <= d6)
        return {c, VERTEX_C};
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const float den = d2 - d6;
        const float t = den != 0.0f ? d2 / den : 0.0f;
        if (t < 0.0f)
            return {a, VERTEX_A};
        return {a + ac * t, EDGE_AC};
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        const float den = (d4 - d3) + (d5 - d6);
        const float t = den != 0.0f ? (d4 - d3) / den : 0.0f;
        if (t < 0.0f)
            return {b, VERTEX_B};
        return {b + (c - b) * t, EDGE_BC};
    }
    const float sum = va + vb + vc;
    // A flat triangle that no region claimed: its first edge, clamped.
    if (sum == 0.0f) {
        const float lengthSq = ab.lengthSq();
        const float t = lengthSq > 0.0f ? std::fmin(std::fmax(d1 / lengthSq, 0.0f), 1.0f) : 0.0f;
        return {a + ab * t, t > 0.0f ? EDGE_AB : VERTEX_A};
    }
    const float s = 1.0f / sum;
    return {a + ab * (vb * s) + ac * (vc * s), FACE};
}

// Keeps the listed slots, in the listed order, as slots 0..n-1.
void keepSlots(Simplex& s, const int8_t* slots, uint32_t n)
{
    KxVector3 w[4], a[4], b[4];
    for (uint32_t i = 0; i < 4; ++i) {
        w[i] = s.w[i];
        a[i] = s.a[i];
        b[i] = s.b[i];
    }
    for (uint32_t i = 0; i < n; ++i) {
        s.w[i] = w[slots[i]];
        s.a[i] = a[slots[i]];
        s.b[i] = b[slots[i]];
    }
    s.count = n;
}

constexpr uint32_t kRegionPoints[7] = {3, 2, 2, 1, 2, 1, 1};

// Triangle step: slots kept for each region of the face (w0, w1, w2).
constexpr int8_t kTriangleKeep[7][3] = {{0, 1, 2},  {0, 1, -1},  {0, 2, -1}, {0, -1, -1},
                                        {1, 2, -1}, {1, -1, -1}, {2, -1, -1}};

// Tetrahedron faces as (a, b, c, opposite vertex), and the slots kept for
// each face and region.
constexpr int8_t kTetraFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
constexpr int8_t kTetraKeep[4][7][3] = {
    {{0, 1, 2}, {0, 1, -1}, {0, 2, -1}, {0, -1, -1}, {2, 1, -1}, {1, -1, -1}, {2, -1, -1}},
    {{0, 3, 2}, {0, 2, -1}, {0, 3, -1}, {0, -1, -1}, {2, 3, -1}, {2, -1, -1}, {3, -1, -1}},
    {{0, 1, 3}, {0, 3, -1}, {0, 1, -1}, {0, -1, -1}, {3, 1, -1}, {3, -1, -1}, {1, -1, -1}},
    {{3, 1, 2}, {3, 1, -1}, {2, 1, -1}, {1, -1, -1}, {2, 3, -1}, {3, -1, -1}, {2, -1, -1}},
};

// Barycentric weights of the simplex point nearest to the origin.
uint32_t simplexWeights(const Simplex& s, float (&weight)[4]);

uint32_t segmentWeights(const KxVector3& w0, const KxVector3& w1, float (&weight)[4])
{
    const KxVector3 e = w1 - w0;
    const float lengthSq = e.lengthSq();
    const float t = lengthSq > 0.0f ? std::fmin(std::fmax(e.dot(-w0) / lengthSq, 0.0f), 1.0f) : 0.0f;
    weight[0] = 1.0f - t;
    weight[1] = t;
    return 2;
}

uint32_t triangleWeights(const KxVector3& w0, const KxVector3& w1, const KxVector3& w2, float (&weight)[4])
{
    const KxVector3 e1 = w1 - w0;
    const KxVector3 e2 = w2 - w0;
    const KxVector3 p = -w0;
    const float d00 = e1.dot(e1);
    const float d01 = e1.dot(e2);
    const float d11 = e2.dot(e2);
    const float d20 = p.dot(e1);
    const float d21 = p.dot(e2);
    const float den = d00 * d11 - d01 * d01;
    if (den == 0.0f)
        return segmentWeights(w0, w1, weight);
    const float v = (d11 * d20 - d01 * d21) / den;
    const float w = (d00 * d21 - d01 * d20) / den;
    weight[0] = 1.0f - v - w;
    weight[1] = v;
    weight[2] = w;
    return 3;
}

uint32_t simplexWeights(const Simplex& s, float (&weight)[4])
{
    switch (s.count) {
        case 1:
            weight[0] = 1.0f;
            return 1;
        case 2:
            return segmentWeights(s.w[0], s.w[1], weight);
        case 3:
            return triangleWeights(s.w[0], s.w[1], s.w[2], weight);
        case 4: {
            // The origin inside: solve Σ weight_i·w_i = 0 with Σ weight_i = 1.
            const KxVector3 e1 = s.w[1] - s.w[0];
            const KxVector3 e2 = s.w[2] - s.w[0];
            const KxVector3 e3 = s.w[3] - s.w[0];
            const float det = e1.dot(e2.cross(e3));
            if (det == 0.0f)
                return triangleWeights(s.w[0], s.w[1], s.w[2], weight);
            const KxVector3 p = -s.w[0];
            weight[1] = p.dot(e2.cross(e3)) / det;
            weight[2] = e1.dot(p.cross(e3)) / det;
            weight[3] = e1.dot(e2.cross(p)) / det;
            weight[0] = 1.0f - weight[1] - weight[2] - weight[3];
            return 4;
        }
        default:
            return 0;
    }
}

KxVector3 unit(const KxVector3& u)
{
    return u * (1.0f / u.length());
}

void closestTriangles(const KxTriangle& a, const KxTriangle& b, KxContactInfo* ra, KxContactInfo* rb)
{
    ra->reset();
    rb->reset();
    KxCollision::closestTriangleTriangle(a, b, ra, rb);
}

// Records of two shapes apart: each its own point, the unit normal towards
// the other point and the distance.
void fillApart(const KxVector3& pA, const KxVector3& pB, KxContactInfo* infoA, KxContactInfo* infoB)
{
    const float distance = (pB - pA).length();
    if (infoA)
        infoA->set(pA, (pB - pA).getNormalized(), distance, 0.0f, false);
    if (infoB)
        infoB->set(pB, (pA - pB).getNormalized(), distance, 0.0f, false);
}

// The box-triangle penetration solver's work memory: one block per thread,
// so the query path takes nothing from an allocator.
KxCollisionEpa::Storage& threadEpaStorage()
{
    static thread_local KxCollisionEpa::Storage storage;
    return storage;
}

} // namespace

void KxCollisionGjk::Simplex::reset()
{
    count = 0;
    v = KxVector3::ZERO;
    lastW = KxVector3::FAR_POINT;
    solved = false;
    dirty = true;
}

KxCollisionGjk::KxCollisionGjk(float hitDistanceSq, uint32_t maxIterations, float epaTolerance, float simplexTolerance)
    : mMaxIterations(maxIterations), mHitDistanceSq(hitDistanceSq), mEpaTolerance(epaTolerance),
      mSimplexTolerance(simplexTolerance)
{}

KxCollisionGjk::~KxCollisionGjk() = default;

bool KxCollisionGjk::addPoint(Simplex& s, const KxVector3& w, const KxVector3& a, const KxVector3& b)
{
    s.lastW = w;
    s.dirty = true;
    const float tol = s.tolerance;
    switch (s.count) {
        case 1:
            if (std::fabs(w.x - s.w[0].x) <= tol && std::fabs(w.y - s.w[0].y) <= tol &&
                std::fabs(w.z - s.w[0].z) <= tol) {
                return false;
            }
            break;
        case 2:
            if (KxCollision::distSqPointSegment({s.w[0], s.w[1]}, w) < tol)
                return false;
            break;
        case 3: {
            const KxVector3 n = (s.w[1] - s.w[0]).cross(s.w[2] - s.w[0]).getNormalized();
            if (std::fabs(n.dot(w) - n.dot(s.w[0])) < tol)
                return false;
            break;
        }
        default:
            break;
    }
    if (s.count >= 6)
        return false;
    s.w[s.count] = w;
    s.a[s.count] = a;
    s.b[s.count] = b;
    ++s.count;
    return true;
}

bool KxCollisionGjk::solveSimplex(Simplex& s, KxVector3* v)
{
    if (!s.dirty) {
        *v = s.v;
        return s.solved;
    }
    s.dirty = false;
    switch (s.count) {
        case 1:
            s.v = s.w[0];
            break;
        case 2:
            solveSegment(s, &s.v);
            break;
        case 3:
            solveTriangle(s, &s.v);
            break;
        case 4:
            if (!solveTetrahedron(s, &s.v))
                s.v = KxVector3::ZERO;
            break;
        default:
            s.solved = false;
            return false;
    }
    s.solved = true;
    *v = s.v;
    return true;
}

// The closest point is taken on the simplex itself (not from the witness
// points): the casts keep x − p in w, so only w gives the distance to the ray
// point, and the distance queries must measure the same set they test.
void KxCollisionGjk::solveSegment(Simplex& s, KxVector3* closest)
{
    const KxVector3 e = s.w[1] - s.w[0];
    const float along = e.dot(-s.w[0]);
    if (along < 0.0f) {
        s.count = 1;
        *closest = s.w[0];
        return;
    }
    const float lengthSq = e.lengthSq();
    if (along > lengthSq) {
        constexpr int8_t kSecond[1] = {1};
        keepSlots(s, kSecond, 1);
        *closest = s.w[0];
        return;
    }
    const float t = lengthSq > 0.0f ? along / lengthSq : 0.0f;
    *closest = s.w[0] + e * t;
}

void KxCollisionGjk::solveTriangle(Simplex& s, KxVector3* closest)
{
    const TrianglePoint p = closestOnTriangle(s.w[0], s.w[1], s.w[2]);
    if (p.region != FACE)
        keepSlots(s, kTriangleKeep[p.region], kRegionPoints[p.region]);
    *closest = p.q;
}

bool KxCollisionGjk::solveTetrahedron(Simplex& s, KxVector3* closest)
{
    bool outside[4];
    bool any = false;
    for (int f = 0; f < 4; ++f) {
        const KxVector3& a = s.w[kTetraFaces[f][0]];
        const KxVector3& b = s.w[kTetraFaces[f][1]];
        const KxVector3& c = s.w[kTetraFaces[f][2]];
        const KxVector3& o = s.w[kTetraFaces[f][3]];
        const KxVector3 n = (b - a).cross(c - a);
        // A zero product (flat face, origin on the plane) counts as outside.
        outside[f] = (o - a).dot(n) * (-a).dot(n) <= 0.0f;
        any = any || outside[f];
    }
    if (!any)
        return false;
    float best = FLT_MAX;
    int bestFace = -1;
    TrianglePoint bestPoint{};
    for (int f = 0; f < 4; ++f) {
        if (!outside[f])
            continue;
        const TrianglePoint p =
            closestOnTriangle(s.w[kTetraFaces[f][0]], s.w[kTetraFaces[f][1]], s.w[kTetraFaces[f][2]]);
        const float distSq = p.q.lengthSq();
        if (distSq < best) {
            best = distSq;
            bestFace = f;
            bestPoint = p;
        }
    }
    if (bestFace < 0)
        return false;
    keepSlots(s, kTetraKeep[bestFace][bestPoint.region], kRegionPoints[bestPoint.region]);
    *closest = bestPoint.q;
    return true;
}

void KxCollisionGjk::getWitnessPoints(const Simplex& s, KxVector3* pA, KxVector3* pB, KxVector3* deltaA,
                                      KxVector3* deltaB, const KxVector3& offsetA, const KxVector3& offsetB)
{
    float weight[4] = {};
    const uint32_t n = simplexWeights(s, weight);
    KxVector3 a, b;
    for (uint32_t i = 0; i < n; ++i) {
        a += (s.a[i] + offsetA) * weight[i];
        b += (s.b[i] + offsetB) * weight[i];
    }
    *pA = a;
    *pB = b;
    *deltaA = b - a;
    *deltaB = a - b;
}

void KxCollisionGjk::getClosestPoints(const Simplex& s, KxVector3* pA, KxVector3* pB, KxVector3* deltaA,
                                      KxVector3* deltaB, const KxVector3& offsetA, const KxVector3& offsetB)
{
    KxVector3 a[4], b[4];
    for (uint32_t i = 0; i < 4; ++i) {
        a[i] = s.a[i] + offsetA;
        b[i] = s.b[i] + offsetB;
    }
    KxVector3 onA, onB;
    switch (s.count) {
        case 1:
            onA = a[0];
            onB = b[0];
            break;
        case 2: {
            const bool pointA = (a[1] - a[0]).lengthSq() < FLT_EPSILON;
            const bool pointB = (b[1] - b[0]).lengthSq() < FLT_EPSILON;
            float sA = 0.0f, sB = 0.0f;
            onA = a[0];
            onB = b[0];
            if (pointA && !pointB) {
                KxCollision::distSqPointSegment({b[0], b[1]}, a[0], &sB);
                onB = b[0] + unit(b[1] - b[0]) * sB;
            } else if (pointB && !pointA) {
                KxCollision::distSqPointSegment({a[0], a[1]}, b[0], &sA);
                onA = a[0] + unit(a[1] - a[0]) * sA;
            } else if (!pointA && !pointB) {
                KxCollision::closestSegmentSegment({a[0], a[1]}, {b[0], b[1]}, &sA, &sB, 0.001f);
                onA = a[0] + unit(a[1] - a[0]) * sA;
                onB = b[0] + unit(b[1] - b[0]) * sB;
            }
            break;
        }
        case 3: {
            KxContactInfo ra, rb;
            closestTriangles({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, &ra, &rb);
            onA = ra.point;
            onB = rb.point;
            break;
        }
        case 4: {
            constexpr int8_t kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
            float best = FLT_MAX;
            for (const auto& fb : kFaces) {
                const KxTriangle triB{b[fb[0]], b[fb[1]], b[fb[2]]};
                for (const auto& fa : kFaces) {
                    KxContactInfo ra, rb;
                    closestTriangles({a[fa[0]], a[fa[1]], a[fa[2]]}, triB, &ra, &rb);
                    if (best > ra.depth) {
                        best = ra.depth;
                        onA = ra.point;
                        onB = rb.point;
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    *pA = onA;
    *pB = onB;
    *deltaA = onB - onA;
    *deltaB = -*deltaA;
}

KxVector3 KxCollisionGjk::supportOf(const KxCapsule& capsule, const KxVector3& e)
{
    const KxVector3& end = e.dot(capsule.p0) > e.dot(capsule.p1) ? capsule.p0 : capsule.p1;
    return end + e * capsule.r;
}

KxVector3 KxCollisionGjk::supportOf(const KxCylinder& cylinder, const KxVector3& e)
{
    const KxVector3 axis = (cylinder.p1 - cylinder.p0).getNormalized();
    const KxVector3& end = e.dot(cylinder.p0) > e.dot(cylinder.p1) ? cylinder.p0 : cylinder.p1;
    const KxVector3 across = (e - axis * e.dot(axis)).getNormalized();
    return end + across * cylinder.r;
}

KxVector3 KxCollisionGjk::supportOf(const KxSphere& sphere, const KxVector3& e)
{
    return sphere.getPos() + e * sphere.r;
}

KxVector3 KxCollisionGjk::supportOf(const KxAABB& box, const KxVector3& e)
{
    return {e.x > 0.0f ? box.maxpos.x : box.minpos.x, e.y > 0.0f ? box.maxpos.y : box.minpos.y,
            e.z > 0.0f ? box.maxpos.z : box.minpos.z};
}

KxVector3 KxCollisionGjk::supportOf(const KxOBB& box, const KxVector3& e)
{
    const bool zero = e.x == 0.0f && e.y == 0.0f && e.z == 0.0f;
    const KxVector3 local = box.coord.getInverse().transformVector(zero ? KxVector3{1.0f, 1.0f, 1.0f} : e);
    const KxVector3 corner{local.x > 0.0f ? box.extent.x : -box.extent.x, local.y > 0.0f ? box.extent.y : -box.extent.y,
                           local.z > 0.0f ? box.extent.z : -box.extent.z};
    return box.coord.transformPoint(corner);
}

KxVector3 KxCollisionGjk::supportOf(const KxTriangle& triangle, const KxVector3& e)
{
    const bool zero = e.x == 0.0f && e.y == 0.0f && e.z == 0.0f;
    const KxVector3 dir = zero ? KxVector3{1.0f, 1.0f, 1.0f} : e;
    const KxVector3* best = &triangle.p0;
    float bestDot = dir.dot(triangle.p0);
    if (dir.dot(triangle.p1) >= bestDot) {
        best = &triangle.p1;
        bestDot = dir.dot(triangle.p1);
    }
    if (dir.dot(triangle.p2) > bestDot)
        best = &triangle.p2;
    return *best;
}

KxVector3 KxCollisionGjk::supportOf(const KxQuadFace& quad, const KxVector3& e)
{
    KxVector3 p = quad.p0;
    if (e.dot(quad.axis1) > 0.0f)
        p += quad.axis1 * quad.len1;
    if (e.dot(quad.axis2) > 0.0f)
        p += quad.axis2 * quad.len2;
    return p;
}

KxVector3 KxCollisionGjk::supportOf(const KxRectXZ& rect, const KxVector3& e)
{
    return {e.x > 0.0f ? rect.corner[2].x : rect.corner[0].x, rect.height,
            e.z > 0.0f ? rect.corner[3].y : rect.corner[0].y};
}

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionGjk::distanceLoop(Pair& pair, KxVector3 v, KxVector3* closest)
{
    Simplex& s = mSimplex;
    s.reset();
    // Coincident centres give no direction (and no progress to measure):
    // start from a point on the boundary of the difference instead, along a
    // direction off the axes so that symmetric shapes do not leave the origin
    // on a face of every first tetrahedron of the penetration solver.
    if (v.lengthSq() < FLT_EPSILON)
        v = Support(pair, KxVector3{0.6f, 0.64f, 0.48f});
    KxVector3 w = Support(pair, (-v).getNormalized());
    for (uint32_t i = 0; i < mMaxIterations; ++i) {
        const float vv = v.lengthSq();
        if (vv - v.dot(w) <= 0.0001f * vv) {
            if (i == 0)
                addPoint(s, w, pair.supportA, pair.supportB);
            break;
        }
        if (!addPoint(s, w, pair.supportA, pair.supportB))
            break;
        if (!solveSimplex(s, &v))
            return false;
        if (v.lengthSq() < mHitDistanceSq)
            break;
        w = Support(pair, (-v).getNormalized());
    }
    *closest = v;
    return true;
}

bool KxCollisionGjk::contactCylinderCylinder(const KxCylinder& a, const KxCylinder& b, KxContactInfo* infoA,
                                             KxContactInfo* infoB)
{
    CylinderPair pair{&a, &b, {}, {}};
    const KxVector3 start = (a.p0 + a.p1) * 0.5f - (b.p0 + b.p1) * 0.5f;
    KxVector3 v;
    if (!distanceLoop<CylinderPair, &supportCylinderCylinder>(pair, start, &v))
        return false;
    if (v.lengthSq() < mHitDistanceSq) {
        if (!infoA && !infoB)
            return true;
        KxCollisionEpa epa(mEpaTolerance);
        KxContactInfo recordA, recordB;
        const bool hit = epa.solveCylinderCylinder(pair, mSimplex, &recordA, &recordB);
        if (infoA)
            *infoA = recordA;
        if (infoB)
            *infoB = recordB;
        return hit;
    }
    if (!infoA && !infoB)
        return false;
    KxVector3 pA, pB, deltaA, deltaB;
    getWitnessPoints(mSimplex, &pA, &pB, &deltaA, &deltaB, KxVector3::ZERO, KxVector3::ZERO);
    fillApart(pA, pB, infoA, infoB);
    return false;
}

template <class Box>
bool KxCollisionGjk::contactBoxTriangleOf(const Box& box, const KxVector3& centre, const KxTriangle& triangle,
                                          KxContactInfo* infoA, KxContactInfo* infoB)
{
    using Pair = ShapePair<Box, KxTriangle>;
    constexpr bool kOriented = std::is_same_v<Box, KxOBB>;
    constexpr KxVector3 (*support)(Pair&, const KxVector3&) = [] {
        if constexpr (kOriented)
            return &supportBoxTriangle;
        else
            return &supportAABBTriangle;
    }();
    Pair pair{&box, &triangle, {}, {}};
    // The oriented box aims its first search at the triangle's centre.
    KxVector3 reference;
    if constexpr (kOriented)
        reference = calcTriangleCircumcentre(triangle);
    else
        KxCollision::triangleReferencePoint(triangle, &reference);
    KxVector3 v;
    if (!distanceLoop<Pair, support>(pair, centre - reference, &v))
        return false;
    if (v.lengthSq() < mHitDistanceSq) {
        if (!infoA && !infoB)
            return true;
        KxCollisionEpa epa(mEpaTolerance);
        epa.useStorage(threadEpaStorage());
        KxContactInfo recordA, recordB;
        bool hit;
        if constexpr (kOriented)
            hit = penetrationBoxTriangle(epa, pair, mSimplex, &recordA, &recordB);
        else
            hit = epa.solveAABBTriangle(pair, mSimplex, &recordA, &recordB);
        if (infoA)
            *infoA = recordA;
        if (infoB)
            *infoB = recordB;
        return hit;
    }
    if (!infoA && !infoB)
        return false;
    KxVector3 pA, pB, deltaA, deltaB;
    getClosestPoints(mSimplex, &pA, &pB, &deltaA, &deltaB, KxVector3::ZERO, KxVector3::ZERO);
    fillApart(pA, pB, infoA, infoB);
    return false;
}

bool KxCollisionGjk::contactAABBTriangle(const KxAABB& box, const KxTriangle& triangle, KxContactInfo* infoA,
                                         KxContactInfo* infoB)
{
    return contactBoxTriangleOf(box, (box.minpos + box.maxpos) * 0.5f, triangle, infoA, infoB);
}

bool KxCollisionGjk::contactBoxTriangle(const KxOBB& box, const KxTriangle& triangle, KxContactInfo* infoA,
                                        KxContactInfo* infoB)
{
    return contactBoxTriangleOf(box, box.coord.transformPoint(KxVector3::ZERO), triangle, infoA, infoB);
}

bool KxCollisionGjk::sameSideAsOrigin(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& q)
{
    const KxVector3 n = (p1 - p0).cross(p2 - p0).getNormalized();
    return n.dot(q - p0) * n.dot(-p0) > 0.0f;
}

namespace KxCollision {

KxVector3* triangleReferencePoint(const KxTriangle& triangle, KxVector3* out)
{
    *out = (triangle.p0 + triangle.p1 + triangle.p2) * (1.0f / 3.0f);
    return out;
}

} // namespace KxCollision

KxVector3 KxCollisionGjk::supportCaller(CallerConvexPair& pair, const KxVector3& d)
{
    pair.supportA = pair.supportOfA(pair.shapeA, d);
    pair.supportB = pair.shapeB->getSupport(-d);
    return pair.supportA - pair.supportB + d * kMargin;
}

bool KxCollisionGjk::intersectSupport(CallerConvexPair& pair, const KxVector3& start)
{
    KxVector3 v;
    if (!distanceLoop<CallerConvexPair, &supportCaller>(pair, start, &v))
        return false;
    return v.lengthSq() < mHitDistanceSq;
}

// The distance loop over shape objects (gjk_convex.cpp).
template bool KxCollisionGjk::distanceLoop<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(ConvexPair&,
                                                                                                       KxVector3,
                                                                                                       KxVector3*);
