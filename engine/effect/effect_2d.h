#pragma once
#include <cstdint>

#include "engine/core/base/color.h"
#include "engine/core/property/property_value.h"
#include "engine/framework/coord.h"
#include "engine/math/vector.h"

class cDraw;
class cPrim;
class rEffect2D;
struct Particle2D;
namespace nDraw {
class Texture;
}

// uEffect2D: the unit that plays a 2D effect ("e2d") on the screen plane.
// Every enabled list entry becomes an emitter with its own particle pool,
// all in one buffer the unit owns; the unit steps them in whole frames at
// the effect's own rate and ends itself by its life, its end type, its
// parent or the effect system's kill range. Created through its type record
// or the effect system's factory and owned by the unit system; it moves and
// steps on the thread of its move line, a job worker when the line runs in
// parallel, and then touches only that worker's scratch slice.
class uEffect2D : public uCoord {
    KX_DTI_DECLARE(uEffect2D)

public:
    // State flags.
    enum State : uint16_t {
        STATE_FIRST_STEP = 0x1,
        STATE_SLEEP = 0x2,
        STATE_SCHEDULER = 0x4,
        STATE_EVENT = 0x8,
        STATE_RESTART = 0x10,
        STATE_END = 0x20,
        STATE_TIMER_CONTROL = 0x100,
        STATE_WORLD_POS = 0x200,
        STATE_SETUP_FAILED = 0x1000,
        STATE_NO_BUFFER = 0x2000,
        STATE_UNUSABLE = 0x4000,
    };
    // What a set-up or restart keeps of the state flags.
    static constexpr uint16_t kRestartKeep = 0x8FCD;
    // Control word fields.
    static constexpr uint32_t kKillNoMask = 0xFFFF;
    static constexpr uint32_t kPassShift = 16;
    static constexpr uint32_t kEndTypeShift = 20;
    static constexpr uint32_t kSizeAdjustShift = 24;
    static constexpr uint32_t kFieldMask = 0xF;
    static constexpr uint32_t CONTROL_SET_UP = 1u << 28;
    static constexpr uint32_t CONTROL_RENDER_TARGET = 1u << 29;
    static constexpr uint32_t kPassMax = 3;

    // One emitter: an enabled list entry with its particle pool. The
    // emitter logic owns the fields past the pool pointers.
    struct Emitter {
        enum Flag : uint16_t { FLAG_STEPPED = 0x1, FLAG_DRAWN = 0x2 };
        static constexpr uint8_t kKindInvalid = 5;

        uEffect2D* mpOwner = nullptr;
        uint16_t mNo = 0xFFFF;
        uint16_t mEntry = 0xFFFF;
        uint16_t mFlags = 7;
        uint16_t mParticleSize = 0;
        uint16_t mParticleCount = 0;
        KxVector4 mWorldAnchor;
        float mScreenOrigin[2] = {};
        const void* mpResources = nullptr; // rEffect2D::ElementResources
        uint8_t mHeaderCode = 0;
        uint8_t mKind = kKindInvalid;
        uint8_t mBlockAType = 0;
        uint8_t mPlacementType = 0;
        const uint8_t* mpHeader = nullptr;
        const uint8_t* mpKindRecord = nullptr;
        const uint8_t* mpBlockA = nullptr;
        const uint8_t* mpBlockB = nullptr;
        uint16_t mKindExtraOffset = 0;
        uint16_t mBlockAOffset = 0;
        uint16_t mBlockBOffset = 0;
        bool mbHold = true;
        Particle2D* mpLiveHead = nullptr;
        Particle2D* mpLiveTail = nullptr;
        Particle2D* mpFreeHead = nullptr;
        Particle2D* mpFreeTail = nullptr;
        uint8_t* mpPool = nullptr;
        uint32_t mDrawFlags = 0;
        // Emitter logic: emitting until finished.
        bool mbEmitting = false;
        // One material word per draw pass; bits 29-30 ask for the clip record.
        uint32_t mPassWord[kPassMax] = {};

        // The pool's record i.
        Particle2D* particle(uint32_t i) const;
        bool hasLive() const { return mpLiveHead != nullptr; }
    };

    uEffect2D();
    ~uEffect2D() override;

    // The unit's own properties after the base unit's (without the
    // transform ones).
    void registerProperties(KxPropertyList* list) override;

    // 16: the unit-group answer of every 2D effect.
    uint64_t getUnitGroup() override { return 16; }
    void move() override;
    // The unit's update: whole frames at the effect's rate.
    void postMove() override;
    bool getCenter(KxVector4* outCenter) override;
    // The file name of the resource's path, or the class name.
    const char* getName() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    void updateWorldMatrix() override;
    // A unit becomes the parent and turns world mode on; null drops the
    // parent and leaves world mode as it was.
    void setParent(cUnit* parent, int32_t joint) override;

