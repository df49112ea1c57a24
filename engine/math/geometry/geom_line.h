#pragma once

#include "engine/math/geometry/geometry.h"

// The infinite line probe. It has no volume, so it is never a convex solver
// shape; its moving operations take the line itself as the path and ignore the
// displacement. Its contact records carry only the position along the line.
class KxGeomLine : public KxGeometry {
    KX_DTI_DECLARE(KxGeomLine)

public:
    KxGeomLine();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomLine* createInstance();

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
    bool sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const override;

    KxLine mLine{};
};

namespace KxGeometryProbe {

// Tolerance of the closest-point routines behind the probe contacts.
inline constexpr float kClosestTolerance = 0.001f;

// A probe's (line, ray or segment) contact record: only the position along
// the probe and the answer, which is returned.
inline bool fillRecord(bool hit, float position, KxContactInfo* out)
{
    if (out)
        out->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, position, hit);
    return hit;
}

} // namespace KxGeometryProbe
