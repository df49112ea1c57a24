#include "engine/framework/keyboard.h"

KX_DTI_DEFINE(sKeyboard, cSystem, 0, 0)

sKeyboard* sKeyboard::mpInstance = nullptr;

sKeyboard::sKeyboard()
{
    mpInstance = this;
}

sKeyboard::~sKeyboard()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
