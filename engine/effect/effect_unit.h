#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/effect/base_effect.h"
#include "engine/effect/effect_block.h"
#include "engine/math/primitives.h"

class cDraw;
class cEffectJoint;
class cParticleGenerator;
class cParticleManager;
struct EmitArgs;
struct Particle;
struct ParticleMotion;
class rEffectList;

// uEffect: the unit that plays one effect list in the world, one particle
// manager per usable element, placed through effect joints. Created through
// its type record or the effect system's factory and owned by the unit
// system. The generators of the least drawing form (each drawing itself
// into a list with an alpha and the effect's buffer for that list) serve
// the units derived from it until the managers draw.
class uEffect : public uBaseEffect {
    KX_DTI_DECLARE(uEffect)

public:
    static constexpr uint32_t kViewportNum = 8;
    static constexpr uint32_t kListNum = 16;

    // A particle generator of the effect.
    class Generator {
    public:
        virtual ~Generator() = default;
        virtual void draw(cDraw* list, float alpha, void* buffer) = 0;
    };

    uEffect();
    ~uEffect() override;

    // Every generator with the alpha of the list's viewport, unless
    // hidden; then the managers.
    void draw(cDraw* list) override;
    void postMove() override;
    // True when the effect draws nothing.
    virtual bool isHidden() const { return mHidden; }

    // The path of the effect list, which names the effect's branches.
    const char* getEffectListPath() const { return mEffectListPath.c_str(); }
    void setEffectListPath(const char* path) { mEffectListPath = path ? path : ""; }
    // The effect's buffer for the list's worker.
    void* getBuffer(const cDraw* list);
    // Generators stay the caller's.
    void addGenerator(Generator* generator) { mGenerators.push_back(generator); }

    // Effect flag bits of the effect unit (the base's in uBaseEffect).
    static constexpr uint32_t EF_EVENT = 1u << 3;
    static constexpr uint32_t EF_TIMER_CONTROL = 1u << 6;
    static constexpr uint32_t EF_TEXTURE_OMIT = 1u << 7;
    static constexpr uint32_t EF_VB_INVALID = 1u << 8;
    static constexpr uint32_t EF_NO_FOG = 1u << 9;
    static constexpr uint32_t EF_JOINT_FIX = 1u << 14;
    static constexpr uint32_t EF_JOINT_UPDATE = 1u << 15;
    static constexpr uint32_t EF_CHAIN_RESET = 1u << 16;
    static constexpr uint32_t EF_UG_INVALID = 1u << 17;
    static constexpr uint32_t EF_CONST_UPDATE = 1u << 18;
    static constexpr uint32_t EF_UNIT_MODE = 1u << 19;
    static constexpr uint32_t EF_FOLLOW_PENDING = 1u << 20;
    static constexpr uint32_t EF_FOLLOW_FINISH = 1u << 21;
    static constexpr uint32_t EF_SE_STOP = 1u << 22;
    static constexpr uint32_t EF_PARENT_SYMMETRY = 1u << 23;
    static constexpr uint32_t EF_NO_ELEMENT = 1u << 24;
    static constexpr uint32_t EF_CREATE_FAILED = 1u << 25;
    static constexpr uint32_t EF_SETUP_FAILED = 1u << 26;
    static constexpr uint32_t EF_SCRATCH_SHORT = 1u << 28;

