#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/effect/effect_list.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;
class cEffectJoint;
class cGpuParticleContext;
class cPrim;
class rSoundRequest;
class uEffect;
struct ParamCurve;
struct CurveBlendClock;

// cParticleManager: the common base of what an effect unit drives per list
// element (particle generators and particle nodes). It links the manager to
// its effect unit, its element's records (by offset in the list data) and
// its effect joint, keeps the random cursors and seed, the element's mode
// bits, the culling volume and the frame counter, and offers the kinds
// their shared services: curve clocks, frame-blended curves, seeds,
// directions, the element's vibration and sound, visibility and draw
// ordering. The effect unit owns its managers; one thread touches them.
class cParticleManager : public KxObject {
    KX_DTI_DECLARE(cParticleManager)

public:
    // mFlags bits.
    static constexpr uint32_t FLAG_ACTIVE = 1u << 0;
    static constexpr uint32_t FLAG_DRAWABLE = 1u << 1;
    static constexpr uint32_t FLAG_IN_VIEW = 1u << 2;
    static constexpr uint32_t FLAG_VIBRATING = 1u << 4;
    static constexpr uint32_t FLAG_VIBRATION_STOP = 1u << 5;
    static constexpr uint32_t FLAG_SOUND = 1u << 6;
    static constexpr uint32_t FLAG_END_REQUEST = 1u << 29;
    static constexpr uint32_t FLAG_HOLD_RELEASED = 1u << 30;
    static constexpr uint32_t FLAG_FINISHED = 1u << 31;
    // mType bits.
    static constexpr uint32_t TYPE_KEEP_HOLD = 1u << 28;
    static constexpr uint32_t TYPE_KIND_OWNED = 1u << 29;
    static constexpr uint32_t TYPE_SQUARE_ENVELOPE = 1u << 30;
    static constexpr uint32_t TYPE_DEPTH_OFFSET = 1u << 31;
    // Culling tests (low nibble of mCullByte).
    static constexpr uint32_t CULL_SPHERE = 1u << 0;
    static constexpr uint32_t CULL_BOX = 1u << 1;
    static constexpr uint32_t CULL_DISTANCE = 1u << 2;

    // Common record fields.
    static constexpr uint32_t COMMON_FLAGS = 8;
    static constexpr uint32_t COMMON_SEED_NUM = 15;
    static constexpr uint32_t COMMON_SEEDS = 16;
    static constexpr uint32_t COMMON_VIBRATION_KIND = 49;
    static constexpr uint32_t COMMON_VIBRATION_PARAM = 50;
    static constexpr uint32_t COMMON_VIBRATION_VALUE = 52;
    static constexpr uint32_t COMMON_VIBRATION_NO = 56;
    static constexpr uint32_t COMMON_VIBRATION_STOP = 58;
    static constexpr uint32_t COMMON_SOUND_NO = 60;
    static constexpr uint32_t COMMON_SOUND_FLAGS = 62;
    static constexpr uint32_t COMMON_CULL_TESTS = 160;
    static constexpr uint32_t COMMON_CULL_BLOCK = 190;
    // Body fields.
    static constexpr uint32_t BODY_PASS_MASK = 0;
    static constexpr uint32_t BODY_PASS_CODE = 1;
    static constexpr uint32_t BODY_DRAW_FLAGS = 4;
    static constexpr uint32_t BODY_WORD8 = 8;
    static constexpr uint32_t BODY_DEPTH_OFFSET = 16;
    static constexpr uint32_t BODY_PRIORITY = 20;
    static constexpr uint32_t BODY_MODES = 24;
    static constexpr uint32_t BODY_ALIGN = 27;
    static constexpr uint32_t BODY_DRAW_BLOCK = 60;
    static constexpr uint32_t BODY_MATERIAL = 62;
    static constexpr uint32_t kMaterialSize = 48;

