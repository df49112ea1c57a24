#include "game/gui/gui_loading.h"

KX_DTI_DEFINE(uGUILoading, cUnit, 0, 0)
