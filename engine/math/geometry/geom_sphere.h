#pragma once

#include "engine/math/geometry/geometry.h"

// The sphere shape: the most widely built shape, made on the stack for
// one-off hit checks and probes. The radius sits in the record's fourth float.
class KxGeomSphere : public KxGeomConvex {
    KX_DTI_DECLARE(KxGeomSphere)

public:
    KxGeomSphere();
    explicit KxGeomSphere(const KxSphere& sphere);
    KxGeomSphere(const KxVector3& centre, float radius);
    // A new sphere from the type record's allocator; null when it fails.
    static KxGeomSphere* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void getAABB(KxVector3* min, KxVector3* max) const override;
    KxVector4 getBoundingSphere() const override;
    // True for a radius below FLT_EPSILON.
    bool isDegenerate() const override;
    // The centre moves as a point; the radius grows by the matrix's largest row scale.
    void transform(const KxGeometry& source, const KxMatrix44& m) override;
    void copy(const KxGeometry& source) override;

    bool testCylinder(const KxCylinder& partner) const override;
    bool testTriangle(const KxTriangle& partner) const override;
    bool testPlaneXZ(const KxPlaneXZ& partner) const override;
    bool testPlane(const KxPlane& partner) const override;
    bool testOBB(const KxOBB& partner) const override;
    bool testAABB(const KxAABB& partner) const override;
    bool testCapsule(const KxCapsule& partner) const override;
    bool testSphere(const KxSphere& partner) const override;
    bool testLineSegment(const KxLineSegment& partner) const override;
    bool testRay(const KxRay& partner) const override;
    bool testLine(const KxLine& partner) const override;
    bool testPoint(const KxVector3& point) const override;

    bool contactTriangle(const KxTriangle& partner, KxContactInfo* out) const override;
    bool contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const override;
    bool contactPlane(const KxPlane& partner, KxContactInfo* out) const override;
    bool contactOBB(const KxOBB& partner, KxContactInfo* out) const override;
    bool contactAABB(const KxAABB& partner, KxContactInfo* out) const override;
    bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool contactSphere(const KxSphere& partner, KxContactInfo* out) const override;
    bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const override;
    bool contactRay(const KxRay& partner, KxContactInfo* out) const override;
    bool contactLine(const KxLine& partner, KxContactInfo* out) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* out) const override;

    bool pushOutXZOBB(const KxOBB& partner, KxContactInfo* out) const override;
    bool pushOutXZAABB(const KxAABB& partner, KxContactInfo* out) const override;
    bool pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const override;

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

    // pos + dir·r; dir is taken as given (callers pass a unit direction).
    KxVector3 getSupport(const KxVector3& dir) const override;
    KxVector3 getCenter() const override;
    // Scales about the world origin.
    void scale(float factor) override;
    void translate(const KxVector3& offset) override;

    KxSphere mSphere{};
};