    // Makes a manager of a kind; null stands for a failed allocation.
    using Factory = cParticleManager* (*)();
    static constexpr uint32_t kKindNum = 27;
    // Entries by kind code and variant (0 plain, 1 the variant class); the
    // kinds' own code fills them. Written at start-up only.
    static Factory sFactory[kKindNum][2];
    static Factory sUnitGeneratorFactory;
    // The entry of a kind (null above 26 or when empty) and its product.
    static cParticleManager* create(uint32_t kind, uint32_t variant);

    cParticleManager();
    ~cParticleManager() override;

    virtual bool setup(uEffect* owner, uint32_t elementNo, uint32_t number);
    virtual bool setBlock(void* block);
    virtual void loadElement();
    virtual void resetRandom();
    virtual void restart();
    virtual void setKeepHoldOff(bool off);
    virtual void beginFrame();
    virtual uint32_t getCapacity() { return 0; }
    virtual uint32_t getLiveCount() { return 0; }
    virtual bool prepare() { return true; }
    virtual void preStep() = 0;
    virtual void addOffset(const KxVector3& offset) = 0;
    virtual bool step() = 0;
    virtual void idleStep() = 0;
    virtual void postStep() = 0;
    virtual void draw(cDraw* list, uint32_t intensity, void* scratch) = 0;
    virtual bool isDrawable(cDraw* list);

    // ---- Unit mode: the unit generator's follow records ----
    // A child effect unit of the unit generator keeps one follow record in
    // its own buffer and moves like a particle of this manager: the
    // generator lays the record out, starts it fresh (serial, empty
    // pattern and flags, slots 0 current and 1 previous), steps it and
    // shows what the child takes from it. Other kinds keep none.
    struct UnitRecordState {
        KxVector4 previous;
        KxVector4 current;
        // The first vector of the record's coordinate block.
        KxVector4 velocity;
        // 0x1 expired, 0x80 travels along velocity, 0x100 velocity is in
        // world space.
        uint32_t frameFlags = 0;
    };
    virtual uint32_t getUnitRecordSize() const { return 0; }
    virtual void startUnitRecord(void*, uint32_t /*serial*/, float /*offsetFrames*/, uEffect* /*child*/) {}
    virtual void stepUnitRecord(void*) {}
    virtual UnitRecordState getUnitRecordState(const void*) const { return {}; }
    virtual void shiftUnitRecord(void*, const KxVector3& /*offset*/) {}

    // ---- Services ----
    void pickSeed();
    // The clock a curve header names (per particle: its age).
    uint32_t getCurveTime(uint32_t header, uint32_t particleAge) const;
    uint32_t getCurveFrame(uint32_t header, uint32_t particleAge) const;
    uint32_t getSourceTime(uint32_t header) const;
    uint32_t getSourceFrame(uint32_t header) const;
    // Curves blended between authored frames at the manager-level clock.
    uint32_t evalColorBlended(const ParamCurve& curve, uint32_t random) const;
    float evalScalarBlended(const ParamCurve& curve, float random) const;
    KxVector4 evalVectorBlended(const ParamCurve& curve, const KxVector3& random) const;
    // A direction record: local direction, then the world direction twice.
    struct Direction {
        KxVector4 local;
        KxVector4 world[2];
    };
    // Direction word: bits 8-11 axis code, 12-15 rotation order; angles follow.
    static void makeDirection(Direction& out, uint32_t directionWord, const KxVector3& angles, const KxMatrix44& base);
    const rSoundRequest* getElementSound() const;
    void startFeedback();
    void stopFeedback();

    // ---- Visibility and draw ordering ----
    bool isCulledInViewport(uint32_t viewport) const;
    uint32_t updateViewState();
    bool isCulledForDraw(cDraw* list) const;
    void updateDrawRange();
    bool copyMaterial(uint8_t (&outMaterial)[kMaterialSize], const uint8_t* source) const;
    int32_t getDepthPriority(cDraw* list);
    // The primitive recorder's parameter slots of the element's draw range
    // (32 bytes: lower, upper, mode, two values, last word) and of the
    // joint position with body word 8 (16 bytes).
    static constexpr uint32_t PRIM_PARAM_POSITION = 0;
    static constexpr uint32_t PRIM_PARAM_RANGE = 1;
    static constexpr uint32_t kRangeParamSize = 32;
    static constexpr uint32_t kPositionParamSize = 16;
    // Attaches the draw range and position parameters to prim's command
    // list (each skipped when the memory ran out) and gives the sort
    // priority; a negative sort key is passed back unchanged.
    int32_t attachDrawParams(cDraw* list, cPrim* prim);

