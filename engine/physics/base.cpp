#include "engine/physics/base.h"

KX_DTI_DEFINE_ABSTRACT(nPhysics::Base, KxObject, 0, KxDTI::FLAG_ABSTRACT)
