#include "game/info/system_info.h"

KX_DTI_DEFINE(cSystemInfo, KxObject, 0, 0)
