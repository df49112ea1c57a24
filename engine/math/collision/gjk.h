#pragma once

#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

class KxCollisionEpa;
class KxGeomConvex;

// Gilbert-Johnson-Keerthi solver over the Minkowski difference of two convex
// primitive records, enlarged by a sphere of radius kMargin: the distance
// query of two cylinders and of a box against a triangle (penetration through
// KxCollisionEpa), and the ray casts that find when a moving capsule or box
// first touches a partner. An object serves one query at a time: the static
// queries work in its embedded simplex, the casts only read its parameters.
// Objects live on the caller's stack or come from the type record.
class KxCollisionGjk : public KxObject {
    KX_DTI_DECLARE(KxCollisionGjk)

public:
    // Every Minkowski point is pushed out by this along its search direction.
    static constexpr float kMargin = 0.08f;

    // Simplex of up to four Minkowski points, each with the support points on
    // A and on B that produced it (slots 4 and 5 stay unused).
    struct Simplex {
        uint32_t count = 0;
        KxVector3 w[6];
        KxVector3 a[6];
        KxVector3 b[6];
        KxVector3 v;                            // closest point to the origin, as last solved
        KxVector3 lastW = KxVector3::FAR_POINT; // last point offered to addPoint
        bool solved = false;                    // answer of the last solve
        bool dirty = true;                      // a point came in since the last solve
        float tolerance = 0.001f;               // duplicate-point tolerance of addPoint

        Simplex() = default;
        explicit Simplex(float aTolerance) : tolerance(aTolerance) {}
        // Empties the simplex; the tolerance stays.
        void reset();
    };

    // The working record of one query: the two shapes and the support points
    // of the last evaluation.
    template <class A, class B>
    struct ShapePair {
        const A* shapeA;
        const B* shapeB;
        KxVector3 supportA;
        KxVector3 supportB;
    };
    using CylinderPair = ShapePair<KxCylinder, KxCylinder>;
    using AABBTrianglePair = ShapePair<KxAABB, KxTriangle>;
    using CapsuleCapsulePair = ShapePair<KxCapsule, KxCapsule>;
    using CapsuleAABBPair = ShapePair<KxCapsule, KxAABB>;
    using CapsuleOBBPair = ShapePair<KxCapsule, KxOBB>;
    using CapsuleSpherePair = ShapePair<KxCapsule, KxSphere>;
    using CapsuleTrianglePair = ShapePair<KxCapsule, KxTriangle>;
    // The bounded rectangle of the rectangle contacts (KxCollisionRect) is the face record.
    using CapsuleRectanglePair = ShapePair<KxCapsule, KxQuadFace>;
    using CapsuleRectXZPair = ShapePair<KxCapsule, KxRectXZ>;
    using BoxTrianglePair = ShapePair<KxOBB, KxTriangle>;
    // Two shape objects through their own support points.
    using ConvexPair = ShapePair<KxGeomConvex, KxGeomConvex>;

    // The parameter set of the type record and of the distance queries.
    KxCollisionGjk() : KxCollisionGjk(0.002f, 64, 0.001f, 0.001f) {}
    // hitDistanceSq: squared distance below which the shapes count as touching
    // (the casts: the ray point as on the set); maxIterations: passes of the
    // loops; epaTolerance: convergence of the penetration solver;
    // simplexTolerance: duplicate-point tolerance of each cast's own simplex.
    KxCollisionGjk(float hitDistanceSq, uint32_t maxIterations, float epaTolerance, float simplexTolerance);
    ~KxCollisionGjk() override;

    float getHitDistanceSq() const { return mHitDistanceSq; }
    uint32_t getMaxIterations() const { return mMaxIterations; }
    float getEpaTolerance() const { return mEpaTolerance; }
    float getSimplexTolerance() const { return mSimplexTolerance; }
    const Simplex& getSimplex() const { return mSimplex; }

    // ---- Simplex operations ----

    // Offers w (made from a on A and b on B). False, with nothing stored but
    // lastW, when it brings no progress: it repeats the single point, or lies
    // within the tolerance of the segment or of the triangle's plane.
    static bool addPoint(Simplex& simplex, const KxVector3& w, const KxVector3& a, const KxVector3& b);
    // Reduces the simplex to the feature closest to the origin and writes that
    // closest point to v. Without a new point since the last run it repeats
    // the last answer. False for an empty simplex (v untouched).
    static bool solveSimplex(Simplex& simplex, KxVector3* v);
    static void solveSegment(Simplex& simplex, KxVector3* closest);
    static void solveTriangle(Simplex& simplex, KxVector3* closest);
    // The four-point step: false when the origin lies inside (nothing
    // written); otherwise the simplex shrinks to the nearest face, edge or
    // vertex (the first face in order 012, 023, 031, 132 on a tie).
    static bool solveTetrahedron(Simplex& simplex, KxVector3* closest);

