#include "engine/framework/platform_util.h"

KX_DTI_DEFINE(sPlatformUtil, cSystem, 0, 0)

sPlatformUtil* sPlatformUtil::mpInstance = nullptr;

sPlatformUtil::sPlatformUtil()
{
    mpInstance = this;
}

sPlatformUtil::~sPlatformUtil()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
