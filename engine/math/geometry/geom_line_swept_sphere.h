#pragma once

#include "engine/math/geometry/geom_capsule.h"

// A sphere travelling along a segment: the sphere of radius r with its centre
// moving from p0 to p1. Overlap, contact and horizontal push-out see the
// capsule the journey covers; the moving groups move the sphere along its own
// path and ignore the displacement the caller passes.
class KxGeomLineSweptSphere : public KxGeomCapsule {
    KX_DTI_DECLARE(KxGeomLineSweptSphere)

public:
    KxGeomLineSweptSphere();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomLineSweptSphere* createInstance();

    bool sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const override;

    bool sweepBothCapsule(const KxCapsule& partner, const KxVector3& move, const KxVector3& partnerMove,
                          KxContactInfo* out, KxContactInfo* partnerOut) const override;
    bool sweepBothSphere(const KxSphere& partner, const KxVector3& move, const KxVector3& partnerMove,
                         KxContactInfo* out, KxContactInfo* partnerOut) const override;

    // The operation after the convex group: registers exactly the capsule's
    // entries.
    virtual void registerCapsuleProperties(KxPropertyList* list);

private:
    // The moving sphere at p0 and its path p1 - p0.
    KxSphere startSphere() const;
    KxVector3 path() const;
};
