#include "engine/math/collision/obb_obb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_space.h"

namespace KxCollision {

namespace {

// Squared cross-product length at or below which an edge axis is no candidate.
constexpr float kEdgeAxisMinSq = 1.0e-6f;
// An edge axis must beat the best face axis by this factor to replace it.
constexpr float kFaceBias = 1.05f;
// Depth down to which a clipped incident corner still counts as the contact.
constexpr float kClipDepthMin = -0.001f;
// A quadrilateral clipped by five planes keeps at most nine corners.
constexpr uint32_t kClipCapacity = 9;

// The two axis indices other than k, in order.
constexpr int kOtherAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

struct BoxPairFrame {
    KxMatrix44 invA;
    KxMatrix44 invB;
    // Row i: A's axis i in B's frame, normalised.
    float r[3][3];
    // The centre offset B − A in A's and in B's frame.
    KxVector3 tA;
    KxVector3 tB;
};

KxVector3 getAxis(const KxOBB& box, int k)
{
    return box.coord.getRow(k).getVector3();
}
KxVector3 getCentre(const KxOBB& box)
{
    return box.coord.getRow(3).getVector3();
}

BoxPairFrame makeFrame(const KxOBB& a, const KxOBB& b)
{
    BoxPairFrame f;
    f.invA = a.coord.getInverse();
    f.invB = b.coord.getInverse();
    // Rows 0-2 of a.coord × invB, without the fourth column they drop.
    for (int i = 0; i < 3; ++i) {
        const float* ai = a.coord.m[i];
        float product[3];
        for (int j = 0; j < 3; ++j) {
            product[j] =
                ai[0] * f.invB.m[0][j] + ai[1] * f.invB.m[1][j] + ai[2] * f.invB.m[2][j] + ai[3] * f.invB.m[3][j];
        }
        const KxVector3 row = KxVector3{product[0], product[1], product[2]}.getNormalized();
        f.r[i][0] = row.x;
        f.r[i][1] = row.y;
        f.r[i][2] = row.z;
    }
    const KxVector3 d = getCentre(b) - getCentre(a);
    f.tA = f.invA.transformVector(d);
    f.tB = f.invB.transformVector(d);
    return f;
}

// Runs the fifteen axes. With stopAtGap it returns false at the first group
// of axes that separates; otherwise it notes the separation and goes on. With
// choose it also picks the contact axis into *axis.
bool searchAxes(const KxOBB& a, const KxOBB& b, const BoxPairFrame& f, bool stopAtGap, bool choose, OBBAxis* axis)
{
    const KxVector3& eA = a.extent;
    const KxVector3& eB = b.extent;
    float absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            absR[i][j] = std::fabs(f.r[i][j]);
    }
    bool hit = true;

    float s[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = std::fabs(f.tA[i]) - (eA[i] + eB[0] * absR[i][0] + eB[1] * absR[i][1] + eB[2] * absR[i][2]);
    }
    const int iA = pickLargestAxis(s[0], s[1], s[2]);
    if (s[iA] > 0.0f) {
        if (stopAtGap)
            return false;
        hit = false;
    }
    float best = s[iA];
    uint32_t code = iA + 1;
    KxVector3 normal = getAxis(a, iA);
    float projection = f.tA[iA];

    for (int j = 0; j < 3; ++j) {
        s[j] = std::fabs(f.tB[j]) - (eB[j] + eA[0] * absR[0][j] + eA[1] * absR[1][j] + eA[2] * absR[2][j]);
    }
    const int jB = pickLargestAxis(s[0], s[1], s[2]);
    if (s[jB] > 0.0f) {
        if (stopAtGap)
            return false;
        hit = false;
    }
    if (s[jB] > best) {
        best = s[jB];
        code = jB + 4;
        normal = getAxis(b, jB);
        projection = f.tB[jB];
    }

