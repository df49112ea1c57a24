#include "engine/collision/sbc_move_matrix.h"

KX_DTI_DEFINE_RECORD(sCollision::cSbcMoveMatrix, "sCollision::cSbcMoveMatrix", nCollision::cScrCollisionMoveMatrix, 0,
                     0, KxDTIFor<sCollision::cSbcMoveMatrix>)
