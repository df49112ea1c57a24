#include "engine/render/wind.h"

KX_DTI_DEFINE(cWind, KxObject, 0, 0)

KxVector3 cWind::update(float deltaTime)
{
    mTime += deltaTime;
    return mVector;
}
