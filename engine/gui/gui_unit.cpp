#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE(uGUI, uCoord, 0, 0)

void uGUI::onObjectEvent(uint32_t, uint32_t, uint32_t) {}
