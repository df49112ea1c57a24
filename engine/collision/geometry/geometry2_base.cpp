#include "engine/collision/geometry/geometry2_base.h"

KX_DTI_DEFINE_ABSTRACT(uGeometry2Base, cUnit, 0, KxDTI::FLAG_ABSTRACT)