    // Edge axes, unnormalised: only the sign of each separation matters here.
    KxVector3 edge[3][3];
    float edgeGap[3][3];
    float edgeProjection[3][3];
    for (int i = 0; i < 3; ++i) {
        const int i1 = kOtherAxes[i][0], i2 = kOtherAxes[i][1];
        bool apart = false;
        for (int j = 0; j < 3; ++j) {
            const int j1 = kOtherAxes[j][0], j2 = kOtherAxes[j][1];
            const KxVector3 bj{f.r[0][j], f.r[1][j], f.r[2][j]};
            const KxVector3 c = KxVector3::AXES[i].cross(bj);
            const float projection = f.tA.dot(c);
            const float reachA = eA[i1] * absR[i2][j] + eA[i2] * absR[i1][j];
            const float reachB = eB[j1] * absR[i][j2] + eB[j2] * absR[i][j1];
            const float gap = std::fabs(projection) - (reachA + reachB);
            apart = apart || gap > 0.0f;
            if (choose) {
                edge[i][j] = c;
                edgeProjection[i][j] = projection;
                edgeGap[i][j] = gap;
            }
        }
        if (apart) {
            if (stopAtGap)
                return false;
            hit = false;
        }
    }
    if (!choose)
        return hit;

    // The best normalised edge axis; an exact tie with it withdraws the
    // candidate until a later axis does better.
    bool candidate = false;
    float bestEdge = -FLT_MAX;
    int edgeI = 0, edgeJ = 0;
    float edgeScale = 0.0f;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float lengthSq = edge[i][j].lengthSq();
            if (lengthSq <= kEdgeAxisMinSq)
                continue;
            const float scale = 1.0f / std::sqrt(lengthSq);
            const float gap = edgeGap[i][j] * scale;
            if (bestEdge > gap)
                continue;
            if (gap == bestEdge) {
                candidate = false;
                continue;
            }
            bestEdge = gap;
            edgeI = i;
            edgeJ = j;
            edgeScale = scale;
            candidate = true;
        }
    }
    if (candidate && bestEdge * kFaceBias > best) {
        code = 7 + 3 * edgeI + edgeJ;
        best = bestEdge;
        projection = edgeProjection[edgeI][edgeJ];
        normal = a.coord.transformVector(edge[edgeI][edgeJ] * edgeScale);
    }
    if (projection < 0.0f)
        normal = -normal;
    axis->code = code;
    axis->normal = normal;
    axis->separation = best;
    return hit;
}

struct ContactPair {
    KxVector3 pointA;
    KxVector3 pointB;
    KxVector3 normalA;
    KxVector3 normalB;
    float distance;
};

// Edge axis: the closest points of the two edges that meet along it.
ContactPair contactEdges(const KxOBB& a, const KxOBB& b, bool hit, const OBBAxis& axis)
{
    const int i = (axis.code - 7) / 3;
    const int j = (axis.code - 7) % 3;
    const KxVector3& n = axis.normal;
    // A's corner furthest along n and B's furthest against it; the signs give
    // the way back along each axis.
    KxVector3 p = getCentre(a);
    float signA[3];
    for (int k = 0; k < 3; ++k) {
        const KxVector3 ak = getAxis(a, k) * a.extent[k];
        const bool back = getAxis(a, k).dot(n) <= 0.0f;
        p = back ? p - ak : p + ak;
        signA[k] = back ? 1.0f : -1.0f;
    }
    KxVector3 q = getCentre(b);
    float signB[3];
    for (int k = 0; k < 3; ++k) {
        const KxVector3 bk = getAxis(b, k) * b.extent[k];
        const bool forth = getAxis(b, k).dot(n) <= 0.0f;
        q = forth ? q + bk : q - bk;
        signB[k] = forth ? -1.0f : 1.0f;
    }
    const KxVector3 dA = getAxis(a, i) * signA[i];
    const KxVector3 dB = getAxis(b, j) * signB[j];
    const KxLineSegment edgeA{p, p + dA * (2.0f * a.extent[i])};
    const KxLineSegment edgeB{q, q + dB * (2.0f * b.extent[j])};

    if (hit) {
        float uA = 0.0f, uB = 0.0f;
        closestSegmentSegment(edgeA, edgeB, &uA, &uB, kParallelTolerance);
        return {p + dA * uA, q + dB * uB, n, -n, axis.separation};
    }
    KxContactInfo onB;
    KxContactInfo onA;
    onB.reset();
    onA.reset();
    float u1 = 0.0f, u2 = 0.0f;
    contactOBBSegment(b, edgeA, &onB, &u1);
    contactOBBSegment(a, edgeB, &onA, &u2);
    if (onB.depth <= onA.depth) {
        return {p + dA * u1, onB.point, -onB.normal, onB.normal, onB.depth};
    }
    return {onA.point, q + dB * u2, onA.normal, -onA.normal, onA.depth};
}

