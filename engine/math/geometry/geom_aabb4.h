#pragma once

#include "engine/math/geometry/geometry.h"

// Four axis-aligned boxes coordinate by coordinate, so one four-lane
// comparison tests a box against all four: box i is (minX[i], minY[i],
// minZ[i]) .. (maxX[i], maxY[i], maxZ[i]).
struct alignas(16) KxAABB4 {
    float minX[4];
    float minY[4];
    float minZ[4];
    float maxX[4];
    float maxY[4];
    float maxZ[4];
};

// The four-box pack. It has no pair operations of its own (every one answers
// false); the lane-wise tests live with its users.
class KxGeomAABB4 : public KxGeometry {
    KX_DTI_DECLARE(KxGeomAABB4)

public:
    KxGeomAABB4();
    explicit KxGeomAABB4(const KxAABB4& boxes);
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomAABB4* createInstance();

    void registerProperties(KxPropertyList* list) override;
    // Box by box: minX, minY, minZ, maxX, maxY, maxZ (24 floats).
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    // The box around the four boxes.
    void getAABB(KxVector3* min, KxVector3* max) const override;
    // The sphere around that box.
    KxVector4 getBoundingSphere() const override;
    void copy(const KxGeometry& source) override;

    // The lanes start zeroed rather than with whatever the allocator held.
    KxAABB4 mAABB4{};
};
