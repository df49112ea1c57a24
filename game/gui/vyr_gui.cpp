#include "game/gui/vyr_gui.h"

KX_DTI_DEFINE(sVyrGUI, cSystem, 0, 0)

sVyrGUI* sVyrGUI::mpInstance = nullptr;

sVyrGUI::sVyrGUI()
{
    mpInstance = this;
}

sVyrGUI::~sVyrGUI()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
