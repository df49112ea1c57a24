#include "engine/physics/ragdoll.h"

KX_DTI_DEFINE(uRagdoll, uPhysics, 0, 0)

KxMatrix44 uRagdoll::getBodyMatrix(uint32_t body) const
{
    if (!mpResource || !mpModel || body >= mBodyMatrices.size())
        return KxMatrix44::IDENTITY;
    return mBodyMatrices[body];
}
