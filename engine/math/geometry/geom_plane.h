#pragma once

#include "engine/math/geometry/geometry.h"

// A plane of any orientation. It is only ever the partner of a test: every
// pair operation keeps the base's false, and the other shapes carry the plane
// tests.
class KxGeomPlane : public KxGeometry {
    KX_DTI_DECLARE(KxGeomPlane)

public:
    KxGeomPlane();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomPlane* createInstance();

    void registerProperties(KxPropertyList* list) override;
    // normal.x, normal.y, normal.z, distance.
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void copy(const KxGeometry& source) override;

    KxPlane mPlane{};
};