    // Closest points by the barycentric weights of the simplex point nearest
    // to the origin: pA = Σ weight·(a + offsetA), pB likewise; deltaA = pB − pA,
    // deltaB = pA − pB.
    static void getWitnessPoints(const Simplex& simplex, KxVector3* pA, KxVector3* pB, KxVector3* deltaA,
                                 KxVector3* deltaB, const KxVector3& offsetA, const KxVector3& offsetB);
    // Closest points between the features the simplex holds on each shape (a
    // point, segments, triangles, or the nearest face pair of two tetrahedra).
    static void getClosestPoints(const Simplex& simplex, KxVector3* pA, KxVector3* pB, KxVector3* deltaA,
                                 KxVector3* deltaB, const KxVector3& offsetA, const KxVector3& offsetB);

    // ---- Supports ----

    // Support point of one record along e (the cylinder, oriented box and
    // triangle rules keep their tie and degenerate-direction choices).
    static KxVector3 supportOf(const KxCapsule& capsule, const KxVector3& e);
    static KxVector3 supportOf(const KxCylinder& cylinder, const KxVector3& e);
    static KxVector3 supportOf(const KxSphere& sphere, const KxVector3& e);
    static KxVector3 supportOf(const KxAABB& box, const KxVector3& e);
    static KxVector3 supportOf(const KxOBB& box, const KxVector3& e);
    static KxVector3 supportOf(const KxTriangle& triangle, const KxVector3& e);
    static KxVector3 supportOf(const KxQuadFace& quad, const KxVector3& e);
    static KxVector3 supportOf(const KxRectXZ& rect, const KxVector3& e);

