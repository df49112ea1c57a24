#pragma once
#include <cstdint>

#include "engine/math/collision_util/dynamic_bvh.h"

// Where a scene object sits in one of the scene's trees: tree 0 the local
// lights, 1 the grass winds; a null node is in no tree. The object owns
// it, the scene fills and clears it.
struct SceneTreeHandle {
    static constexpr uint32_t kLightTree = 0;
    static constexpr uint32_t kWindTree = 1;

    uint32_t mTree = 0;
    cDynamicBVHCollision::Node* mpNode = nullptr;
};
