#pragma once

#include "engine/math/geometry/geometry.h"

// The horizontal plane y + d = 0, given by its one float. Like the plane it is
// only ever a partner: every pair operation keeps the base's false. The float
// sits directly after mType (KxGeometry::kPlaneXZOffset), where the
// dispatchers read it.
class KxGeomPlaneXZ : public KxGeometry {
    KX_DTI_DECLARE(KxGeomPlaneXZ)

public:
    KxGeomPlaneXZ();
    // A new shape from the type record's allocator; null when it fails.
    static KxGeomPlaneXZ* createInstance();

    void registerProperties(KxPropertyList* list) override;
    void read(KxStreamReader* reader) override;
    void write(KxStreamWriter* writer) const override;
    void copy(const KxGeometry& source) override;

    KxPlaneXZ mPlaneXZ{};
};
