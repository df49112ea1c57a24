#include "game/achievement/table_manager.h"

KX_DTI_DEFINE(sTableManager, cSystem, 0, 0)

sTableManager* sTableManager::mpInstance = nullptr;

sTableManager::sTableManager()
{
    mpInstance = this;
}

sTableManager::~sTableManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
