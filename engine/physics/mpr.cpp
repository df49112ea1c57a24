#include "engine/physics/mpr.h"

#include <utility>

#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

// A point of the Minkowski difference second - first with the two support
// points it came from (the second's without the shift).
struct Vertex {
    KxVector3 v;
    KxVector3 a;
    KxVector3 b;
};

// Below this squared length m1 and m0 count as collinear.
constexpr float kCollinear = 0.001f;
// A collinear pair touches only when deeper than this.
constexpr float kCollinearDepth = 0.001f;
// Shapes whose centres coincide are looked at from slightly apart: the
// interior point must not be the origin itself.
constexpr float kCentreNudge = 1e-4f;

KxVector3 unit(const KxVector3& v)
{
    return normalizeRefined(v);
}

// The difference of the two shapes, the second moved by shift.
struct Difference {
    const Shape& first;
    const Shape& second;
    KxVector3 shift;

    Vertex support(const KxVector3& d) const
    {
        Vertex out;
        out.a = Shape::getSupport(first, KxVector4(-d, 0.0f)).getVector3();
        out.b = Shape::getSupport(second, KxVector4(d, 0.0f)).getVector3();
        out.v = out.b + shift - out.a;
        return out;
    }

    Vertex centre() const
    {
        Vertex out;
        out.a = Shape::getCentre(first).getVector3();
        out.b = Shape::getCentre(second).getVector3();
        out.v = out.b + shift - out.a;
        if (out.v.lengthSq() < kCentreNudge * kCentreNudge)
            out.v.x += kCentreNudge;
        return out;
    }
};

enum class Outcome {
    // mPlane/mSupport bound the difference away from the origin.
    SEPARATED,
    // m1 and m0 on one line: decided by mCollinear.
    COLLINEAR,
    // A portal m1, m2, m3 with normal mNormal (toward the origin).
    PORTAL,
    // A refinement pass found the origin inside (overlap test only).
    INSIDE,
};

struct Portal {
    Vertex m0, m1, m2, m3;
    KxVector3 mNormal;
    // For SEPARATED: the support along mNormal, dot(mSupport, mNormal) <= 0.
    Vertex mSupport;
};

KxVector3 portalNormal(const Portal& p)
{
    return unit((p.m3.v - p.m1.v).cross(p.m2.v - p.m1.v));
}

// Discovery, then refinement until the advance drops below kMprAdvance (or
// the origin is seen inside when stopInside).
Outcome findPortal(const Difference& d, Portal& p, bool stopInside)
{
    p.m0 = d.centre();
    const KxVector3 u0 = unit(p.m0.v);
    p.mNormal = -u0;
    p.m1 = d.support(p.mNormal);
    if (p.m1.v.dot(p.m0.v) > 0.0f) {
        p.mSupport = p.m1;
        return Outcome::SEPARATED;
    }
    const KxVector3 side = p.m1.v.cross(u0);
    if (side.lengthSq() < kCollinear)
        return Outcome::COLLINEAR;
    p.mNormal = unit(side);
    p.m2 = d.support(p.mNormal);
    if (p.m2.v.dot(side) <= 0.0f) {
        p.mSupport = p.m2;
        return Outcome::SEPARATED;
    }
    for (int pass = 0; pass < kMprPasses; ++pass) {
        const KxVector3 n = unit((p.m2.v - p.m0.v).cross(p.m1.v - p.m0.v));
        p.m3 = d.support(n);
        if (p.m3.v.dot(n) <= 0.0f) {
            p.mNormal = n;
            p.mSupport = p.m3;
            return Outcome::SEPARATED;
        }
        if (n.dot(p.m0.v) > 0.0f) {
            std::swap(p.m1, p.m2);
            continue;
        }
        const KxVector3 k = p.m3.v.cross(p.m0.v);
        if (p.m2.v.dot(k) < 0.0f)
            p.m1 = p.m3;
        else if (p.m1.v.dot(k) > 0.0f)
            p.m2 = p.m3;
        else
            break;
    }
    for (int pass = 0; pass < kMprPasses; ++pass) {
        const KxVector3 n = portalNormal(p);
        if (stopInside && p.m1.v.dot(n) >= 0.0f)
            return Outcome::INSIDE;
        const Vertex m4 = d.support(n);
        if ((m4.v - p.m1.v).dot(n) < kMprAdvance)
            break;
        const KxVector3 k = m4.v.cross(p.m0.v);
        if (p.m2.v.dot(k) > 0.0f) {
            if (p.m1.v.dot(k) > 0.0f)
                p.m2 = m4;
            else
                p.m3 = m4;
        } else if (p.m3.v.dot(k) > 0.0f) {
            p.m1 = m4;
        } else {
            p.m2 = m4;
        }
    }
    p.mNormal = portalNormal(p);
    return Outcome::PORTAL;
}

