#include "game/inventory/inventory_system.h"

KX_DTI_DEFINE(sInventory, cSystem, 0, 0)

sInventory* sInventory::mpInstance = nullptr;

sInventory::sInventory()
{
    mpInstance = this;
}

sInventory::~sInventory()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
