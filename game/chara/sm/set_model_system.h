#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "game/game_systems/vyr_model.h"
#include "game/game_systems/vyr_model_gather.h"

// The set-model system: the stage's placed objects. So far its
// construction: layouts of 255 groups, 400 saved instance records and the
// two gather requests (sweep gimmicks, key items).
class sSetModel : public sVyrModel {
    KX_DTI_DECLARE(sSetModel)

public:
    sSetModel();
    ~sSetModel() override;

    static constexpr uint32_t kGroupsPerList = 255;
    static constexpr int32_t kSystemConstant = 13;
    static constexpr uint32_t kInstanceCapacity = 400;
    static constexpr uint32_t kGatheredCapacity = 128;
    static constexpr float kNearDistance = 1000.0f;

    uint32_t instanceCapacity() override { return kInstanceCapacity; }

    // Live gimmicks the segment sweeps test (families 0x0090 and 0x0051).
    KxArray mGatheredA;
    sVyrModel::GatherModelData mGatherA;
    // Live key-item models (family 0x9006).
    KxArray mGatheredB;
    sVyrModel::GatherModelData mGatherB;
    float mNearDistance = kNearDistance;

    static sSetModel* mpInstance;
};
