#include "engine/collision/sbc.h"

#include "engine/collision/collision_resource.h"

KX_DTI_DEFINE_RECORD(sCollision::Sbc, "sCollision::Sbc", KxObject, 0, 0, KxDTIFor<sCollision::Sbc>)
KX_DTI_DEFINE_RECORD(sCollision::Sbc::Parts, "sCollision::Sbc::Parts", KxObject, 0, 0, KxDTIFor<sCollision::Sbc::Parts>)

sCollision::Sbc::~Sbc()
{
    unregist();
}

void sCollision::Sbc::unregist()
{
    if (mpCollision)
        mpCollision->release();
    mpCollision = nullptr;
    mMoveMatrix.clear();
}
