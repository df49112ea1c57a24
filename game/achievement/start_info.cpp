#include "game/achievement/start_info.h"

KX_DTI_DEFINE(cStartInfo, KxObject, 0, 0)