// Face axis: the incident face of the other box clipped to the reference face
// when the boxes overlap, else the incident corner nearest the reference box.
ContactPair contactFaces(const KxOBB& a, const KxOBB& b, const BoxPairFrame& f, bool hit, const OBBAxis& axis)
{
    const bool referenceIsA = axis.code <= 3;
    const KxOBB& reference = referenceIsA ? a : b;
    const KxOBB& incident = referenceIsA ? b : a;
    const KxMatrix44& incidentInverse = referenceIsA ? f.invB : f.invA;
    const int k = static_cast<int>(referenceIsA ? axis.code - 1 : axis.code - 4);
    const KxVector3 m = referenceIsA ? axis.normal : -axis.normal;

    const KxVector3 mLocal = incidentInverse.transformVector(m);
    const int face = pickLargestAxis(std::fabs(mLocal.x), std::fabs(mLocal.y), std::fabs(mLocal.z));
    const KxVector3 h = getCentre(incident) - getCentre(reference);
    const KxVector3 toFace = getAxis(incident, face) * incident.extent[face];
    const KxVector3 fc = mLocal[face] >= 0.0f ? h - toFace : h + toFace;
    const int o1 = kOtherAxes[face][0], o2 = kOtherAxes[face][1];
    const KxVector3 u1 = getAxis(incident, o1) * incident.extent[o1];
    const KxVector3 u2 = getAxis(incident, o2) * incident.extent[o2];
    const KxVector3 quad[4] = {fc + u1 + u2, fc - u1 + u2, fc - u1 - u2, fc + u1 - u2};

    const KxVector3 referenceCentre = getCentre(reference);
    auto assign = [&](const KxVector3& onReference, const KxVector3& onIncident) {
        return referenceIsA ? std::pair{onReference, onIncident} : std::pair{onIncident, onReference};
    };

    if (hit) {
        const int r1 = kOtherAxes[k][0], r2 = kOtherAxes[k][1];
        const KxVector3 x1 = getAxis(reference, r1);
        const KxVector3 x2 = getAxis(reference, r2);
        const float e1 = reference.extent[r1], e2 = reference.extent[r2];
        const KxPlane planes[5] = {{-x1.x, -x1.y, -x1.z, e1},
                                   {x1.x, x1.y, x1.z, e1},
                                   {-x2.x, -x2.y, -x2.z, e2},
                                   {x2.x, x2.y, x2.z, e2},
                                   {-m.x, -m.y, -m.z, reference.extent[k]}};
        KxVector3 buffers[2][kClipCapacity];
        float depths[kClipCapacity];
        std::span<const KxVector3> polygon{quad};
        uint32_t count = 0;
        for (int pass = 0; pass < 5; ++pass) {
            std::span<KxVector3> output{buffers[pass & 1]};
            if (!clipPolygonByPlane(planes[pass], polygon, output, depths, &count))
                break;
            polygon = output.first(count);
        }
        if (count > 0) {
            uint32_t deepest = 0;
            float depth = -FLT_MAX;
            for (uint32_t c = 0; c < count; ++c) {
                if (depths[c] > depth) {
                    depth = depths[c];
                    deepest = c;
                }
            }
            if (depth > kClipDepthMin) {
                const KxVector3 p = referenceCentre + polygon[deepest];
                const auto [pointA, pointB] = assign(p + m * depth, p);
                return {pointA, pointB, axis.normal, -axis.normal, -depth};
            }
        }
    }

    // The point-box query of closestPointOBB, with the inverse already at hand.
    const KxMatrix44& referenceInverse = referenceIsA ? f.invA : f.invB;
    const KxAABB referenceLocal = getOBBLocalBox(reference);
    float bestSq = FLT_MAX;
    KxVector3 corner;
    KxVector3 nearestLocal;
    for (const KxVector3& w : quad) {
        KxVector3 onReference;
        const KxVector3 world = referenceCentre + w;
        const float distSq = closestPointAABB(referenceLocal, referenceInverse.transformPoint(world), &onReference);
        if (distSq <= bestSq) {
            bestSq = distSq;
            corner = world;
            nearestLocal = onReference;
        }
    }
    const KxVector3 nearest = reference.coord.transformPoint(nearestLocal);
    const auto [pointA, pointB] = assign(nearest, corner);
    const KxVector3 g = pointB - pointA;
    const KxVector3 normal = g.getNormalized();
    return {pointA, pointB, normal, -normal, g.length()};
}

} // namespace

