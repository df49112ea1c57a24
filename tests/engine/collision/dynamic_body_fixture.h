#pragma once
// Test-only: an animated owner model for collision bodies skinned to its
// joints, posed without motions.
#include <cmath>
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"

namespace dynamic_body_fixture {

// A model of joints numbered 10 + k (index k), each turned about y by
// 0.3 k and moved to (k, 2 k, -k); it holds an empty model resource so that
// bodies count it as having one. Active and moving.
struct Owner {
    uModel model;

    explicit Owner(uint32_t joints)
    {
        auto* resource = new rModel;
        model.setModel(resource);
        resource->release();
        model.mJoints.resize(joints);
        for (uint32_t k = 0; k < joints; ++k) {
            model.mJointNumberTable[10 + k] = uint8_t(k);
            pose(k, 0.3f * float(k), {float(k), 2.0f * float(k), -float(k)});
        }
        model.setState(cUnit::STATE_ACTIVE);
        model.setMove(true);
    }

    void pose(uint32_t joint, float yaw, const KxVector3& at)
    {
        model.mJoints[joint].mWmat.setEulerTranslation({0.0f, yaw, 0.0f}, at);
    }
};

} // namespace dynamic_body_fixture
