#include "game/achievement/vyr_keyboard.h"

KX_DTI_DEFINE(sVyrKeyboard, sKeyboard, 0, 0)
