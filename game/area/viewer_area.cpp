#include "game/area/viewer_area.h"

KX_DTI_DEFINE(aViewer, cArea, 0, 0)
