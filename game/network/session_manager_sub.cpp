#include "game/network/session_manager_sub.h"

KX_DTI_DEFINE(sSessionManagerSub, cSystem, 0, 0)

sSessionManagerSub* sSessionManagerSub::mpInstance = nullptr;

sSessionManagerSub::sSessionManagerSub()
{
    mpInstance = this;
}

sSessionManagerSub::~sSessionManagerSub()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sSessionManagerSub::start() {}

void sSessionManagerSub::shutdown() {}
