#include "game/achievement/account_manager.h"

KX_DTI_DEFINE(sAccountManager, cSystem, 0, 0)

sAccountManager* sAccountManager::mpInstance = nullptr;

sAccountManager::sAccountManager()
{
    mpInstance = this;
}

sAccountManager::~sAccountManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
