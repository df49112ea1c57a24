#pragma once

#include "engine/math/geometry/geometry.h"

// Four segments coordinate by coordinate: segment i runs from (p0X[i],
// p0Y[i], p0Z[i]) to (p1X[i], p1Y[i], p1Z[i]).
struct alignas(16) KxLineSegment4 {
    float p0X[4];
    float p0Y[4];
    float p0Z[4];
    float p1X[4];
    float p1Y[4];
    float p1Z[4];
};

// The four-segment pack. Convex by class, but it keeps every operation of the
// base: no pair operation of its own (each answers false) and no support
// points; the lane-wise tests live with its users.
class KxGeomLineSegment4 : public KxGeomConvex {
    KX_DTI_DECLARE(KxGeomLineSegment4)

public:
    KxGeomLineSegment4();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomLineSegment4* createInstance();

    // Only the record: the base members are not registered for this class.
    void registerProperties(KxPropertyList* list) override;
    // Axis by axis (x, y, z), then segment by segment: p0, p1 (24 floats).
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    // The box around the eight end points.
    void getAABB(KxVector3* min, KxVector3* max) const override;
    // The sphere around that box.
    KxVector4 getBoundingSphere() const override;
    void copy(const KxGeometry& source) override;

    // The lanes start zeroed rather than with whatever the allocator held.
    KxLineSegment4 mLineSegment4{};
};
