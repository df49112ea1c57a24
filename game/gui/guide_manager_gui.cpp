#include "game/gui/guide_manager_gui.h"

#include "game/game_systems/vyr_pad.h"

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

bool sGuideManagerGUI::choosePad(sVyrPad& pads)
{
    if (!mbPadChoicePending)
        return false;
    pads.setPadNoOfPlayer(0, mChosenPad);
    pads.setPadNoOfPlayer(1, -1);
    mbPadChoicePending = false;
    return true;
}
