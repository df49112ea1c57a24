// The GJK ray casts of KxCollisionGjk: first contact of a moving capsule or
// box with a resting partner.
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "engine/math/collision/gjk.h"

template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
bool KxCollisionGjk::rayCastLoop(Pair& pair, const KxVector3& r, Simplex& s, KxContactInfo* infoA,
                                 KxContactInfo* infoB) const
{
    s.reset();
    float lambda = 0.0f;
    KxVector3 x;
    KxVector3 n;
    // The ray is used as given, however short: a motion shorter than the hit
    // tolerance still moves along its own direction. Only a zero motion has
    // none, and starts the search along +X.
    const float rayLengthSq = r.lengthSq();
    KxVector3 d = rayLengthSq >= FLT_EPSILON ? r * (1.0f / std::sqrt(rayLengthSq)) : KxVector3::AXES[0];
    KxVector3 p = Support(pair, d);
    KxVector3 v = x - p;
    float distSq = v.lengthSq();
    if (distSq > mHitDistanceSq && mMaxIterations > 0) {
        d = v * (1.0f / std::sqrt(distSq));
        p = Support(pair, d);
        KxVector3 w = x - p;
        float vw = v.dot(w);
        float vr = v.dot(r);
        for (uint32_t i = 0;;) {
            if (vw > 0.0f) {
                // The ray point lies outside: advance it to the supporting plane.
                if (vr >= 0.0f)
                    return false;
                lambda -= vw / vr;
                s.reset();
                x = r * lambda;
                w = x - p;
                n = v;
                if (lambda > 1.0f)
                    return false;
            }
            if (!addPoint(s, w, pair.supportA, pair.supportB))
                break;
            if (!solveSimplex(s, &v))
                return false;
            distSq = v.lengthSq();
            if (distSq <= mHitDistanceSq)
                break;
            p = Support(pair, v.getNormalized());
            w = x - p;
            ++i;
            vw = v.dot(w);
            vr = v.dot(r);
            // Running out of passes counts as contact at the λ reached.
            if (i >= mMaxIterations)
                break;
        }
    }
    n.normalize();
    if (infoA)
        infoA->set(KxVector3::ZERO, n, 0.0f, lambda, true);
    if (infoB)
        infoB->set(KxVector3::ZERO, -n, 0.0f, lambda, true);
    return true;
}

