#include "engine/render/null_point_list.h"

KX_DTI_DEFINE_ABSTRACT(cNullPointList, cResource, 0, KxDTI::FLAG_ABSTRACT)
