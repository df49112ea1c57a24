#pragma once
#include "engine/model/base_model.h"

// The model unit with joints and motions. So far only its place in the
// class tree: other subsystems find model units by this type record.
class uModel : public uBaseModel {
    KX_DTI_DECLARE(uModel)

public:
    uModel();
    ~uModel() override;
};
