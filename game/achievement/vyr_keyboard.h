#pragma once
#include "engine/framework/keyboard.h"

// The game's key-binding system. So far the engine's keyboard.
class sVyrKeyboard : public sKeyboard {
    KX_DTI_DECLARE(sVyrKeyboard)
};