    void registerProperties(KxPropertyList* list) override;
    // The base translation, every joint in use and every live manager move
    // by the offset.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    // ---- Creation, joints and lifecycle ----
    // Plays a list: releases the managers, takes the list and its
    // attributes and, unless the scheduler defers it, creates the managers.
    void setResource(cResource* resource) override;
    void setEffectList(rEffectList* list);
    void setParent(cUnit* parent) override;
    using uBaseEffect::setParent;
    void finish() override;
    void restart() override;
    void clear() override;
    void keepHoldOff() override;
    // The base's timing reset, the follow record pending, full life.
    void resetTiming() override;
    KxMatrix44 getWorldMatrix(int32_t joint) override;
    // One manager per usable element, the joints and blocks, then each
    // manager started; any failure releases everything (flag bits 24-26).
    virtual bool initGenerators();
    virtual void releaseGenerators();
    // False when the parent, bound unit or parent effect died (dropped).
    virtual bool checkReferences();
    virtual bool isElementEnabled(uint32_t element) const;
    virtual void updateJointTransform(cEffectJoint& joint);
    // The parent's joint matrix; the symmetric partner's on a model parent
    // under ParentSymmetryMode when asked and the joint has one.
    virtual KxMatrix44 getParentJointMatrix(int32_t joint, bool symmetric);
    virtual KxMatrix44 getSecondParentJointMatrix(int32_t joint, bool symmetric)
    {
        return getParentJointMatrix(joint, symmetric);
    }
    void refreshJointFollowBits();
    bool isJointActive() const;
    // Null past the joints in use.
    cEffectJoint* getJoint(uint32_t slot) const;
    // The start operations: placement, masks, then the list.
    void startWithMatrix(rEffectList* list, uint32_t group, uint32_t material, const KxMatrix44& matrix,
                         const KxVector3& offset, uint32_t order);
    void startAt(rEffectList* list, uint32_t group, uint32_t material, const KxQuaternion& rotation,
                 const KxVector3& position, uint32_t order);
    void startOnParent(rEffectList* list, uint32_t group, uint32_t material, const KxQuaternion& rotation,
                       cUnit* parent, int32_t joint, const KxVector3& offset, uint32_t order);
    void startAtWithDir(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& dir,
                        const KxVector3& position, uint32_t order, uint32_t axisType);
    void startOnParentWithDir(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& dir, cUnit* parent,
                              int32_t joint, const KxVector3& offset, uint32_t order, uint32_t axisType);
    void startAsChild(rEffectList* list, uint32_t group, uint32_t material);
    // A child unit of a unit generator: follows the parent effect's record
    // of unitIndex, started offsetFrames into its motion.
    void startAsUnit(rEffectList* list, uint32_t group, uint32_t material, uEffect* parentEffect, int32_t unitIndex,
                     float offsetFrames);
    // A unit child moves by its follow record: started on the first step
    // after begin, stepped once per step, finishing the child when it
    // expires or the generator ends; the position, direction and world
    // matrix follow the record.
    void followParentUnit();
    // Turns the joint toward the camera of the first drawn view that has
    // one (both transforms when it has a second).
    void faceJointToView(cEffectJoint& joint);

    // ---- Services and hooks of the particle kinds ----
    // The managers' world queries, each under its own copy of the effect
    // system's collision template; 0 for no hit, else the hit's result
    // code. A segment shorter than FLT_EPSILON hits nothing.
    virtual int32_t querySegment(const KxLineSegment& segment, sCollision::TriangleInfo* hit);
    // The sphere of radius swept from start toward target; a hit leaves
    // target at the resolved position.
    virtual int32_t querySweep(sCollision::TriangleInfo* hit, KxVector3& target, const KxVector3& start, float radius);
    // Bounce and stop notifications of a manager's world hit.
    virtual uint32_t collisionHookA(cParticleManager*, const sCollision::TriangleInfo&) { return 0; }
    virtual uint32_t collisionHookB(cParticleManager*, const sCollision::TriangleInfo&) { return 0; }
    // Material flags of the bounce and the stop hit effect.
    virtual uint32_t getHitMaterialFlag(const sCollision::TriangleInfo&) { return mMaterialFlag; }
    virtual uint32_t getSecondHitMaterialFlag(const sCollision::TriangleInfo&) { return mMaterialFlag; }
    // Force of kind 1 adds force x factor to velocity (w 0); others move
    // nothing. The flags the motion step adds.
    virtual uint32_t applyForce(uint32_t kind, float factor, const KxVector4& force, KxVector4& velocity);
    // Asked by a generator's frame and placement refresh.
    virtual void frameRefreshHook(cParticleManager*) {}
    virtual void placementHook(cParticleManager*) {}
    virtual void emissionHook(cParticleGenerator*, Particle*, ParticleMotion*, EmitArgs*, float) {}
    // Moves an owner-driven particle; false kills it.
    virtual bool motionHook(cParticleGenerator*, Particle*, ParticleMotion*, bool) { return true; }
    // Takes over the given bits of another unit's flag word (hit effects).
    void copyUnitFlags(const uEffect& from, uint32_t mask) { mFlags = (mFlags & ~mask) | (from.mFlags & mask); }

