#include "engine/collision/system_initialize_param.h"

KX_DTI_DEFINE_RECORD(sCollision::cSystemInitializeParam, "sCollision::cSystemInitializeParam", KxObject, 0, 0,
                     KxDTIFor<sCollision::cSystemInitializeParam>)

sCollision::cSystemInitializeParam::cSystemInitializeParam()
{
    for (uint32_t g = 0; g < kGroupNum; ++g) {
        mStaticTreeNodes[g] = 3;
        mMovingTreeNodes[g] = 0;
        mStillTreeNodes[g] = 0;
        mStillPartTreeNodes[g] = 0;
        mMovingPartTreeNodes[g] = 0;
    }
}
