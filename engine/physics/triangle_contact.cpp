#include "engine/physics/triangle_contact.h"

#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/line_sweep.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

// Closer to the plane than this, a point is its own projection; a capsule
// axis shorter than this is a sphere.
constexpr float kPlaneTolerance = 0.001f;
// Below this distance the direction is the face normal.
constexpr float kDirectionless = 1e-6f;
// Beyond this |cos| between the contact direction and the face normal no
// edge flag is asked.
constexpr float kFlagFreeCosine = 0.9f;
// Segment-feature distances: an edge touches at this squared distance.
constexpr float kEdgeTouch = 0.001f;
constexpr float kFeatureTolerance = 0.001f;
constexpr float kEndTie = 0.001f;

struct Corners {
    KxVector3 a, b, c, n;
    uint32_t flags;

    explicit Corners(const Shape& triangle)
    {
        const Shape::Triangle t = Shape::getTriangle(triangle);
        a = t.mCorners[0].getVector3();
        b = t.mCorners[1].getVector3();
        c = t.mCorners[2].getVector3();
        n = t.mNormal.getVector3();
        flags = t.mAttribute;
    }

    uint32_t region(const KxVector3& p) const { return classifyTriangleRegion(p, a, b, c); }
    bool flagged(uint32_t region) const { return (flags & (1u << region)) != 0; }
    float height(const KxVector3& p) const { return n.dot(p - a); }
    KxPlane plane() const { return {n.x, n.y, n.z, -n.dot(a)}; }

    // The edge of an edge region; the vertex (twice) of a vertex region.
    KxLineSegment feature(uint32_t r) const
    {
        switch (r) {
            case REGION_EDGE_AB:
                return {a, b};
            case REGION_EDGE_AC:
                return {a, c};
            case REGION_EDGE_BC:
                return {b, c};
            case REGION_VERTEX_A:
                return {a, a};
            case REGION_VERTEX_B:
                return {b, b};
            default:
                return {c, c};
        }
    }
};

bool isEdge(uint32_t r)
{
    return r == REGION_EDGE_AB || r == REGION_EDGE_AC || r == REGION_EDGE_BC;
}

// The closest points of a segment and a feature of a region: the squared
// distance.
struct FeaturePoints {
    KxVector3 onSegment;
    KxVector3 onFeature;
    float distanceSq;
    float along;
};

FeaturePoints closestToFeature(const KxLineSegment& segment, const Corners& t, uint32_t r)
{
    const KxLineSegment f = t.feature(r);
    const KxVector3 u = normalizeRefined(segment.p1 - segment.p0);
    FeaturePoints out;
    if (isEdge(r)) {
        float s = 0.0f, along = 0.0f;
        out.distanceSq = KxCollision::closestSegmentSegment(segment, f, &s, &along, kFeatureTolerance);
        out.onSegment = segment.p0 + u * s;
        out.onFeature = f.p0 + normalizeRefined(f.p1 - f.p0) * along;
        out.along = s;
    } else {
        float s = 0.0f;
        out.distanceSq = KxCollision::distSqPointSegment(segment, f.p0, &s);
        out.onSegment = segment.p0 + u * s;
        out.onFeature = f.p0;
        out.along = s;
    }
    return out;
}

// The triangle's closest point to p with the direction toward p.
struct Closest {
    uint32_t region;
    KxVector3 point;
    KxVector3 dir;
    float distance;
};

Closest closestTo(const KxVector3& p, const Corners& t)
{
    Closest out;
    out.region = t.region(p);
    if (out.region == REGION_FACE) {
        const float h = t.height(p);
        out.point = std::fabs(h) > kPlaneTolerance ? p - t.n * h : p;
    } else {
        const KxLineSegment f = t.feature(out.region);
        KxVector3 offset;
        float position = 0.0f;
        KxCollision::closestPointSegment(f, p, &offset, &out.point, &position);
    }
    const KxVector3 off = p - out.point;
    out.distance = off.length();
    out.dir = out.distance < kDirectionless ? t.n : normalizeRefined(off);
    return out;
}

