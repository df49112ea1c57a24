#include "game/achievement/vyr_keyboard.h"

KX_DTI_DEFINE(sVyrKeyboard, sKeyboard, 0, 0)

sVyrKeyboard* sVyrKeyboard::getInstance()
{
    KxObject* keys = sKeyboard::mpInstance ? sKeyboard::mpInstance->castTo(&sVyrKeyboard::DTI()) : nullptr;
    return static_cast<sVyrKeyboard*>(keys);
}