    // Fields of the element's records; 0 without the record or past the
    // list data.
    uint32_t commonU8(uint32_t at) const { return readRecord(mCommonOffset, at, 1); }
    uint32_t commonU16(uint32_t at) const { return readRecord(mCommonOffset, at, 2); }
    uint32_t commonU32(uint32_t at) const { return readRecord(mCommonOffset, at, 4); }
    uint32_t bodyU8(uint32_t at) const { return readRecord(mBodyOffset, at, 1); }
    uint32_t bodyU16(uint32_t at) const { return readRecord(mBodyOffset, at, 2); }
    uint32_t bodyU32(uint32_t at) const { return readRecord(mBodyOffset, at, 4); }
    float bodyF32(uint32_t at) const;
    const rEffectList* getList() const;
    // The joint's position (row 3 of its matrix); the origin without one.
    KxVector3 getJointPosition() const;
    float getJointMaxScale() const;
    float getDrawRangeLower() const { return mDrawRange[0]; }
    float getDrawRangeUpper() const { return mDrawRange[1]; }

    uEffect* mpOwner = nullptr;
    cParticleManager* mpNext = nullptr;
    uint32_t mFlags = 7;
    uint16_t mNumber = 0xFFFF;
    uint16_t mElementNo = 0xFFFF;
    cEffectJoint* mpJoint = nullptr;
    int16_t mJointSlot = -1;
    uint16_t mJointNo = 0xFFFF;
    uint32_t mBlockSize = 0;
    void* mpBlock = nullptr;
    // The element's side resources in the list.
    const rEffectList::SideResources* mpResources = nullptr;
    // Released to the GPU particle system with the manager.
    cGpuParticleContext* mpGpuContext = nullptr;
    // Offsets of the element's records in the list data; 0 = absent. The
    // body, second and move records are the generator set-up's to set.
    uint32_t mCommonOffset = 0;
    uint32_t mBodyOffset = 0;
    uint32_t mSecondOffset = 0;
    uint32_t mMoveOffset = 0;
    uint32_t mType = 27;
    uint8_t mPassMask = 0;
    uint8_t mScenePass = 17;
    uint8_t mKindByte = 55;
    uint8_t mEmitState = 0;
    int32_t mRandomA = 0;
    int32_t mRandomB = 0;
    uint16_t mSeed = 0;
    uint8_t mAlignFlags = 0;
    uint8_t mCullByte = 0x20;
    KxVector4 mCullMin;
    KxVector4 mCullMax;
    float mCullRadius = 0.0f;
    float mCullDistance = 0.0f;
    int32_t mAge = 0;
    uint32_t mElementFlags = 0;
    uint32_t mDrawFlags = 0;
    uint32_t mMemoryUsed = 0;
    float mTimeRate = 1.0f;
    uint32_t mTimeRate256 = 256;
    uint32_t mBodyWord8 = 0;
    int32_t mVibration = -1;
    uint16_t mSoundNo = 0;
    uint16_t mSoundFlags = 0;

protected:
    uint32_t readRecord(uint32_t record, uint32_t at, uint32_t bytes) const;
    CurveBlendClock blendClock(uint32_t source) const;
    // The body's draw block offset (from the list data); 0 = none.
    uint32_t drawBlockOffset() const;
    // The position sorting measures: the effect's or the joint's, moved
    // toward the camera by the body's depth offset when asked.
    KxVector3 sortPosition(cDraw* list) const;

    float mDrawRange[2] = {0.0f, 1.0f};
};
