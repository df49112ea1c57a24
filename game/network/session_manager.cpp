#include "game/network/session_manager.h"

KX_DTI_DEFINE(sSessionManager, cSystem, 0, 0)

sSessionManager* sSessionManager::mpInstance = nullptr;

sSessionManager::sSessionManager()
{
    mpInstance = this;
}

sSessionManager::~sSessionManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sSessionManager::start() {}

void sSessionManager::shutdown() {}
