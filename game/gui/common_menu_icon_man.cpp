#include "game/gui/common_menu_icon_man.h"

KX_DTI_DEFINE(sCommonMenuIconMan, cSystem, 0, 0)

sCommonMenuIconMan* sCommonMenuIconMan::mpInstance = nullptr;

sCommonMenuIconMan::sCommonMenuIconMan()
{
    mpInstance = this;
}

sCommonMenuIconMan::~sCommonMenuIconMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
