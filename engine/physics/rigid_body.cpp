#include "engine/physics/rigid_body.h"

KX_DTI_DEFINE(nPhysics::RigidBody, nPhysics::Base, 0, 0)
