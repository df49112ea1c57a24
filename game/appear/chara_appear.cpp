#include "game/appear/chara_appear.h"

KX_DTI_DEFINE(sCharaAppear, cSystem, 0, 0)

sCharaAppear* sCharaAppear::mpInstance = nullptr;

sCharaAppear::sCharaAppear()
{
    mpInstance = this;
}

sCharaAppear::~sCharaAppear()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
