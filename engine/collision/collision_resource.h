#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// A static collision mesh ("sbc"). So far only what the collision system's
// bodies hold of it: the bounding box and the part count (no parts yet; the
// loader comes with the static collision meshes).
class rCollision : public cResource {
    KX_DTI_DECLARE(rCollision)

public:
    static constexpr uint32_t kAttr = 22;

    rCollision();
    const char* getExtension() override { return "sbc"; }

    uint32_t getPartsNum() const { return 0; }
    // The mesh's bounding box as stored.
    KxVector3 mAABBMin{};
    KxVector3 mAABBMax{};
};
