#pragma once

#include "engine/math/geometry/geometry.h"

// The vertical half-line probe: the engine's cheap ground and ceiling test.
// Only the sign of the record's dir gives the direction; distances count in
// units of dir and no test limits the ray to |dir|. Its moving operations take
// the probe as the path and ignore the displacement.
class KxGeomRayY : public KxGeometry {
    KX_DTI_DECLARE(KxGeomRayY)

public:
    KxGeomRayY();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomRayY* createInstance();

    void registerProperties(KxPropertyList* list) override;
    // Five floats: x, y, z, dir, dir; read keeps the fifth.
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void copy(const KxGeometry& source) override;

    bool testTriangle(const KxTriangle& partner) const override;
    bool testPlane(const KxPlane& partner) const override;
    // True when the vertical line crosses the box's x-z rectangle (border
    // included) and the box lies on the ray's side of the start.
    bool testAABB(const KxAABB& partner) const override;

    bool sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const override;
    // The normal points from the start's side towards the plane.
    bool sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const override;
    bool sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const override;

    KxRayY mRayY{};
};