bool chooseOBBOBBAxis(const KxOBB& a, const KxOBB& b, OBBAxis* axis)
{
    return searchAxes(a, b, makeFrame(a, b), false, true, axis);
}

bool collideOBBOBB(const KxOBB& a, const KxOBB& b, KxContactInfo* infoA, KxContactInfo* infoB, bool overlapOnly,
                   bool contact)
{
    if (infoA)
        infoA->hit = false;
    if (infoB)
        infoB->hit = false;
    const BoxPairFrame f = makeFrame(a, b);
    OBBAxis axis;
    const bool hit = searchAxes(a, b, f, overlapOnly || !contact, contact, &axis);
    if (!contact || (overlapOnly && !hit))
        return hit;

    const ContactPair pair = axis.code >= 7 ? contactEdges(a, b, hit, axis) : contactFaces(a, b, f, hit, axis);
    if (infoA)
        infoA->set(pair.pointA, pair.normalA, pair.distance, 0.0f, hit);
    if (infoB)
        infoB->set(pair.pointB, pair.normalB, pair.distance, 0.0f, hit);
    return hit;
}

bool clipPolygonByPlane(const KxPlane& plane, std::span<const KxVector3> input, std::span<KxVector3> output,
                        std::span<float> distances, uint32_t* outputCount)
{
    *outputCount = 0;
    if (input.empty())
        return false;
    const size_t capacity = std::min(output.size(), distances.size());
    size_t count = 0;
    bool overflow = false;
    auto emit = [&](const KxVector3& p, float distance) {
        if (count == capacity) {
            overflow = true;
            return;
        }
        output[count] = p;
        distances[count] = distance;
        ++count;
    };
    KxVector3 prev = input.back();
    float dp = plane.calcDistance(prev);
    for (const KxVector3& cur : input) {
        const float dc = plane.calcDistance(cur);
        if (dp >= 0.0f) {
            emit(prev, dp);
            if (dp != 0.0f && dc < 0.0f)
                emit(prev + (cur - prev) * (dp / (dp - dc)), 0.0f);
        } else if (dc > 0.0f) {
            emit(prev + (cur - prev) * (dp / (dp - dc)), 0.0f);
        }
        prev = cur;
        dp = dc;
    }
    if (overflow)
        return false;
    *outputCount = static_cast<uint32_t>(count);
    return count > 0;
}

bool contactOBBOBB(const KxOBB& a, const KxOBB& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    KxContactInfo scratchA;
    KxContactInfo scratchB;
    scratchA.reset();
    scratchB.reset();
    const bool hit = collideOBBOBB(a, b, &scratchA, &scratchB, false, true);
    if (infoA)
        infoA->copyFrom(scratchA);
    if (infoB)
        infoB->copyFrom(scratchB);
    return hit;
}

bool contactAABBOBB(const KxAABB& box, const KxOBB& obb, KxContactInfo* boxInfo, KxContactInfo* obbInfo)
{
    return contactOBBOBB(makeOBBFromAABB(box), obb, boxInfo, obbInfo);
}

} // namespace KxCollision
