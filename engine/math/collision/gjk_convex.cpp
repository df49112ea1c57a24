// The GJK and expanding-polytope solvers over shape objects: the instance of
// the record-based queries for any two convex shapes.
#include "engine/math/collision/gjk_convex.h"

#include <cfloat>

#include "engine/math/geometry/geometry.h"

namespace {

using ConvexPair = KxCollisionGjk::ConvexPair;

void resetRecord(KxContactInfo* info)
{
    if (info)
        info->set(KxVector3::ZERO, KxVector3::ZERO, FLT_MAX, 0.0f, false);
}

// The cast of B's motion r relative to A, then the records: the static
// contact when touching at the start and asked for, else the witness points
// at the time of impact (each shape moved by its displacement · λ).
bool castAndFill(KxCollisionGjk& solver, const KxGeomConvex& a, const KxGeomConvex& b, const KxVector3& moveA,
                 const KxVector3& moveB, KxContactInfo* infoA, KxContactInfo* infoB, bool contactAtStart)
{
    ConvexPair pair{&a, &b, {}, {}};
    KxCollisionGjk::Simplex simplex(solver.getSimplexTolerance());
    KxContactInfo cast;
    float lambda = 0.0f;
    if (!solver.castConvex(pair, moveB - moveA, &lambda, simplex, &cast)) {
        resetRecord(infoA);
        resetRecord(infoB);
        return false;
    }
    if (lambda == 0.0f) {
        if (contactAtStart) {
            solver.contactConvex(a, b, infoA, infoB);
        } else {
            if (infoA)
                *infoA = cast;
            if (infoB)
                infoB->set(cast.point, -cast.normal, cast.depth, cast.travelled, true);
        }
        return true;
    }
    KxVector3 pA, pB, deltaA, deltaB;
    KxCollisionGjk::getWitnessPoints(simplex, &pA, &pB, &deltaA, &deltaB, moveA * lambda, moveB * lambda);
    if (infoA)
        infoA->set(pA, cast.normal, 0.0f, lambda, true);
    if (infoB)
        infoB->set(pB, -cast.normal, 0.0f, lambda, true);
    return true;
}

} // namespace

KxVector3 KxCollisionGjk::supportConvex(ConvexPair& pair, const KxVector3& d)
{
    pair.supportA = pair.shapeA->getSupport(d);
    pair.supportB = pair.shapeB->getSupport(-d);
    return pair.supportA - pair.supportB + d * kMargin;
}

bool KxCollisionGjk::contactConvex(const KxGeomConvex& a, const KxGeomConvex& b, KxContactInfo* infoA,
                                   KxContactInfo* infoB)
{
    ConvexPair pair{&a, &b, {}, {}};
    KxVector3 v;
    if (!distanceLoop<ConvexPair, &supportConvex>(pair, a.getCenter() - b.getCenter(), &v))
        return false;
    if (v.lengthSq() < mHitDistanceSq) {
        if (!infoA && !infoB)
            return true;
        KxCollisionEpa epa(mEpaTolerance);
        KxContactInfo recordA, recordB;
        const bool hit = epa.solveConvex(pair, mSimplex, &recordA, &recordB);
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
    const float distance = deltaA.length();
    if (infoA)
        infoA->set(pA, deltaA.getNormalized(), distance, 0.0f, false);
    if (infoB)
        infoB->set(pB, deltaB.getNormalized(), distance, 0.0f, false);
    return false;
}

bool KxCollisionGjk::castConvex(ConvexPair& pair, const KxVector3& r, float* lambda, Simplex& simplex,
                                KxContactInfo* info) const
{
    KxContactInfo record;
    if (!rayCastLoop<ConvexPair, &supportConvex>(pair, r, simplex, &record, nullptr))
        return false;
    if (lambda)
        *lambda = record.travelled;
    if (info)
        *info = record;
    return true;
}

bool KxCollisionGjk::sweepConvex(const KxGeomConvex& a, const KxGeomConvex& b, const KxVector3& d, KxContactInfo* infoA,
                                 KxContactInfo* infoB, bool contactAtStart)
{
    return castAndFill(*this, a, b, d, KxVector3::ZERO, infoA, infoB, contactAtStart);
}

bool KxCollisionGjk::sweepBothConvex(const KxGeomConvex& a, const KxGeomConvex& b, const KxVector3& moveA,
                                     const KxVector3& moveB, KxContactInfo* infoA, KxContactInfo* infoB)
{
    return castAndFill(*this, a, b, moveA, moveB, infoA, infoB, false);
}

KxVector3 KxCollisionEpa::supportConvex(KxCollisionGjk::ConvexPair& pair, const KxVector3& d)
{
    return addSupportVertex<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(pair, d);
}

bool KxCollisionEpa::initConvex(KxCollisionGjk::ConvexPair& pair, const KxCollisionGjk::Simplex& simplex)
{
    return buildInitialPolytope<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(pair, simplex);
}

bool KxCollisionEpa::solveConvex(KxCollisionGjk::ConvexPair& pair, const KxCollisionGjk::Simplex& simplex,
                                 KxContactInfo* infoA, KxContactInfo* infoB)
{
    return solve<KxCollisionGjk::ConvexPair, &KxCollisionGjk::supportConvex>(pair, simplex, infoA, infoB);
}
