#include "engine/math/collision/mpr.h"

#include <cfloat>
#include <cstdint>
#include <utility>

#include "engine/math/collision/triangle_triangle_closest.h"
#include "engine/math/matrix44.h"

KX_DTI_DEFINE(KxCollisionMpr, KxObject, 0, 0)

namespace {

// Support of the axis-aligned box in the direction −u, the moving shape's
// side of the difference B − A (a zero component takes the minimum).
KxVector3 supportAABBAgainst(const KxAABB& box, const KxVector3& u)
{
    return {u.x < 0.0f ? box.maxpos.x : box.minpos.x, u.y < 0.0f ? box.maxpos.y : box.minpos.y,
            u.z < 0.0f ? box.maxpos.z : box.minpos.z};
}

// The partners: an interior point and the support in a direction u (used
// as given, so a direction too short to normalise scales the radii down).
struct BoxPartner {
    const KxAABB& box;
    KxVector3 centre() const { return (box.minpos + box.maxpos) * 0.5f; }
    KxVector3 support(const KxVector3& u) const
    {
        return {u.x > 0.0f ? box.maxpos.x : box.minpos.x, u.y > 0.0f ? box.maxpos.y : box.minpos.y,
                u.z > 0.0f ? box.maxpos.z : box.minpos.z};
    }
};

struct CapsulePartner {
    const KxCapsule& capsule;
    KxVector3 centre() const { return capsule.p0 + (capsule.p1 - capsule.p0) * 0.5f; }
    KxVector3 support(const KxVector3& u) const
    {
        const KxVector3& end = capsule.p0.dot(u) <= capsule.p1.dot(u) ? capsule.p1 : capsule.p0;
        return end + u * capsule.r;
    }
};

struct SpherePartner {
    const KxSphere& sphere;
    KxVector3 centre() const { return sphere.getPos(); }
    KxVector3 support(const KxVector3& u) const { return sphere.getPos() + u * sphere.r; }
};

struct OBBPartner {
    const KxOBB& box;
    // The frame's inverse, once per cast (the identity for a singular frame).
    KxMatrix44 inverse = box.coord.getInverse();

    KxVector3 centre() const { return {box.coord.m[3][0], box.coord.m[3][1], box.coord.m[3][2]}; }
    KxVector3 support(const KxVector3& u) const
    {
        const KxVector3 e = u.lengthSq() == 0.0f ? KxVector3{1.0f, 1.0f, 1.0f} : u;
        const KxVector3 l = inverse.transformVector(e);
        const KxVector3 h{l.x > 0.0f ? box.extent.x : -box.extent.x, l.y > 0.0f ? box.extent.y : -box.extent.y,
                          l.z > 0.0f ? box.extent.z : -box.extent.z};
        return box.coord.transformPoint(h);
    }
};

// A point of the moving difference with the support points that made it.
struct Vertex {
    KxVector3 p;
    KxVector3 onA;
    KxVector3 onB;
};

template <class Partner>
class PortalCast {
public:
    PortalCast(float tolerance, uint32_t maxIterations, const KxAABB& a, const Partner& b, const KxVector3& moveA,
               const KxVector3& moveB)
        : mTolerance(tolerance), mMaxIterations(maxIterations), mA(a), mB(b), mMoveA(moveA), mMoveB(moveB)
    {}

    bool run(KxContactInfo* infoA, KxContactInfo* infoB);

private:
    // Support of B(t) − A(t), the difference at the current time.
    Vertex support(const KxVector3& u) const
    {
        const KxVector3 onA = supportAABBAgainst(mA, u);
        const KxVector3 onB = mB.support(u);
        return {onB - onA - mOffset, onA, onB};
    }

    void setTime(float t)
    {
        mTime = t;
        mOffset = mRelative * -t;
        mRemaining = mRelative + mOffset;
        mInterior = mCentres - mOffset;
        mDir = (-mInterior).getNormalized();
    }

