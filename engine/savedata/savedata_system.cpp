#include "engine/savedata/savedata_system.h"

KX_DTI_DEFINE(sSavedata, cSystem, 0, 0)

sSavedata* sSavedata::mpInstance = nullptr;

sSavedata::sSavedata()
{
    mpInstance = this;
}

sSavedata::~sSavedata()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
