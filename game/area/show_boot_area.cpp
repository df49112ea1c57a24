#include "game/area/show_boot_area.h"

KX_DTI_DEFINE(aShowBoot, cArea, 0, 0)
