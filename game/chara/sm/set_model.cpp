#include "game/chara/sm/set_model.h"

KX_DTI_DEFINE_ABSTRACT(uSetModel, uVyrModel, 0, KxDTI::FLAG_ABSTRACT)
