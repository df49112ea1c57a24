#pragma once
#include "engine/model/base_model.h"

// The model unit with joints and motions. So far its place in the class
// tree (other subsystems find model units by this type record) and a move
// that updates its matrices; motions and joints come with the model unit.
class uModel : public uBaseModel {
    KX_DTI_DECLARE(uModel)

public:
    uModel();
    ~uModel() override;

    // The motion update (none yet), then the local and world matrices.
    void move() override;
    // The world matrix of the joint with this number; the model's own world
    // matrix for a negative or unmapped number (every number until joints
    // come with the model unit).
    virtual const KxMatrix44* getJointMatrix(int32_t number);
};
