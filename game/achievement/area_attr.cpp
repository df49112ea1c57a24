#include "game/achievement/area_attr.h"

KX_DTI_DEFINE(sAreaAttr, cSystem, 0, 0)

sAreaAttr* sAreaAttr::mpInstance = nullptr;

sAreaAttr::sAreaAttr()
{
    mpInstance = this;
}

sAreaAttr::~sAreaAttr()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
