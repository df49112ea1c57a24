#include "game/weapon/cartridge_system.h"

#include <new>

#include "engine/framework/unit_system.h"
#include "game/weapon/cartridge.h"

KX_DTI_DEFINE(sCartridge, sVyrModel, 0, 0)

sCartridge* sCartridge::mpInstance = nullptr;

sCartridge::sCartridge()
{
    mpInstance = this;
    mpPool = new (std::nothrow) uCartridge*[kPoolSize]();
}

sCartridge::~sCartridge()
{
    delete[] mpPool;
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sCartridge::resetState()
{
    sVyrModel::resetState();
    createPool();
}

void sCartridge::createPool()
{
    if (!mpPool)
        return;
    for (uint32_t slot = 0; slot < kPoolSize; ++slot) {
        uCartridge* unit = sUnit::mpInstance ? new uCartridge : nullptr;
        if (unit) {
            unit->setMove(false);
            unit->setDraw(false);
            unit->setFix(true);
            if (!sUnit::mpInstance->addBottom(kPoolLine, unit, 0)) {
                delete unit;
                unit = nullptr;
            }
        }
        mpPool[slot] = unit;
    }
}
