#include "game/chara/sm/set_model_system.h"

KX_DTI_DEFINE(sSetModel, sVyrModel, 0, 0)

sSetModel* sSetModel::mpInstance = nullptr;

sSetModel::sSetModel()
{
    mpInstance = this;
}

sSetModel::~sSetModel()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
