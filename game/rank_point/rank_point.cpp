#include "game/rank_point/rank_point.h"

KX_DTI_DEFINE(sRankPoint, cSystem, 0, 0)

sRankPoint* sRankPoint::mpInstance = nullptr;

sRankPoint::sRankPoint()
{
    mpInstance = this;
}

sRankPoint::~sRankPoint()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