    // A along d and B along −d into the pair; returns the Minkowski point
    // supportA − supportB + kMargin·d.
    template <class A, class B>
    static KxVector3 supportPair(ShapePair<A, B>& pair, const KxVector3& d)
    {
        pair.supportA = supportOf(*pair.shapeA, d);
        pair.supportB = supportOf(*pair.shapeB, -d);
        return pair.supportA - pair.supportB + d * kMargin;
    }
    static KxVector3 supportCylinderCylinder(CylinderPair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportAABBTriangle(AABBTrianglePair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleCapsule(CapsuleCapsulePair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleAABB(CapsuleAABBPair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleOBB(CapsuleOBBPair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleSphere(CapsuleSpherePair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleTriangle(CapsuleTrianglePair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleRectangle(CapsuleRectanglePair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportCapsuleRectXZ(CapsuleRectXZPair& p, const KxVector3& d) { return supportPair(p, d); }
    static KxVector3 supportBoxTriangle(BoxTrianglePair& p, const KxVector3& d) { return supportPair(p, d); }

    // True when q and the origin lie strictly on the same side of the plane
    // through p0, p1, p2 (false for a degenerate plane).
    static bool sameSideAsOrigin(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& q);

    // ---- Static queries (embedded simplex) ----

    // Distance or penetration of two cylinders. True when they touch within
    // the margin. Apart: each record gets its witness point, the unit normal
    // towards the other and the distance (hit false). Touching: the records of
    // the penetration solver; a failed expansion answers false with the
    // records reset. With both records null only the answer is computed.
    bool contactCylinderCylinder(const KxCylinder& a, const KxCylinder& b, KxContactInfo* infoA, KxContactInfo* infoB);
    // The overlap test's name for the same query.
    bool intersectCylinders(const KxCylinder& a, const KxCylinder& b, KxContactInfo* infoA, KxContactInfo* infoB)
    {
        return contactCylinderCylinder(a, b, infoA, infoB);
    }
    // The same query for a box against a triangle; apart, the records take
    // the closest points of the final simplex.
    bool contactAABBTriangle(const KxAABB& box, const KxTriangle& triangle, KxContactInfo* infoA, KxContactInfo* infoB);
    // The same for an oriented box, the search starting from its centre.
    bool contactBoxTriangle(const KxOBB& box, const KxTriangle& triangle, KxContactInfo* infoA, KxContactInfo* infoB);

    // The oriented box against the triangle in the penetration solver's state
    // (epa.cpp): the support along d appended as a vertex (its Minkowski
    // point returned), the first tetrahedron from a GJK simplex, and the whole
    // expansion with its records.
    static KxVector3 pushVertexBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const KxVector3& d);
    static bool initPolytopeBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const Simplex& simplex);
    static bool penetrationBoxTriangle(KxCollisionEpa& epa, BoxTrianglePair& pair, const Simplex& simplex,
                                       KxContactInfo* infoA, KxContactInfo* infoB);

    // A caller's convex shape, given by its support function, against a
    // shape object: the intersect-only run of the distance loop.
    using SupportFn = KxVector3 (*)(const void* shape, const KxVector3& dir);
    struct CallerConvexPair {
        SupportFn supportOfA;
        const void* shapeA;
        const KxGeomConvex* shapeB;
        KxVector3 supportA;
        KxVector3 supportB;
    };
    static KxVector3 supportCaller(CallerConvexPair& pair, const KxVector3& d);
    // True when the two touch within the hit distance; start is the first
    // guess of the difference (A's centre minus B's). No contact data.
    bool intersectSupport(CallerConvexPair& pair, const KxVector3& start);

    // ---- Ray casts ----
    //
    // The ray r runs from the origin against A − B: B moved by λ·r touches A,
    // which is A moved by −λ·r touching B. True when that happens for some λ
    // in [0, 1]; then each record (null skips it) gets point 0, A's outward
    // normal at the contact (B's record the negation), distance 0, λ as
    // second value and the hit flag. A miss leaves the records untouched. The
    // loops work in the caller's simplex and leave the final one there.

    bool rayCastLoopAABBTriangle(AABBTrianglePair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                                 KxContactInfo* infoB) const;
    bool rayCastBoxTriangle(BoxTrianglePair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                            KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleCapsule(CapsuleCapsulePair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                                   KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleAABB(CapsuleAABBPair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                                KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleOBB(CapsuleOBBPair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                               KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleSphere(CapsuleSpherePair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                                  KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleTriangle(CapsuleTrianglePair& pair, const KxVector3& r, Simplex& simplex,
                                    KxContactInfo* infoA, KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleRectangle(CapsuleRectanglePair& pair, const KxVector3& r, Simplex& simplex,
                                     KxContactInfo* infoA, KxContactInfo* infoB) const;
    bool rayCastLoopCapsuleRectangleXZ(CapsuleRectXZPair& pair, const KxVector3& r, Simplex& simplex,
                                       KxContactInfo* infoA, KxContactInfo* infoB) const;

    // The loops with a fresh simplex (tolerance simplexTolerance).
    bool rayCastCapsuleCapsule(CapsuleCapsulePair& pair, const KxVector3& r, KxContactInfo* infoA,
                               KxContactInfo* infoB) const;
    bool rayCastCapsuleAABB(CapsuleAABBPair& pair, const KxVector3& r, KxContactInfo* infoA,
                            KxContactInfo* infoB) const;
    bool rayCastCapsuleOBB(CapsuleOBBPair& pair, const KxVector3& r, KxContactInfo* infoA, KxContactInfo* infoB) const;
    bool rayCastCapsuleSphere(CapsuleSpherePair& pair, const KxVector3& r, KxContactInfo* infoA,
                              KxContactInfo* infoB) const;
    bool rayCastCapsuleTriangle(CapsuleTrianglePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                KxContactInfo* infoB) const;
    bool rayCastCapsuleRectangle(CapsuleRectanglePair& pair, const KxVector3& r, KxContactInfo* infoA,
                                 KxContactInfo* infoB) const;
    bool rayCastCapsuleRectangleXZ(CapsuleRectXZPair& pair, const KxVector3& r, KxContactInfo* infoA,
                                   KxContactInfo* infoB) const;

    // The moving-shape tests' names: the capsule and its partner, the ray r
    // (the capsule's displacement negated), the capsule's record and the
    // partner's. λ is the fraction of the displacement.
    bool sweep(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxAABB& box, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxOBB& box, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxQuadFace& quad, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    bool sweep(const KxCapsule& capsule, const KxRectXZ& rect, const KxVector3& r, KxContactInfo* infoA,
               KxContactInfo* infoB) const;
    // The capsule moved by its displacement m (not negated) against the rectangle.
    bool sweepCapsuleRectangleXZ(const KxCapsule& capsule, const KxRectXZ& rect, const KxVector3& m,
                                 KxContactInfo* infoA, KxContactInfo* infoB) const
    {
        return sweep(capsule, rect, -m, infoA, infoB);
    }

    // The box moved by d against the triangle. A hit fills the box's record
    // with the contact point on the box at the time of impact, the cast's
    // normal, distance 0 and the fraction λ; the triangle's record likewise.
    // Touching at the start (λ = 0): with penetration set, the static contact
    // of the pair fills the records; otherwise they get point 0, the cast's
    // normal (zero when no pass ran), second value 0 and the hit flag. A miss
    // sets point and normal 0, distance 0, second value 1, hit false.
    bool castAABBTriangle(const KxAABB& box, const KxTriangle& triangle, const KxVector3& d, KxContactInfo* infoA,
                          KxContactInfo* infoB, bool penetration);
    bool sweepAABBTriangle(const KxAABB& box, const KxTriangle& triangle, const KxVector3& d, KxContactInfo* infoA,
                           KxContactInfo* infoB, bool penetration)
    {
        return castAABBTriangle(box, triangle, d, infoA, infoB, penetration);
    }
    // The same for an oriented box.
    bool castBoxTriangle(const KxOBB& box, const KxTriangle& triangle, const KxVector3& d, KxContactInfo* infoA,
                         KxContactInfo* infoB, bool penetration);

    // ---- Shape objects (gjk_convex.cpp) ----

    // A along d and B along −d by the shapes' getSupport; the Minkowski point
    // as supportPair's (the shapes' own margins play no part).
    static KxVector3 supportConvex(ConvexPair& pair, const KxVector3& d);
    // Distance or penetration of two convex shapes, as contactCylinderCylinder,
    // starting from the difference of their centres.
    bool contactConvex(const KxGeomConvex& a, const KxGeomConvex& b, KxContactInfo* infoA, KxContactInfo* infoB);
    // The ray cast of the pair along r (B's motion relative to A) in the
    // caller's simplex: true on a hit, λ in [0, 1] to lambda (may be null) and
    // A's record of the cast (point 0, A's outward normal) to info (may be null).
    bool castConvex(ConvexPair& pair, const KxVector3& r, float* lambda, Simplex& simplex, KxContactInfo* info) const;
    // A moved by d against B. A hit gives each record its witness point at the
    // time of impact, the cast's normal, depth 0 and the fraction λ; touching
    // at the start gives contactConvex's records when contactAtStart is set.
    // A miss resets both records.
    bool sweepConvex(const KxGeomConvex& a, const KxGeomConvex& b, const KxVector3& d, KxContactInfo* infoA,
                     KxContactInfo* infoB, bool contactAtStart);
    // The same with both shapes moving; touching at the start gives the cast's records.
    bool sweepBothConvex(const KxGeomConvex& a, const KxGeomConvex& b, const KxVector3& moveA, const KxVector3& moveB,
                         KxContactInfo* infoA, KxContactInfo* infoB);

private:
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool rayCastLoop(Pair& pair, const KxVector3& r, Simplex& simplex, KxContactInfo* infoA,
                     KxContactInfo* infoB) const;
    // The distance loop of the static queries, from the first guess v of the
    // difference; false when the simplex could not be solved.
    template <class Pair, KxVector3 (*Support)(Pair&, const KxVector3&)>
    bool distanceLoop(Pair& pair, KxVector3 v, KxVector3* closest);
    // The box-triangle contact of either box kind, the search starting from
    // the box's centre.
    template <class Box>
    bool contactBoxTriangleOf(const Box& box, const KxVector3& centre, const KxTriangle& triangle, KxContactInfo* infoA,
                              KxContactInfo* infoB);
    // The box-triangle cast of either box kind.
    template <class Box>
    bool castBoxTriangleOf(const Box& box, const KxTriangle& triangle, const KxVector3& d, KxContactInfo* infoA,
                           KxContactInfo* infoB, bool penetration);

    Simplex mSimplex;
    uint32_t mMaxIterations;
    float mHitDistanceSq;
    float mEpaTolerance;
    float mSimplexTolerance;
};

namespace KxCollision {

// Start point of the box-triangle distance search: the centroid.
KxVector3* triangleReferencePoint(const KxTriangle& triangle, KxVector3* out);

// Two capsules, B moving by motion relative to A: the capsule ray cast with
// the solver's parameters. info (A's record) and other may be null.
inline bool castCapsuleCapsuleGjk(const KxCollisionGjk& solver, const KxCapsule& a, const KxCapsule& b,
                                  const KxVector3& motion, KxContactInfo* info, KxContactInfo* other)
{
    return solver.sweep(a, b, motion, info, other);
}

} // namespace KxCollision
