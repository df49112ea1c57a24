#include "engine/physics/physics_unit.h"

KX_DTI_DEFINE_ABSTRACT(uPhysics, cUnit, 0, 0)
