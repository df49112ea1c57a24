#pragma once

#include "engine/math/geometry/geometry.h"

// The half-line probe from a start point. Like the line it has no volume and
// is its own path: the moving operations ignore the displacement, and the
// contact records carry only the position along the ray.
class KxGeomRay : public KxGeometry {
    KX_DTI_DECLARE(KxGeomRay)

public:
    KxGeomRay();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomRay* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void copy(const KxGeometry& source) override;

    bool testCylinder(const KxCylinder& partner) const override;
    bool testTriangle(const KxTriangle& partner) const override;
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
    bool contactPlane(const KxPlane& partner, KxContactInfo* out) const override;
    bool contactOBB(const KxOBB& partner, KxContactInfo* out) const override;
    bool contactAABB(const KxAABB& partner, KxContactInfo* out) const override;
    bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const override;
    bool contactSphere(const KxSphere& partner, KxContactInfo* out) const override;
    bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const override;
    bool contactRay(const KxRay& partner, KxContactInfo* out) const override;
    bool contactLine(const KxLine& partner, KxContactInfo* out) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* out) const override;

    bool sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const override;

    KxRay mRay{};
};