    // ---- Per frame ----
    // move: the pre-step then the post-step (main thread); lateUpdate: the
    // step, on a job worker when the line runs in parallel.
    void move() override;
    void lateUpdate() override;
    virtual void preStep();
    virtual void postStep();
    virtual void step();

    // The manager's element sound: at its joint when positional (sound
    // flag bit 0), else at the effect; stopped at once with SeStopMode,
    // else released while it plays unless flag bit 1 keeps it.
    virtual void playElementSound(cParticleManager* manager);
    virtual void stopElementSound(cParticleManager* manager);

    // Another effect unit (child effects); null when allocation fails.
    virtual uEffect* createInstance();
    // The list's child effect, spawned once per start (mode cleared first),
    // placed from a manager's joint or this effect, with framesElapsed as
    // its first update's frames.
    void spawnChild(uint32_t framesElapsed);
    // Below the effect system's child level limit.
    bool canSpawnChild() const;
    void setChildLevelFrom(const uEffect& effect) { mChildLevel = uint8_t(effect.mChildLevel + 1); }
    // Raises the draw scratch size; false (and bit 28) when the effect
    // system's slice is smaller.
    bool requireDrawScratch(uint32_t bytes);
    // The timer of the parent effect; the own one without a parent effect.
    uint32_t getParentTimer() const { return mpParentEffect ? mpParentEffect->mTimer : mTimer; }
    // Rotation of Euler angles in order 0-5 (row vectors, v' = v M):
    // 0 Rx Ry Rz, 1 Rx Rz Ry, 2 Ry Rx Rz, 3 Ry Rz Rx, 4 Rz Rx Ry, 5 Rz Ry Rx;
    // the identity for other orders.
    static KxMatrix44 eulerToMatrix(const KxVector3& angles, uint32_t order);
    // An axis code's unit axis turned by that rotation.
    static KxVector3 eulerAxis(const KxVector3& angles, uint32_t order, uint32_t axis);

