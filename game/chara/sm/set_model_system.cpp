#include "game/chara/sm/set_model_system.h"

KX_DTI_DEFINE(sSetModel, sVyrModel, 0, 0)

sSetModel* sSetModel::mpInstance = nullptr;

sSetModel::sSetModel()
{
    mpInstance = this;
    setGroupsPerList(kGroupsPerList);
    mSystemConstant = kSystemConstant;
    mGatheredA.reserve(kGatheredCapacity);
    mGatherA.addTargetByNumber(9, 0, 0xFF);
    mGatherA.addTargetByNumber(1, 1040, 0xFF);
    mGatheredB.reserve(kGatheredCapacity);
    mGatherB.addTarget(0x9006, sVyrModel::GatherModelTarget::kAllClasses);
}

sSetModel::~sSetModel()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
