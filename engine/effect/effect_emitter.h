#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

class rEffectList;
class uCamera;
class uEffect;

// uEffectEmitter: a placeable unit that plays an effect list by creating
// effect units on request. One-shot (mControlFlag 0): each raised
// mEmitFlag starts a new effect bound to the emitter. Controlled: while
// mEmitFlag is up one kept effect lives and takes the settings the control
// bits select every frame. Placement at the emitter, on a parent (or one of
// its joints) or in front of a camera. Holds one reference to its list.
class uEffectEmitter : public cUnit {
    KX_DTI_DECLARE(uEffectEmitter)

public:
    // mControlFlag bits.
    static constexpr uint32_t CONTROL_END_ON_CLEAR = 0x1;
    static constexpr uint32_t CONTROL_CHAIN_RESET = 0x2;
    static constexpr uint32_t CONTROL_DRAW = 0x4;
    static constexpr uint32_t CONTROL_DRAW_MODE = 0x8;
    static constexpr uint32_t CONTROL_PARENT_NO = 0x10;
    static constexpr uint32_t CONTROL_CHILD_LOOP = 0x20;
    static constexpr uint32_t CONTROL_CHILD_LIFE = 0x40;
    static constexpr uint32_t CONTROL_CHILD_WAIT = 0x80;
    static constexpr uint32_t CONTROL_SPEED = 0x100;
    static constexpr uint32_t CONTROL_TIMER = 0x200;
    static constexpr uint32_t CONTROL_PARTICLE_SCALE = 0x400;
    static constexpr uint32_t CONTROL_SCALE = 0x800;
    static constexpr uint32_t CONTROL_PLACEMENT = 0x1000;

    uEffectEmitter();
    ~uEffectEmitter() override;

    void registerProperties(KxPropertyList* list) override;
    void init() override;
    void move() override;
    // Adds the offset to mPos.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // Unless protected, the unit dies; in every case a live kept effect is
    // killed and forgotten and the list released.
    void kill() override;

    // A different list first ends the kept effect.
    void setEffectList(rEffectList* list);
    rEffectList* getEffectList() const { return mpEffectList; }
    // The line after the emitter's own when the request is not later.
    void setEffectMoveLine(uint32_t line);
    uint32_t getEffectMoveLine() const { return mEffectMoveLine; }
    // The kept effect by mEndType: 0 finish, 1 kill, 2 hold release; then
    // forgotten.
    void endEffect();
    // [R(mQuat); (mOfs, 1)] under the parent's world or joint matrix.
    KxMatrix44 calcParentMatrix(int32_t joint) const;
    // [R(mQuat); (mOfs, 1)] in a frame at the camera's eye facing its
    // look-at point (horizontally with mCameraConstType 1).
    KxMatrix44 calcCameraMatrix() const;
    uEffect* getKeptEffect() const { return mpEffect; }
    KxVector3 getAngle() const;
    void setAngle(const KxVector3& angles);

    bool mEmitFlag = false;
    bool mEventMode = true;
    bool mSyncUpdateMode = false;
    bool mTimerControlMode = false;
    bool mUGInvalidMode = false;
    bool mEffectTrans = true;
    bool mChainResetFlag = false;
    bool mShowMatrix = false;
    uint32_t mControlFlag = 0;
    uint16_t mKillNo = 0;
    uint32_t mGroupFlag = 0xFFFFFFFF;
    uint32_t mMaterialFlag = 0xFFFFFFFF;
    cUnit* mpParent = nullptr;
    uCamera* mpCamera = nullptr;
    uint8_t mParentConstType = 0;
    uint8_t mCameraConstType = 0;
    uint8_t mEffectDrawMode = 1;
    float mShowSize = 20.0f;
    int32_t mParentNo = -1;
    uint8_t mOrder = 4;
    uint8_t mAxisType = 6;
    uint8_t mRelationType = 0;
    uint8_t mEndType = 0;
    uint16_t mLoopFrame = 1;
    uint16_t mLifeFrame = 0;
    uint16_t mWaitFrame = 0;
    uint16_t mChildLoopFrame = 1;
    uint16_t mChildLifeFrame = 0;
    uint16_t mChildWaitFrame = 0;
    float mPlaySpeed = 1.0f;
    uint32_t mTimer = 0;
    float mParticleScale = 1.0f;
    KxVector3 mParticle3DScale{1.0f, 1.0f, 1.0f};
    KxVector3 mGeneratorScale{1.0f, 1.0f, 1.0f};
    KxVector3 mPos;
    KxVector3 mOfs;
    KxQuaternion mQuat;
    KxVector3 mDir{0.0f, 0.0f, 1.0f};

private:
    // Copies the selected settings into the kept effect, in the order 1, 2,
    // 3, 5-11, 4; then the placement with bit 12.
    void applyControl();
    void updatePlacement();
    // Creates, hands over, starts and keeps or binds one effect.
    void emit();
    void handOver(uEffect& effect) const;
    void start(uEffect& effect);
    uint32_t lineFor(uint32_t requested) const;
    KxMatrix44 orientation() const;

    KxObject* getParentObject() const;
    void setParentObject(KxObject* object);
    KxObject* getCameraObject() const;
    void setCameraObject(KxObject* object);
    KxObject* getListObject() const;
    void setListObject(KxObject* object);
    bool getGroupAt(uint32_t i) const { return i < 32 && (mGroupFlag >> i & 1); }
    void setGroupAt(bool on, uint32_t i);
    bool getMaterialAt(uint32_t i) const { return i < 32 && (mMaterialFlag >> i & 1); }
    void setMaterialAt(bool on, uint32_t i);
    uint32_t getFlagBitCount() const { return 32; }

    uint16_t mEffectMoveLine;
    rEffectList* mpEffectList = nullptr;
    uEffect* mpEffect = nullptr;
};