    bool getSleepMode() const { return mState & STATE_SLEEP; }
    void setSleepMode(bool on) { setStateBit(STATE_SLEEP, on); }
    bool getRestartFlag() const { return mState & STATE_RESTART; }
    void setRestartFlag(bool on) { setStateBit(STATE_RESTART, on); }
    void setSchedulerMode(bool on) { setStateBit(STATE_SCHEDULER, on); }
    void setTimerControlMode(bool on) { setStateBit(STATE_TIMER_CONTROL, on); }
    bool getWorldPosMode() const { return mState & STATE_WORLD_POS; }
    void setWorldPosMode(bool on) { setStateBit(STATE_WORLD_POS, on); }
    virtual bool isParentValid() { return true; }

    // Plays the resource (null stops); sets the emitters up at once unless
    // scheduler mode is on.
    void setResource(rEffect2D* resource);
    void setResource(rEffect2D* resource, uint32_t groupFlag, uint32_t materialFlag);
    // True when the effect can play; failures set state bits 12-14.
    virtual bool setupEmitters();
    virtual void releaseEmitters();
    // Placement type 3: both position slots at the screen origin + first,
    // the pairs kept in the block-B area (second half first, then first).
    virtual void placeParticle(Emitter* emitter, Particle2D* particle, uint8_t* blockB, const float first[2],
                               const float second[2]);
    // Placement type 3, every frame: the current slot at the screen origin
    // + the block's second half.
    virtual bool updatePlacement(Emitter* emitter, Particle2D* particle, uint8_t* blockB);

    // Draws the emitters of a set-up, awake effect into the list's
    // primitive recorder for the unit's layer, or, when the resource has
    // render targets, into those targets from the main view only.
    void draw(cDraw* list) override;
    // Mode, layer, pass count and render-target fills from the common
    // header, and the scratch textures of render-target mode; false when a
    // target or a scratch texture has no surface.
    bool setupDraw();
    // The view whose draw fills the render targets: bit 0 of the list's
    // view mask.
    virtual bool isMainView(cDraw* list);
    // Render-target mode: the depth scratch of target i and the
    // intermediate of the normal map (target 2); null when not made.
    nDraw::Texture* getDepthScratch(uint32_t i) const { return i < kPassMax ? mpDepthScratch[i] : nullptr; }
    nDraw::Texture* getNormalScratch() const { return mpNormalScratch; }
    // 0-256: "mAlphaRate" under the distance fade from the list's eye.
    uint32_t getFadeStrength(cDraw* list) const;
    // One emitter by its kind's drawer; work is the per-draw scratch.
    void drawEmitter(Emitter* emitter, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass, uint8_t* work);

    // Where particles land on the screen: an offset (world mode), the
    // position scale and the uniform size factor.
    struct ScreenTransform {
        float offset[2] = {};
        float pos[2] = {1.0f, 1.0f};
        float size = 1.0f;
    };
    ScreenTransform getScreenTransform(const Emitter* emitter, cDraw* list) const;
    // The emitter number + "mDrawPriority": 32767 becomes 0, above 32766
    // clamps to 32766, negative (-1) skips the draw.
    int32_t getSortValue(const Emitter* emitter) const;

    // Events.
    void finish();
    void restart();
    void clear();
    void keepHoldOff();

    rEffect2D* getResource() const { return mpEffect2D; }
    uint16_t getState2D() const { return mState; }
    uint32_t getControl() const { return mControl; }
    bool isSetUp() const { return mControl & CONTROL_SET_UP; }
    uint32_t getEmitterNum() const { return mGeneratorNum; }
    Emitter* getEmitter(uint32_t i) const;
    uint32_t getGeneratorMoveNum() const { return mGeneratorMoveNum; }
    uint32_t getGeneratorBuffSize() const { return mGeneratorBuffSize; }
    uint32_t getFramesThisStep() const { return mFrames; }
    uint32_t getInterpolationWeight() const { return mInterpolationWeight; }
    uint32_t getLifeRemaining() const { return mLifeRemaining; }
    uint32_t getDrawWorkSize() const { return mDrawWorkSize; }
    void raiseDrawWorkSize(uint32_t bytes);
    uint32_t getTimer() const { return mTimer; }
    // Only while timer control is on.
    void setTimer(uint32_t timer);
    uint32_t getLifeFrame() const { return mLifeFrame; }
    // A different value also restarts the remaining life.
    void setLifeFrame(uint32_t frames);
    uint32_t getEndType() const { return field(kEndTypeShift); }
    void setEndType(uint32_t type) { setField(kEndTypeShift, type); }
    uint32_t getKillNo() const { return mControl & kKillNoMask; }
    void setKillNo(uint32_t no) { mControl = (mControl & ~kKillNoMask) | (no & kKillNoMask); }
    uint32_t getSizeAdjustType() const { return field(kSizeAdjustShift); }
    void setSizeAdjustType(uint32_t type) { setField(kSizeAdjustShift, type); }
    uint32_t getPassNum() const { return field(kPassShift); }

