#include "game/inventory/item_box.h"

KX_DTI_DEFINE(sItemBox, cSystem, 0, 0)

sItemBox* sItemBox::mpInstance = nullptr;

sItemBox::sItemBox()
{
    mpInstance = this;
}

sItemBox::~sItemBox()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