void setRows(ContactPoint* out, const KxVector3& row0, const KxVector3& row1, const KxVector3& normal, float distance)
{
    out->mRows[0] = {row0, distance};
    out->mRows[1] = {row1, 0.0f};
    out->mRows[2] = {normal, 0.0f};
}

bool sphereAgainst(const KxSphere& sphere, const Corners& t, ContactPoint* out)
{
    const KxVector3 centre(sphere.x, sphere.y, sphere.z);
    const Closest q = closestTo(centre, t);
    if (q.distance >= sphere.r + kPlaneTolerance)
        return false;
    const float c = t.n.dot(q.dir);
    const bool slanted = -kFlagFreeCosine < c && c < kFlagFreeCosine;
    if (q.region != REGION_FACE && slanted && !t.flagged(q.region))
        return false;
    if (q.region == REGION_FACE) {
        const KxVector3 normal = c < 0.0f ? t.n : q.dir;
        const float distance = c < 0.0f ? -(q.distance + sphere.r) : q.distance - sphere.r;
        setRows(out, q.point + normal * distance, q.point, normal, distance);
        return true;
    }
    const KxVector3 start = c >= 0.0f ? q.point - t.n * sphere.r : q.point + t.n * (2.0f * sphere.r);
    const KxVector3 toward = normalizeRefined(q.point - start);
    float travelled = 0.0f;
    if (!KxCollision::sweepLineSphere({start, toward}, sphere, &travelled, nullptr, nullptr))
        return false;
    const KxVector3 hit = start + toward * travelled;
    setRows(out, hit, q.point, q.dir, -(hit - q.point).length());
    return true;
}

// A coplanar segment: by its ends' regions.
bool coplanarSegment(const KxLineSegment& s, const Corners& t, ContactPoint* out)
{
    const uint32_t r0 = t.region(s.p0), r1 = t.region(s.p1);
    if (r0 == REGION_FACE || r1 == REGION_FACE) {
        const KxVector3& p = r0 == REGION_FACE ? s.p0 : s.p1;
        setRows(out, p, p, -t.n, 0.0f);
        return true;
    }
    if (r0 == r1) {
        const FeaturePoints f = closestToFeature(s, t, r0);
        setRows(out, f.onSegment, f.onFeature, normalizeRefined(f.onSegment - f.onFeature), std::sqrt(f.distanceSq));
        return true;
    }
    int touching = 0;
    KxVector3 first, farthest;
    float farthestAlong = -1.0f;
    constexpr uint32_t kEdges[] = {REGION_EDGE_AB, REGION_EDGE_BC, REGION_EDGE_AC};
    for (const uint32_t edge : kEdges) {
        const FeaturePoints f = closestToFeature(s, t, edge);
        if (f.distanceSq > kEdgeTouch)
            continue;
        if (touching++ == 0)
            first = f.onSegment;
        if (f.along > farthestAlong) {
            farthestAlong = f.along;
            farthest = f.onSegment;
        }
    }
    if (touching < 2)
        return false;
    const KxVector3& p = touching == 2 ? first : farthest;
    setRows(out, p, p, -t.n, 0.0f);
    return true;
}

// One end of a segment that does not cross the plane.
struct EndContact {
    bool has = false;
    KxVector3 point;
    KxVector3 normal;
    float distance = 0.0f;
};

EndContact endContact(const KxLineSegment& s, const KxVector3& end, uint32_t region, const Corners& t)
{
    EndContact out;
    if (region == REGION_FACE) {
        KxContactInfo info;
        KxCollision::contactPlanePoint(t.plane(), end, &info);
        out = {true, info.point, info.normal, info.depth};
    } else if (isEdge(region) && t.flagged(region)) {
        const FeaturePoints f = closestToFeature(s, t, region);
        out = {true, f.onFeature, normalizeRefined(f.onSegment - f.onFeature), std::sqrt(f.distanceSq)};
    }
    return out;
}

