#include "engine/model/model.h"

KX_DTI_DEFINE(uModel, uBaseModel, 0, 0)

uModel::uModel() = default;

uModel::~uModel() = default;

void uModel::move()
{
    updateLocalMatrix();
    updateWorldMatrix();
}

const KxMatrix44* uModel::getJointMatrix(int32_t)
{
    return &getWorldMatrixRef();
}
