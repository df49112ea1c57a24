#include "game/gui/guide_manager_gui.h"

KX_DTI_DEFINE(sGuideManagerGUI, cSystem, 0, 0)

sGuideManagerGUI* sGuideManagerGUI::mpInstance = nullptr;

sGuideManagerGUI::sGuideManagerGUI()
{
    mpInstance = this;
}

sGuideManagerGUI::~sGuideManagerGUI()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
