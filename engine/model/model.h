#pragma once
#include <cstdint>
#include <vector>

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
    static constexpr uint32_t kJointNumberNum = 256;
    static constexpr uint8_t kNoJoint = 255;

    // The world matrix of the joint with this number, through the joint
    // number table; the model's own world matrix for a negative or unmapped
    // number.
    virtual const KxMatrix44* getJointMatrix(int32_t number);

protected:
    // Joint number to joint index (kNoJoint: none) and each joint's world
    // matrix; filled once joints come with the model's data.
    uint8_t mJointNumberTable[kJointNumberNum];
    std::vector<KxMatrix44> mJointWorldMatrix;
};