    bool mHidden = false;
    KxVector3 mParticle3DScale{1.0f, 1.0f, 1.0f};
    float mParticleScale = 1.0f;
    uint16_t mLifeLeft = 0;
    uint16_t mLifeFrame = 0;
    uint16_t mWaitFrame = 0;
    uint8_t mLightPriority = 127;
    // Depth in a chain of spawned child effects.
    uint8_t mChildLevel = 0;
    float mGravityCoef = 1.0f;
    uint32_t mDrawScratchSize = 0;
    int32_t mUnitIndex = -1;
    uint32_t mGroupFlag = 0xFFFFFFFF;
    uint32_t mMaterialFlag = 0xFFFFFFFF;
    uEffect* mpParentEffect = nullptr;
    uint32_t mRootStamp = 0;
    uint16_t mLiveChildren = 0;
    uint16_t mChildLoopFrame = 1;
    uint16_t mChildLifeFrame = 0;
    uint16_t mChildWaitFrame = 0;
    uint16_t mGeneratorNum = 0;
    uint16_t mGeneratorMoveNum = 0;
    uint16_t mJointNum = 0;
    uint16_t mJointMoveNum = 0;
    uint32_t mSerial = 0;
    uint32_t mGeneratorBuffSize = 0;
    cParticleManager* mpGenerators = nullptr;
    cEffectJoint* mpJoints = nullptr;
    // A unit child's follow record, after the managers' blocks.
    void* mpFollow = nullptr;
    float mWaitFrameCoef = 1.0f;
    float mBoundRadius = 50.0f;
    // Bits 0-11 child start offset in 1/256 frame, 12-15 spawn mode,
    // 16-31 remaining delay.
    uint32_t mChildSpawn = 0;
    int32_t mDrawDepthBias = 0;
    uint16_t mStepIndex = 0;

protected:
    // The managers that pass their visibility test, with the view's
    // intensity and the worker's scratch slice (null when short).
    void drawManagers(cDraw* list);
    // Each generator into list with alpha.
    void drawGenerators(cDraw* list, float alpha);

private:
    // Property accessors: flag bits, packed mode fields and setters with
    // rules (ranges, timer control, follow bits).
    template <uint32_t Bit>
    bool getFlagBit() const
    {
        return (mEffectFlags & Bit) != 0;
    }
    template <uint32_t Bit>
    void setFlagBit(bool on)
    {
        setEffectFlag(Bit, on);
    }
    template <uint32_t Shift>
    uint32_t getModeField() const
    {
        return getMode(Shift);
    }
    template <uint32_t Shift>
    void setModeField(uint32_t value)
    {
        setMode(Shift, value);
    }
    void setConstUpdateMode(bool on);
    uint32_t getAxisTypeValue() const { return getAxisType(); }
    void setAxisTypeValue(uint32_t type) { setAxisType(type); }
    uint32_t getRelationTypeValue() const { return getRelationType(); }
    void setRelationTypeValue(uint32_t type) { setRelationType(type); }
    uint32_t getTimerValue() const { return mTimer; }
    void setTimerValue(uint32_t timer);
    uint32_t getLoopFrameValue() const { return mLoopFrame; }
    void setLoopFrameValue(uint32_t frames);
    uint32_t getLifeFrameValue() const { return mLifeFrame; }
    void setLifeFrameValue(uint32_t frames);
    uint32_t getParticleVolumeValue() const { return getParticleVolume(); }
    void setParticleVolumeValue(uint32_t volume) { setParticleVolume(volume); }
    float getTransparencyValue() const { return getTransparency(0); }
    void setTransparencyValue(float value) { setTransparency(value); }
    KxVector3 getDirValue() const { return mDir; }
    void setDirValue(const KxVector3& dir) { setDir(dir); }
    bool getGroupAt(uint32_t i) const { return i < 32 && (mGroupFlag >> i & 1); }
    void setGroupAt(bool on, uint32_t i);
    bool getMaterialAt(uint32_t i) const { return i < 32 && (mMaterialFlag >> i & 1); }
    void setMaterialAt(bool on, uint32_t i);
    uint32_t getFlagBitCount() const { return 32; }
    KxObject* getParentObject() const { return mpParent; }
    void setParentObject(KxObject* parent);
    KxObject* getListObject() const;
    void setListObject(KxObject* object);
    uint32_t getGeneratorNumValue() const { return mGeneratorNum; }
    uint32_t getGeneratorMoveNumValue() const { return mGeneratorMoveNum; }
    uint32_t getJointNumValue() const { return mJointNum; }
    uint32_t getJointMoveNumValue() const { return mJointMoveNum; }
    uint32_t getGeneratorBuffSizeValue() const { return mGeneratorBuffSize; }

    bool createGenerators();
    bool allocateJoints();
    bool setupJoints();
    void applyListFlags();
    void beginSteps();
    void updateJoints();
    void stepGenerators();
    void refreshJointUsage();
    void replaceFollowingJoints();
    void idleGenerators();
    void postStepGenerators();
    // Joints in a zero-filled block of the unit's category, then the
    // managers' working blocks.
    EffectBlock mJointBuffer;
    std::string mEffectListPath;
    std::vector<Generator*> mGenerators;
    // Per worker list: a word the generators may keep state in.
    uint64_t mBuffers[kListNum] = {};
};