// The portal's contact: the origin's projection on the portal weighted
// onto the stored support points of each shape.
ContactPoint portalContact(const Portal& p, const KxVector3& firstMotion, const KxVector3& secondMotion)
{
    const KxVector3& n = p.mNormal;
    const KxVector3 at = n * p.m1.v.dot(n);
    const float w1 = (p.m3.v - at).cross(p.m2.v - at).dot(n);
    const float w2 = (p.m1.v - at).cross(p.m3.v - at).dot(n);
    const float w3 = (p.m2.v - at).cross(p.m1.v - at).dot(n);
    const float sum = w1 + w2 + w3;
    const float r = refineReciprocal(reciprocal(sum), sum);
    const KxVector3 a = (p.m1.a * w1 + p.m2.a * w2 + p.m3.a * w3) * r + firstMotion;
    const KxVector3 b = (p.m1.b * w1 + p.m2.b * w2 + p.m3.b * w3) * r + secondMotion;
    ContactPoint out;
    out.mRows[0] = {a, 0.0f};
    out.mRows[1] = {b, 0.0f};
    out.mRows[2] = {n, 0.0f};
    return out;
}

// The contact of a collinear first pair: along the centres' line.
void collinearContact(const Difference& d, const Portal& p, const KxVector3& firstMotion, const KxVector3& secondMotion,
                      ContactPoint* out)
{
    const KxVector3 u0 = unit(p.m0.v);
    out->mRows[0] = {Shape::getSupport(d.first, KxVector4(u0, 0.0f)).getVector3() + firstMotion, p.m1.v.dot(u0)};
    out->mRows[1] = {Shape::getSupport(d.second, KxVector4(-u0, 0.0f)).getVector3() + secondMotion, 0.0f};
    out->mRows[2] = {-u0, 0.0f};
}

} // namespace

bool mprContact(const Shape& first, const Shape& second, ContactPoint* out)
{
    const Difference d{first, second, {}};
    Portal p;
    switch (findPortal(d, p, false)) {
        case Outcome::COLLINEAR:
            collinearContact(d, p, {}, {}, out);
            return out->getDistance() < -kCollinearDepth;
        case Outcome::PORTAL: {
            const float depth = p.m1.v.dot(p.mNormal);
            if (depth < 0.0f)
                return false;
            *out = portalContact(p, {}, {});
            out->mRows[0].w = -depth;
            return true;
        }
        default:
            return false;
    }
}

bool mprOverlap(const Shape& first, const Shape& second)
{
    Portal p;
    return findPortal({first, second, {}}, p, true) == Outcome::INSIDE;
}

bool collideSwept(const Shape& first, const KxVector3& firstMotion, const Shape& second, const KxVector3& secondMotion,
                  ContactPoint* out)
{
    const KxVector3 r = secondMotion - firstMotion;
    if (r.lengthSq() < 0.01f)
        return mprContact(first, second, out);
    float lambda = 0.0f;
    for (int iteration = 0; iteration < kMprPasses; ++iteration) {
        const Difference d{first, second, r * lambda};
        Portal p;
        const Outcome outcome = findPortal(d, p, false);
        if (outcome == Outcome::COLLINEAR) {
            // The advance stops exactly at touching, so a head-on sweep
            // ends here: touching is a hit.
            const float distance = p.m1.v.dot(unit(p.m0.v));
            collinearContact(d, p, firstMotion, secondMotion, out);
            out->mRows[0].w = (out->mRows[0].getVector3() - out->mRows[1].getVector3()).dot(out->mRows[2].getVector3());
            return distance <= 0.0f;
        }
        const Vertex& bound = outcome == Outcome::SEPARATED ? p.mSupport : p.m1;
        const float ahead = bound.v.dot(p.mNormal);
        if (outcome == Outcome::PORTAL && ahead >= 0.0f) {
            *out = portalContact(p, firstMotion, secondMotion);
            out->mRows[0].w = (out->mRows[0].getVector3() - out->mRows[1].getVector3()).dot(p.mNormal);
            return true;
        }
        const float closing = p.mNormal.dot(r);
        if (closing <= 0.0f)
            return false;
        lambda -= ahead * reciprocal(closing);
        if (lambda > 1.0f)
            return false;
    }
    return false;
}

} // namespace nPhysics
