#include "game/light/scr_hide.h"

KX_DTI_DEFINE(sScrHide, cSystem, 0, 0)

sScrHide* sScrHide::mpInstance = nullptr;

sScrHide::sScrHide()
{
    mpInstance = this;
}

sScrHide::~sScrHide()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