    void findPortal();
    void refinePortal();
    // A hit at the current time read from the support pair of the first point,
    // with the direction that found it as normal.
    bool reportPoint(KxContactInfo* infoA, KxContactInfo* infoB) const;
    // A hit at the current time from the closest points of the support
    // triangles behind the portal.
    bool reportPortal(KxContactInfo* infoA, KxContactInfo* infoB) const;

    const float mTolerance;
    const uint32_t mMaxIterations;
    const KxAABB& mA;
    const Partner& mB;
    const KxVector3 mMoveA;
    const KxVector3 mMoveB;
    // B's motion seen from A, and the centre offset at time 0.
    KxVector3 mRelative = mMoveB - mMoveA;
    KxVector3 mCentres = mB.centre() - (mA.minpos + mA.maxpos) * 0.5f;

    float mTime = 0.0f;
    KxVector3 mOffset;    // −relative·t: the shift of the difference at time t
    KxVector3 mRemaining; // relative·(1 − t)
    KxVector3 mInterior;  // interior point of the difference at time t
    KxVector3 mDir;       // from the interior point towards the origin

    Vertex mP1, mP2, mP3;
    KxVector3 mP1Dir;  // the direction whose support gave mP1
    KxVector3 mNormal; // outward portal normal
    bool mHasPortal = false;
};

template <class Partner>
void PortalCast<Partner>::findPortal()
{
    // mP3 stays defined even if the limit ends discovery before a third point.
    mP3 = mP2;
    for (uint32_t i = 0; i < mMaxIterations; ++i) {
        const KxVector3 m = (mP2.p - mInterior).cross(mP1.p - mInterior).getNormalized();
        if (m.dot(mInterior) > 0.0f) {
            std::swap(mP1, mP2);
            continue;
        }
        mP3 = support(m);
        const KxVector3 c3 = mP3.p.cross(mInterior);
        if (c3.dot(mP2.p) < 0.0f) {
            mP1 = mP3;
        } else if (c3.dot(mP1.p) > 0.0f) {
            mP2 = mP3;
        } else {
            return;
        }
    }
}

template <class Partner>
void PortalCast<Partner>::refinePortal()
{
    for (uint32_t i = 0; i < mMaxIterations; ++i) {
        mNormal = (mP3.p - mP1.p).cross(mP2.p - mP1.p).getNormalized();
        const Vertex p4 = support(mNormal);
        if (mTolerance > mNormal.dot(p4.p - mP1.p))
            return;
        const KxVector3 c4 = mDir.cross(p4.p);
        if (c4.dot(mP1.p) < 0.0f) {
            (c4.dot(mP2.p) < 0.0f ? mP1 : mP3) = p4;
        } else {
            (c4.dot(mP3.p) < 0.0f ? mP2 : mP1) = p4;
        }
    }
}

template <class Partner>
bool PortalCast<Partner>::run(KxContactInfo* infoA, KxContactInfo* infoB)
{
    // No pass at all leaves no support point to report from.
    if (mMaxIterations == 0)
        return false;
    setTime(0.0f);
    for (uint32_t pass = 0;;) {
        mP1Dir = mDir;
        mP1 = support(mP1Dir);
        const KxVector3 c = mP1.p.cross(mInterior);
        if (mTolerance > c.lengthSq()) {
            // The support point lies on the line through the interior point and
            // the origin: step the time straight to where it reaches the origin.
            const float approach = mDir.dot(mRelative);
            if (approach <= 0.0f)
                return false;
            const float next = mTime - mP1.p.dot(mDir) / approach;
            if (next > 1.0f)
                return false;
            const float step = next - mTime;
            setTime(next);
            if (step < FLT_EPSILON) {
                return mHasPortal ? reportPortal(infoA, infoB) : reportPoint(infoA, infoB);
            }
            mP1.p = mP1.onB - mP1.onA - mOffset;
            if (mTolerance > mP1.p.lengthSq())
                return reportPoint(infoA, infoB);
        } else {
            mP2 = support(c.getNormalized());
            findPortal();
            refinePortal();
            mHasPortal = true;
            const float d = mNormal.dot(mP1.p);
            // The origin lies behind the portal: the shapes touch now.
            if (d >= 0.0f)
                return reportPortal(infoA, infoB);
            // Even at the end of the motion the portal plane stays short of the origin.
            if ((mP1.p + mRemaining).dot(mNormal) < 0.0f)
                return false;
            const float closing = mNormal.dot(mRelative);
            if (!(closing > 0.0f))
                return false;
            const float next = mTime - d / closing;
            if (next > 1.0f)
                return false;
            const float step = next - mTime;
            setTime(next);
            if (step < FLT_EPSILON)
                return reportPortal(infoA, infoB);
        }
        if (++pass == mMaxIterations) {
            return mHasPortal ? reportPortal(infoA, infoB) : reportPoint(infoA, infoB);
        }
    }
}

// Reported times are clamped at 0: shapes that already overlap at the start
// touch at time 0, never before the motion began.
template <class Partner>
bool PortalCast<Partner>::reportPoint(KxContactInfo* infoA, KxContactInfo* infoB) const
{
    const float t = mTime > 0.0f ? mTime : 0.0f;
    if (infoA)
        infoA->set(mP1.onA + mMoveA * t, -mP1Dir, 0.0f, t, true);
    if (infoB)
        infoB->set(mP1.onB + mMoveB * t, mP1Dir, 0.0f, t, true);
    return true;
}

template <class Partner>
bool PortalCast<Partner>::reportPortal(KxContactInfo* infoA, KxContactInfo* infoB) const
{
    const float t = mTime > 0.0f ? mTime : 0.0f;
    if (infoA || infoB) {
        const KxVector3 shiftA = mMoveA * t, shiftB = mMoveB * t;
        const KxTriangle onA{mP1.onA + shiftA, mP2.onA + shiftA, mP3.onA + shiftA};
        const KxTriangle onB{mP1.onB + shiftB, mP2.onB + shiftB, mP3.onB + shiftB};
        KxContactInfo closestA, closestB;
        KxCollision::closestTriangleTriangle(onA, onB, &closestA, &closestB);
        if (infoA)
            infoA->set(closestA.point, -mNormal, 0.0f, t, true);
        if (infoB)
            infoB->set(closestB.point, mNormal, 0.0f, t, true);
    }
    return true;
}

template <class Partner>
bool runCast(float tolerance, uint32_t maxIterations, const KxAABB& a, const Partner& b, const KxVector3& moveA,
             const KxVector3& moveB, KxContactInfo* infoA, KxContactInfo* infoB)
{
    PortalCast<Partner> cast(tolerance, maxIterations, a, b, moveA, moveB);
    return cast.run(infoA, infoB);
}

} // namespace

bool KxCollisionMpr::castAABBAABB(const KxAABB& a, const KxAABB& b, const KxVector3& moveA, const KxVector3& moveB,
                                  KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return runCast(mTolerance, mMaxIterations, a, BoxPartner{b}, moveA, moveB, infoA, infoB);
}

bool KxCollisionMpr::castAABBCapsule(const KxAABB& a, const KxCapsule& b, const KxVector3& moveA,
                                     const KxVector3& moveB, KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return runCast(mTolerance, mMaxIterations, a, CapsulePartner{b}, moveA, moveB, infoA, infoB);
}

bool KxCollisionMpr::castAABBOBB(const KxAABB& a, const KxOBB& b, const KxVector3& moveA, const KxVector3& moveB,
                                 KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return runCast(mTolerance, mMaxIterations, a, OBBPartner{b}, moveA, moveB, infoA, infoB);
}

bool KxCollisionMpr::castAABBSphere(const KxAABB& a, const KxSphere& b, const KxVector3& moveA, const KxVector3& moveB,
                                    KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return runCast(mTolerance, mMaxIterations, a, SpherePartner{b}, moveA, moveB, infoA, infoB);
}
