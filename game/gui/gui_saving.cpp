#include "game/gui/gui_saving.h"

KX_DTI_DEFINE(uGUISaving, cUnit, 0, 0)
