#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/object.h"

// The placement record of a unit in a layout: where its data lives, how it
// is placed and which action it starts with. So far a least form: what the
// model systems read of it.
class cSetInfoCoord : public KxObject {
    KX_DTI_DECLARE(cSetInfoCoord)

public:
    static constexpr int32_t kFirstActionNone = -1;
    static constexpr int32_t kFirstActionRandom = -2;

    // One choice of the first action.
    struct cActionInfo {
        std::string mActionName;
        int32_t mActionNo = kFirstActionNone;
    };
    // A stage archive the placed model needs.
    struct SubResource {
        int32_t mKind = 0;
        int32_t mStageNo = -1;
        int32_t mBlockNo = -1;
        bool mbInUse = false;
    };

    cSetInfoCoord() = default;
    ~cSetInfoCoord() override = default;

    // The record's own readiness test: 1 when its data needs no archive.
    virtual int32_t isReady() { return 0; }

    // Empties and rebuilds the choices: "None", the unit's named actions,
    // then "Random" when that makes more than two.
    static void buildActionChoices(cSetInfoCoord& record);
    // Choice index, null outside the list.
    static const cActionInfo* getActionChoice(const cSetInfoCoord& record, int32_t index);

    int32_t mStageNo = -1;
    int32_t mBlockNo = -1;
    SubResource mSubResources[2][2];
    uint8_t mFixedPlacement = 0;
    int32_t mFirstAction = kFirstActionNone;
    // The unit's named actions, in the order of its action names.
    std::vector<cActionInfo> mNamedActions;
    std::vector<cActionInfo> mActionChoices;
};
