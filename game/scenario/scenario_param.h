#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// When and for whom a scenario entry fires: its kind, boot and check types,
// list, live range, remembered firing and action-button prompt.
class cScenarioParam : public KxObject {
    KX_DTI_DECLARE(cScenarioParam)

public:
    static constexpr uint32_t kPlayerCount = 8;
    static constexpr uint32_t kNoSceNoLimit = 100000000;
    // Detect attribute: players in the low byte; this bit with an empty low
    // byte means all eight.
    static constexpr uint32_t kDetectAll = 0x100;
    static constexpr uint32_t kDetectPlayers = 0xFF;
    enum CheckType : uint32_t { CHECK_ANY = 0, CHECK_EVERY = 1, CHECK_NONE = 2 };
    enum HitMemType : uint32_t { HITMEM_SET = 1, HITMEM_READ_A = 5, HITMEM_READ_B = 6 };

    cScenarioParam() = default;
    ~cScenarioParam() override = default;

    void registerProperties(KxPropertyList* list) override;
    // Every registered member, not the button timers.
    virtual void copy(const cScenarioParam& other);

    uint32_t mTaskType = 0;
    uint32_t mBootType = 0;
    uint32_t mCheckType = CHECK_ANY;
    uint32_t mPriority = 4;
    uint32_t mSceNo = kNoSceNoLimit;
    uint32_t mHitMemType = 0;
    uint32_t mHitMemIndex = 0;
    uint32_t mActBtnMesId = 0;
    uint32_t mActBtnType = 1;
    uint32_t mActPushType = 1;
    uint32_t mActGachaMass = 20;
    float mActBtnTimer = 0.0f;
    uint32_t mActBtnScePrio = 4;
    uint32_t mStatus = 0;
    uint32_t mDetectAttr = kDetectAll;
    // Seconds each player's prompt stays off.
    float mButtonTimer[kPlayerCount] = {};
};
