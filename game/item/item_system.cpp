#include "game/item/item_system.h"

#include <algorithm>

KX_DTI_DEFINE(sItem, sVyrModel, 0, 0)

sItem* sItem::mpInstance = nullptr;

sItem::sItem()
{
    mpInstance = this;
}

sItem::~sItem()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sItem::addUnit(cUnit* unit)
{
    if (unit && std::find(mUnits.begin(), mUnits.end(), unit) == mUnits.end())
        mUnits.push_back(unit);
}

void sItem::removeUnit(cUnit* unit)
{
    std::erase(mUnits, unit);
}