    float mBaseFps;
    float mDeltaTimeCoef = 1.0f;
    float mTimeInterpolationRate = 1.0f;
    uint32_t mDrawPriority = 0;
    uint16_t mLoopFrame = 1;
    uint16_t mWaitFrame = 0;
    uint32_t mGroupFlag = 0xFFFFFFFF;
    uint32_t mMaterialFlag = 0xFFFFFFFF;
    KxPropertyValue::Float2 mScreenPos;
    float mEffectScale = 1.0f;
    uint32_t mRTBaseMapColor = 0xFF000000;
    uint32_t mRTNormalMapColor = 0xFFFFFFFF;
    uint32_t mRTMaskMapAlpha = 0;
    float mAlphaRate = 1.0f;
    // Scene pass of the plain draw.
    uint8_t mLayer = 17;

private:
    // Property accessors.
    bool getStateBit(uint16_t bit) const { return mState & bit; }
    bool getSchedulerMode() const { return getStateBit(STATE_SCHEDULER); }
    bool getEventMode() const { return getStateBit(STATE_EVENT); }
    void setEventMode(bool on) { setStateBit(STATE_EVENT, on); }
    bool getTimerControlMode() const { return getStateBit(STATE_TIMER_CONTROL); }
    float getDeltaTimeCoef() const { return mDeltaTimeCoef; }
    void setDeltaTimeCoef(float coef) { mDeltaTimeCoef = coef; }
    uint32_t getLoopFrameValue() const { return mLoopFrame; }
    void setLoopFrameValue(uint32_t v) { mLoopFrame = uint16_t(v); }
    uint32_t getWaitFrameValue() const { return mWaitFrame; }
    void setWaitFrameValue(uint32_t v) { mWaitFrame = uint16_t(v); }
    bool getGroupAt(uint32_t i) const { return i < 32 && (mGroupFlag >> i & 1); }
    void setGroupAt(bool on, uint32_t i);
    bool getMaterialAt(uint32_t i) const { return i < 32 && (mMaterialFlag >> i & 1); }
    void setMaterialAt(bool on, uint32_t i);
    uint32_t getFlagBitCount() const { return 32; }
    KxObject* getParentObject() const { return mpParent; }
    void setParentObject(KxObject* parent);
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);
    uint32_t getGeneratorNumValue() const { return mGeneratorNum; }
    KxColor getRTBaseMapColorValue() const;
    void setRTBaseMapColorValue(KxColor colour);
    KxColor getRTNormalMapColorValue() const;
    void setRTNormalMapColorValue(KxColor colour);
    uint32_t getRTMaskMapAlpha() const { return mRTMaskMapAlpha; }
    void setRTMaskMapAlpha(uint32_t alpha) { mRTMaskMapAlpha = alpha; }

    void setStateBit(uint16_t bit, bool on) { mState = on ? uint16_t(mState | bit) : uint16_t(mState & ~bit); }
    uint32_t field(uint32_t shift) const { return (mControl >> shift) & kFieldMask; }
    void setField(uint32_t shift, uint32_t v)
    {
        mControl = (mControl & ~(kFieldMask << shift)) | ((v & kFieldMask) << shift);
    }
    // Back to frame 0: the shared part of set-up and restart.
    void resetTime();
    // Sleep in scheduler mode, else kill.
    void endUnit();
    // Before set-up: a parent no longer live is dropped and ends the unit.
    bool dropDeadParent();
    // The end type's answer to a lost parent.
    void actOnLostParent();
    bool isParentLive() const;
    void freeBuffer();
    void releaseScratch();
    // Every render target in turn: filled, drawn into by the emitters with
    // the target's pass, composed (normal map) and its mip chain rebuilt.
    void drawRenderTargets(cDraw* list);
    // The fill colour of render target i (0xAARRGGBB words as red, green,
    // blue, alpha).
    void getTargetFill(uint32_t i, float (&out)[4]) const;
    // The common header's design size; 0 takes the viewport's.
    void getDesignSize(cDraw* list, int32_t& w, int32_t& h) const;
    void drawSprites(Emitter* emitter, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass);
    // Kinds 1-3: ribbons, textured and coloured strips.
    void drawLines(Emitter* emitter, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass, uint8_t* work);
    // Kind 4: the element's model once per particle into a square around
    // it.
    void drawModels(Emitter* emitter, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass);

    uint16_t mState = STATE_FIRST_STEP;
    uint8_t mFrames = 1;
    uint32_t mTimer = 0;
    uint32_t mInterpolationWeight = 256;
    uint32_t mDrawWorkSize = 0;
    uint16_t mLifeRemaining = 0;
    uint16_t mLifeFrame = 0;
    uint16_t mGeneratorNum = 0;
    uint16_t mGeneratorMoveNum = 0;
    uint32_t mGeneratorBuffSize = 0;
    uint8_t* mpBuffer = nullptr;
    rEffect2D* mpEffect2D = nullptr;
    nDraw::Texture* mpDepthScratch[kPassMax] = {};
    nDraw::Texture* mpNormalScratch = nullptr;
    uint32_t mControl;
};
