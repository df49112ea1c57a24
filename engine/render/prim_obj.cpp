#include "engine/render/prim_obj.h"

KX_DTI_DEFINE(cPrimObj, KxObject, 0, 0)
