#include "engine/physics/vyr_physics.h"

KX_DTI_DEFINE(sVyrPhysics, nPhysics::System, 0, 0)

nPhysics::System::InitParam sVyrPhysics::gameParam()
{
    InitParam param;
    param.mWorldOrigin = KxVector3(0.0f, 0.0f, 0.0f);
    param.mBodyCapacity = 2700;
    param.mWorldHalfSize = KxVector3(400000.0f, 200000.0f, 400000.0f);
    param.mPairCapacity = 4000;
    param.mReserveCount = 1500;
    param.mConstraintCapacity = 3200;
    param.mMaterialCount = 32;
    return param;
}