// The end contact chosen for a segment that stays on one side.
bool sideSegment(const KxLineSegment& s, const Corners& t, ContactPoint* out)
{
    const uint32_t r0 = t.region(s.p0), r1 = t.region(s.p1);
    const EndContact ends[2] = {endContact(s, s.p0, r0, t), endContact(s, s.p1, r1, t)};
    int chosen = -1;
    if (r0 == REGION_FACE && r1 == REGION_FACE) {
        chosen = ends[0].distance - ends[1].distance > kEndTie ? 1 : 0;
    } else {
        const float d0 = ends[0].has ? ends[0].distance : std::fabs(t.height(s.p0));
        const float d1 = ends[1].has ? ends[1].distance : std::fabs(t.height(s.p1));
        if (d0 < d1 - kEndTie)
            chosen = ends[0].has ? 0 : -1;
        else if (d1 < d0 - kEndTie)
            chosen = ends[1].has ? 1 : -1;
        else if (ends[0].has && ends[1].has)
            chosen = d1 < d0 ? 1 : 0;
        else
            chosen = ends[0].has ? 0 : (ends[1].has ? 1 : -1);
    }
    if (chosen < 0)
        return false;
    const EndContact& e = ends[chosen];
    setRows(out, e.point + e.normal * e.distance, e.point, e.normal, e.distance);
    return true;
}

} // namespace

uint32_t classifyTriangleRegion(const KxVector3& p, const KxVector3& a, const KxVector3& b, const KxVector3& c)
{
    return calcTriangleRegion3(a, b, c, p);
}

bool sphereTriangle(const Shape& sphere, const Shape& triangle, ContactPoint* out)
{
    return sphereAgainst(Shape::getSphere(sphere), Corners(triangle), out);
}

bool capsuleTriangle(const Shape& capsule, const Shape& triangle, ContactPoint* out)
{
    const Shape::Segment axis = Shape::getSegment(capsule);
    const KxVector3 p0 = axis.mP0.getVector3(), p1 = axis.mP1.getVector3();
    if ((p1 - p0).length() < kPlaneTolerance)
        return sphereAgainst({p0.x, p0.y, p0.z, axis.mRadius}, Corners(triangle), out);
    if (!segmentTriangle(p0, p1, triangle, out) || !(out->getDistance() < axis.mRadius - kPlaneTolerance))
        return false;
    const KxVector3 normal = out->mRows[2].getVector3();
    out->mRows[0] = {out->mRows[0].getVector3() - normal * axis.mRadius, out->getDistance() - axis.mRadius};
    return true;
}

bool segmentTriangle(const KxVector3& p0, const KxVector3& p1, const Shape& triangle, ContactPoint* out)
{
    const Corners t(triangle);
    const KxLineSegment s{p0, p1};
    const KxVector3 u = normalizeRefined(p1 - p0);
    if (std::fabs(t.n.dot(u)) < kPlaneTolerance && std::fabs(t.height(p0)) <= kPlaneTolerance)
        return coplanarSegment(s, t, out);
    float h0 = 0.0f, h1 = 0.0f;
    KxContactInfo cut;
    const bool met = KxCollision::contactPlaneSegment(t.plane(), s, &h0, &h1, &cut, nullptr, true);
    if (!met || h0 * h1 > 0.0f)
        return sideSegment(s, t, out);
    const KxVector3 x = cut.point;
    const uint32_t r = t.region(x);
    if (r == REGION_FACE) {
        setRows(out, x, x, t.n, 0.0f);
        return true;
    }
    const FeaturePoints f = closestToFeature(s, t, r);
    if (f.distanceSq >= kDirectionless)
        setRows(out, f.onSegment, f.onFeature, normalizeRefined(f.onSegment - f.onFeature), std::sqrt(f.distanceSq));
    else
        setRows(out, f.onSegment, f.onSegment, t.n, 0.0f);
    return true;
}

} // namespace nPhysics
