#pragma once
#include "engine/collision/collision_system.h"
#include "engine/collision/move_matrix.h"

// The move matrix of a static collision body or part.
class sCollision::cSbcMoveMatrix : public nCollision::cScrCollisionMoveMatrix {
    KX_DTI_DECLARE(cSbcMoveMatrix)

public:
    cSbcMoveMatrix() = default;
};
