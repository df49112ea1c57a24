#include "game/light/sm_hide.h"

KX_DTI_DEFINE(sSmHide, cSystem, 0, 0)

sSmHide* sSmHide::mpInstance = nullptr;

sSmHide::sSmHide()
{
    mpInstance = this;
}

sSmHide::~sSmHide()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
