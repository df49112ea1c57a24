#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// One user's input state, read once a frame by its owner (characters,
// menus, the records owner): buttons held, pressed and released, an
// auto-repeat mask, per-button hold and release times, two sticks as
// direction and power and two triggers. The source is a port of the game
// pad system or seven raw words that another part of the game writes.
class cPad : public KxObject {
    KX_DTI_DECLARE(cPad)

public:
    static constexpr uint32_t kButtonNum = 32;
    static constexpr uint32_t kPortNum = 4;
    enum Mode : int32_t { MODE_PORT_LAYOUT = 1, MODE_RAW = 2 };
    // Raw words, in order.
    enum Raw : uint32_t {
        RAW_BUTTONS,
        RAW_DIR_L,
        RAW_DIR_R,
        RAW_POW_L,
        RAW_POW_R,
        RAW_TRIGGER_L,
        RAW_TRIGGER_R,
        RAW_NUM
    };
    // Frames held before the first repeat, and the timer after each.
    static constexpr float kRepeatFirst = 10.0f;
    static constexpr float kRepeatReload = 6.0f;
    static constexpr float kStickDeadZone = 0.3f;
    static constexpr float kTriggerFloor = 0.3f;
    static constexpr float kTriggerCeiling = 0.95f;

    cPad();
    void registerProperties(KxPropertyList* list) override;

    // One update with the main system's frame delta.
    void update();
    // One update: deltaFrames at 60 a second, deltaSec in seconds.
    void step(float deltaFrames, float deltaSec);
    // Buttons mask, then the stick directions, powers and triggers as f32
    // bit patterns.
    void setRawInput(uint32_t buttons, uint32_t dirL, uint32_t dirR, uint32_t powL, uint32_t powR, uint32_t trigL,
                     uint32_t trigR);
    void setPort(int32_t port);
    int32_t getPortNo() const { return mPortNo; }
    void clear();

    struct Vector2 {
        float x;
        float y;
    };
    // The stick vector of a direction in degrees (0 up, positive turns
    // left) and a power.
    static Vector2 dirToVector(float degrees, float power);

    bool mEnable = false;
    bool mEnableOld = false;
    int32_t mPadMode = MODE_PORT_LAYOUT;
    int32_t mPortNo = 0;
    uint32_t mRaw[RAW_NUM] = {};
    uint32_t mOn = 0;
    uint32_t mOld = 0;
    uint32_t mTrg = 0;
    uint32_t mRel = 0;
    uint32_t mRep = 0;
    uint32_t mRepTrg = 0;
    float mRepeatTimer[kButtonNum] = {};
    float mHoldTime[kButtonNum] = {};
    float mReleaseTime[kButtonNum] = {};
    float mStickDirL = 0.0f;
    float mStickDirR = 0.0f;
    float mStickPowL = 0.0f;
    float mStickPowR = 0.0f;
    float mTriggerL = 0.0f;
    float mTriggerR = 0.0f;
    uint32_t mDeviceOn = 0;
    uint32_t mDeviceOld = 0;
    uint32_t mDeviceTrg = 0;
    float mStickAbsDirL = 0.0f;
    float mStickAbsPowL = 0.0f;
    float mStickAbsDirR = 0.0f;
    float mStickAbsPowR = 0.0f;
    // 2 exchanges buttons bits 0 and 2.
    int32_t mLayoutMode = 0;
    // 0 exchanges bits 8 and 10, and 9 and 11.
    int32_t mAssignment = 1;
    uint8_t mStickMode = 0;

private:
    struct Values {
        uint32_t buttons = 0;
        float dirL = 0.0f, dirR = 0.0f, powL = 0.0f, powR = 0.0f;
        float trigL = 0.0f, trigR = 0.0f;
    };
    uint32_t applyLayout(uint32_t buttons) const;
    // The port's sticks and triggers into values.
    static void readSticks(uint32_t port, int32_t mode, uint8_t flag, Values& values);
    static void readTriggers(uint32_t port, Values& values);
};