bool KxCollisionGjk::rayCastLoopAABBTriangle(AABBTrianglePair& pair, const KxVector3& r, Simplex& simplex,
                                             KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<AABBTrianglePair, &supportAABBTriangle>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastBoxTriangle(BoxTrianglePair& pair, const KxVector3& r, Simplex& simplex,
                                        KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<BoxTrianglePair, &supportBoxTriangle>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleCapsule(CapsuleCapsulePair& pair, const KxVector3& r, Simplex& simplex,
                                               KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleCapsulePair, &supportCapsuleCapsule>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleAABB(CapsuleAABBPair& pair, const KxVector3& r, Simplex& simplex,
                                            KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleAABBPair, &supportCapsuleAABB>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleOBB(CapsuleOBBPair& pair, const KxVector3& r, Simplex& simplex,
                                           KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleOBBPair, &supportCapsuleOBB>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleSphere(CapsuleSpherePair& pair, const KxVector3& r, Simplex& simplex,
                                              KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleSpherePair, &supportCapsuleSphere>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleTriangle(CapsuleTrianglePair& pair, const KxVector3& r, Simplex& simplex,
                                                KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleTrianglePair, &supportCapsuleTriangle>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleRectangle(CapsuleRectanglePair& pair, const KxVector3& r, Simplex& simplex,
                                                 KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleRectanglePair, &supportCapsuleRectangle>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastLoopCapsuleRectangleXZ(CapsuleRectXZPair& pair, const KxVector3& r, Simplex& simplex,
                                                   KxContactInfo* infoA, KxContactInfo* infoB) const
{
    return rayCastLoop<CapsuleRectXZPair, &supportCapsuleRectXZ>(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleCapsule(CapsuleCapsulePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                           KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleCapsule(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleAABB(CapsuleAABBPair& pair, const KxVector3& r, KxContactInfo* infoA,
                                        KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleAABB(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleOBB(CapsuleOBBPair& pair, const KxVector3& r, KxContactInfo* infoA,
                                       KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleOBB(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleSphere(CapsuleSpherePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                          KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleSphere(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleTriangle(CapsuleTrianglePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                            KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleTriangle(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleRectangle(CapsuleRectanglePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                             KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleRectangle(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::rayCastCapsuleRectangleXZ(CapsuleRectXZPair& pair, const KxVector3& r, KxContactInfo* infoA,
                                               KxContactInfo* infoB) const
{
    Simplex simplex(mSimplexTolerance);
    return rayCastLoopCapsuleRectangleXZ(pair, r, simplex, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleCapsulePair pair{&capsule, &other, {}, {}};
    return rayCastCapsuleCapsule(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxAABB& box, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleAABBPair pair{&capsule, &box, {}, {}};
    return rayCastCapsuleAABB(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxOBB& box, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleOBBPair pair{&capsule, &box, {}, {}};
    return rayCastCapsuleOBB(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleSpherePair pair{&capsule, &sphere, {}, {}};
    return rayCastCapsuleSphere(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& r,
                           KxContactInfo* infoA, KxContactInfo* infoB) const
{
    CapsuleTrianglePair pair{&capsule, &triangle, {}, {}};
    return rayCastCapsuleTriangle(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxQuadFace& quad, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleRectanglePair pair{&capsule, &quad, {}, {}};
    return rayCastCapsuleRectangle(pair, r, infoA, infoB);
}

bool KxCollisionGjk::sweep(const KxCapsule& capsule, const KxRectXZ& rect, const KxVector3& r, KxContactInfo* infoA,
                           KxContactInfo* infoB) const
{
    CapsuleRectXZPair pair{&capsule, &rect, {}, {}};
    return rayCastCapsuleRectangleXZ(pair, r, infoA, infoB);
}

template <class Box>
bool KxCollisionGjk::castBoxTriangleOf(const Box& box, const KxTriangle& triangle, const KxVector3& d,
                                       KxContactInfo* infoA, KxContactInfo* infoB, bool penetration)
{
    constexpr bool kOriented = std::is_same_v<Box, KxOBB>;
    ShapePair<Box, KxTriangle> pair{&box, &triangle, {}, {}};
    Simplex simplex(mSimplexTolerance);
    KxContactInfo castA, castB;
    bool hit;
    if constexpr (kOriented)
        hit = rayCastBoxTriangle(pair, -d, simplex, &castA, &castB);
    else
        hit = rayCastLoopAABBTriangle(pair, -d, simplex, &castA, &castB);
    if (!hit) {
        if (infoA)
            infoA->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, 1.0f, false);
        if (infoB)
            infoB->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, 1.0f, false);
        return false;
    }
    const float lambda = castA.travelled;
    if (lambda == 0.0f) {
        if (penetration) {
            if constexpr (kOriented)
                contactBoxTriangle(box, triangle, infoA, infoB);
            else
                contactAABBTriangle(box, triangle, infoA, infoB);
            return true;
        }
        if (infoA)
            *infoA = castA;
        if (infoB)
            *infoB = castB;
        return true;
    }
    KxVector3 pA, pB, deltaA, deltaB;
    getClosestPoints(simplex, &pA, &pB, &deltaA, &deltaB, d * lambda, KxVector3::ZERO);
    if (infoA)
        infoA->set(pA, castA.normal, 0.0f, lambda, true);
    if (infoB)
        infoB->set(pB, castB.normal, 0.0f, lambda, true);
    return true;
}

bool KxCollisionGjk::castAABBTriangle(const KxAABB& box, const KxTriangle& triangle, const KxVector3& d,
                                      KxContactInfo* infoA, KxContactInfo* infoB, bool penetration)
{
    return castBoxTriangleOf(box, triangle, d, infoA, infoB, penetration);
}

bool KxCollisionGjk::castBoxTriangle(const KxOBB& box, const KxTriangle& triangle, const KxVector3& d,
                                     KxContactInfo* infoA, KxContactInfo* infoB, bool penetration)
{
    return castBoxTriangleOf(box, triangle, d, infoA, infoB, penetration);
}

// The ray cast over shape objects (gjk_convex.cpp).
template bool KxCollisionGjk::rayCastLoop<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(
    ConvexPair&, const KxVector3&, Simplex&, KxContactInfo*, KxContactInfo*) const;
