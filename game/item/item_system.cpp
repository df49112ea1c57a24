#include "game/item/item_system.h"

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
