#include "game/area/install_area.h"

KX_DTI_DEFINE(aInstall, cArea, 0, 0)
