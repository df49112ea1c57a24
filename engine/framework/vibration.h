#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/framework/unit_ref.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class rVibration;
class uCamera;

// The vibration system: plays entries of vibration resources as rumble on
// pads and shake on cameras. Up to eight requests play at once; each frame
// the highest-priority pad requests and the highest-priority camera
// requests are mixed into one pair of motor levels per pad (read by the pad
// system) and one pair of shake offsets per camera (getShakenViewMatrix).
// Requests may come from job workers; they take the system's lock. One
// instance, reached through mpInstance; the game derives its own.
class sVibration : public cSystem {
    KX_DTI_DECLARE(sVibration)

public:
    static constexpr uint32_t kSlotNum = 8;
    static constexpr uint32_t kPadNum = 4;
    static constexpr uint32_t kCameraNum = 8;
    static constexpr int32_t kRefused = -1;

    // Slot state word nibbles.
    enum Envelope : uint32_t { ENV_RUNNING = 1, ENV_DONE = 2 };
    // Active parts.
    enum Part : uint8_t { PART_PAD = 1, PART_CAMERA = 2 };
    // Placement: listener kind (low nibble), source kind (high nibble).
    enum Placement : uint8_t { LISTENER_NONE = 0, LISTENER_CAMERA = 1, SOURCE_POSITION = 2, SOURCE_UNIT = 3 };

    // One request.
    class Slot {
    public:
        Slot() = default;
        virtual ~Slot();
        // Gives back the resource and frees the slot.
        void release();

        rVibration* mpResource = nullptr;
        uint32_t mListNo = 0;
        uint32_t mPriority = 0;
        uint32_t mId = 0;
        uint8_t mPadMask = 0;
        uint8_t mCameraMask = 0;
        uint8_t mActiveParts = 0;
        uint8_t mPlacement = 0;
        uint32_t mElapsed = 0;
        uint16_t mFadeLength = 0;
        uint16_t mFadeElapsed = 0;
        uint32_t mState = 0;
        float mGain[kPadNum + kCameraNum] = {};
        float mLeftLevel = 0.0f;
        float mRightLevel = 0.0f;
        float mTargetRatio = 0.0f;
        KxVector3 mShake;
        KxVector3 mListenerPos;
        KxVector3 mSourcePos;
        // The unit the source follows; forgets a unit that leaves the
        // active states, so a slot outliving its unit never reads it.
        cUnitRef mSourceUnit;
        int32_t mSourceJoint = -1;

        uint32_t leftEnvelope() const { return mState & 0xF; }
        uint32_t rightEnvelope() const { return (mState >> 4) & 0xF; }
        uint32_t cameraEnvelope() const { return (mState >> 8) & 0xF; }
        bool isFinishing() const { return ((mState >> 12) & 0xF) == 1; }
        void setEnvelopes(uint32_t left, uint32_t right, uint32_t camera)
        {
            mState = (mState & 0xF000) | left | (right << 4) | (camera << 8);
        }
    };

    // The mixed output of one pad and one camera.
    struct PadOutput {
        uint8_t mActive = 0;
        float mLeft = 0.0f;
        float mRight = 0.0f;
    };
    struct CameraOutput {
        KxVector3 mEyeOffset;
        KxVector3 mTargetOffset;
        uint8_t mActive = 0;
    };

    sVibration();
    ~sVibration() override;
    void registerProperties(KxPropertyList* list) override;
    // Frees every slot, forgets the default resource and the outputs.
    void reset() override;
    void move() override;

    // The view matrix of camera k with accumulator k's offsets applied in
    // the camera's own axes.
    virtual void getShakenViewMatrix(KxMatrix44& out, uint32_t cameraNo, uCamera* camera);
    virtual uint32_t getTestPadMask() { return 1; }
    virtual uint32_t getTestCameraMask() { return 1; }
    // The "Request" event: a request from the test fields.
    virtual void requestTest();
    // Milliseconds: the main system's timer.
    virtual uint64_t getTime();

    // Target: pads in bits 0-7, cameras in bits 16-23. The resource
    // defaults to the default one. Each answers the request id or -1.
    int32_t requestVibration(uint32_t listNo, uint32_t priority, uint32_t target, rVibration* resource = nullptr);
    int32_t requestVibrationAt(uint32_t listNo, uint32_t priority, const KxVector3& position, uint32_t target,
                               rVibration* resource = nullptr);
    int32_t requestVibrationUnit(uint32_t listNo, uint32_t priority, cUnit* unit, int32_t joint, uint32_t target,
                                 rVibration* resource = nullptr);
    void stopVibration(int32_t id);
    void stopAll();
    // Every playing request fades out over seconds.
    void finish(float seconds);

    // For the pad system.
    bool isPadVibrating(uint32_t pad) const;
    uint32_t mixPadLeft(uint32_t pad, uint32_t level) const;
    uint32_t mixPadRight(uint32_t pad, uint32_t level) const;

    void setVibration(rVibration* resource);
    rVibration* getVibration() const { return mpVibration; }
    uint32_t getPadViewportNo(uint32_t pad) const { return mPadViewportNo[pad & 3]; }
    // Values past 7 wrap: -1 (down from 0) to 7, the others (up from 7) to 0.
    void setPadViewportNo(uint32_t pad, uint32_t viewport);
    const Slot& getSlot(uint32_t n) const { return mSlot[n & 7]; }
    const PadOutput& getPadOutput(uint32_t pad) const { return mPad[pad & 3]; }
    const CameraOutput& getCameraOutput(uint32_t camera) const { return mCamera[camera & 7]; }
    uint32_t getPadVibrationNum() const;
    uint32_t getCameraVibrationNum() const;
    uint32_t getDeltaTime() const { return mDeltaTime; }

    static sVibration* mpInstance;

    uint32_t mVibReqType = 0;
    uint32_t mVibPad = 1;
    uint32_t mVibCamera = 1;
    uint32_t mVibListNo = 0;
    uint32_t mVibPriority = 0;
    KxVector3 mVibPos;
    cUnitRef mpVibUnit;
    int32_t mVibUnitParentNo = -1;
    float mVibFinishTime = 1.0f;
    bool mPadVibrationEnable = true;
    bool mCameraVibrationEnable = true;
    float mDeltaTimeScale = 1.0f;

private:
    // The first free slot filled from the entry, or null when refused.
    Slot* accept(uint32_t listNo, uint32_t priority, uint32_t target, rVibration* resource);
    void stepSlot(Slot& slot, uint32_t milliseconds);
    void updateGains(Slot& slot);
    void stopEvent() { stopAll(); }
    void finishEvent() { finish(mVibFinishTime); }
    void requestEvent() { requestTest(); }
    uint32_t getPadViewportCount() const { return kPadNum; }
    KxObject* getVibUnitObject() const { return mpVibUnit.getObject(); }
    void setVibUnitObject(KxObject* object) { mpVibUnit.setObject(object); }
    KxObject* getVibrationObject() const;
    void setVibrationObject(KxObject* object);

    uint32_t mPadViewportNo[kPadNum] = {};
    rVibration* mpVibration = nullptr;
    uint32_t mVibrationId = 0;
    Slot mSlot[kSlotNum];
    uint64_t mClock = 0;
    uint32_t mDeltaTime = 0;
    PadOutput mPad[kPadNum];
    CameraOutput mCamera[kCameraNum];
};
