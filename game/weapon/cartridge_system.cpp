#include "game/weapon/cartridge_system.h"

KX_DTI_DEFINE(sCartridge, sVyrModel, 0, 0)

sCartridge* sCartridge::mpInstance = nullptr;

sCartridge::sCartridge()
{
    mpInstance = this;
}

sCartridge::~sCartridge()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
