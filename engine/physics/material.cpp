#include "engine/physics/material.h"

KX_DTI_DEFINE(nPhysics::Material, KxObject, 0, 0)
