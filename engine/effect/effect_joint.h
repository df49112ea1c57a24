#pragma once
#include <cstdint>

#include "engine/effect/effect_block.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

class uEffect;
class rEffectList;
struct ParamCurve;

// cEffectJoint: the transform one or more particle managers of an effect
// are placed with. The effect unit keeps one per joint number its managers
// use, in its own buffer; the record holds the joint's definition in the
// list by offset, its random scale and curve inputs, an optional rotation
// jitter (in an extra block), its start delay and its age. The effect unit
// composes the world matrix from the transforms built here.
class cEffectJoint {
public:
    // mFlags bits.
    static constexpr uint32_t FLAG_USED = 1u << 0;
    static constexpr uint32_t FLAG_ALWAYS = 1u << 1;
    static constexpr uint32_t FLAG_SCALE_CURVE = 1u << 4;
    static constexpr uint32_t FLAG_OFFSET_CURVE = 1u << 5;
    static constexpr uint32_t FLAG_ROTATION_CURVE = 1u << 6;
    // mState bits.
    static constexpr uint32_t STATE_TIMER_MASK = 0xF;
    static constexpr uint32_t STATE_HALF = 1u << 4;
    static constexpr uint32_t STATE_HALF_NOT = 1u << 5;
    static constexpr uint32_t STATE_SECOND = 1u << 6;
    static constexpr uint32_t STATE_FOLLOW = 1u << 7;
    static constexpr uint32_t STATE_MIRROR_REQUEST = 1u << 8;
    static constexpr uint32_t STATE_MIRRORED = 1u << 10;
    static constexpr uint32_t STATE_SCALE_OFFSET = 1u << 11;
    static constexpr uint32_t STATE_FACE_VIEW = 1u << 12;
    static constexpr uint32_t STATE_LOOK_AT_VIEW = 1u << 13;
    // Timer states.
    static constexpr uint32_t TIMER_NOT_STARTED = 0;
    static constexpr uint32_t TIMER_WAITING = 1;
    static constexpr uint32_t TIMER_RUNNING = 2;

    // Definition fields (from the definition's start) and its size.
    static constexpr uint32_t DEF_MODES = 0;
    static constexpr uint32_t DEF_FLAGS = 4;
    static constexpr uint32_t DEF_SCALE = 8;
    static constexpr uint32_t DEF_OFFSET = 32;
    static constexpr uint32_t DEF_ATTACH = 44;
    static constexpr uint32_t DEF_ROTATION = 48;
    static constexpr uint32_t DEF_OFFSET2 = 64;
    static constexpr uint32_t DEF_ROTATION2 = 80;
    static constexpr uint32_t DEF_SEED = 96;
    static constexpr uint32_t DEF_DELAY = 100;
    static constexpr uint32_t DEF_DELAY_SPREAD = 102;
    static constexpr uint32_t DEF_SCALE_CURVE = 104;
    static constexpr uint32_t DEF_OFFSET_CURVE = 106;
    static constexpr uint32_t DEF_ROTATION_CURVE = 108;
    static constexpr uint32_t DEF_JITTER = 110;
    static constexpr uint32_t kDefSize = 112;
    // Definition flag word bits.
    static constexpr uint32_t DEFFLAG_ALWAYS = 1u << 2;
    static constexpr uint32_t DEFFLAG_FOLLOW_PARENT = 1u << 3;
    // Jitter block: six (base, range) pairs, damping, seed.
    static constexpr uint32_t JITTER_DAMPING = 48;
    static constexpr uint32_t JITTER_SEED = 52;

    cEffectJoint() = default;
    cEffectJoint(const cEffectJoint&) = delete;
    cEffectJoint& operator=(const cEffectJoint&) = delete;

    // Joint n of the effect's list (its definition through the joint table).
    void bind(uEffect* effect, uint32_t jointNo, uint32_t slot);
    // The single joint of unit mode (the list's unit-joint definition).
    void bindUnitMode(uEffect* effect);
    // The curve-input and jitter block; false when allocation fails.
    bool allocateBlocks();
    void freeBlocks();
    void pickSeed();
    void reset();
    void stepTimer();
    void stepJitter();
    // Local rotation and offset without curves; updates mScale.
    void buildTransform(KxMatrix44& outRotation, KxVector4& outOffset);
    // Any joint, curves and jitter blended by rate.
    void buildTransformFull(KxMatrix44& outRotation, KxVector4& outOffset, float rate);
    void buildSecondTransform(KxMatrix44& outRotation, KxVector4& outOffset);
    // A joint curve at its clock, blended between authored frames.
    KxVector4 evalVectorBlended(const ParamCurve& curve, const KxVector3& random) const;
    static KxQuaternion eulerToQuaternion(const KxVector3& euler, uint32_t order);

    uint32_t getOrder1() const { return (mFlags >> 8) & 0xF; }
    uint32_t getOrder2() const { return (mFlags >> 12) & 0xF; }
    // Reference mode (0-1 full, 2 position only, 3 none) and scale field of
    // the main and second transforms.
    uint32_t getReferenceMode() const { return (mFlags >> 16) & 0xF; }
    uint32_t getScaleInherit() const { return (mFlags >> 20) & 0xF; }
    uint32_t getReferenceMode2() const { return (mFlags >> 24) & 0xF; }
    uint32_t getScaleInherit2() const { return (mFlags >> 28) & 0xF; }
    uint32_t getTimerState() const { return mState & STATE_TIMER_MASK; }
    bool hasCurves() const { return (mFlags & 0xF0) != 0; }
    bool hasJitter() const { return mJitter != nullptr; }
    // Definition fields; 0 without a definition or past the list data.
    uint32_t defU16(uint32_t at) const;
    uint32_t defU32(uint32_t at) const;
    float defF32(uint32_t at) const;
    uint32_t getDefOffset() const { return mDefOffset; }
    const KxVector4* getJitter() const { return mJitter; }
    const KxVector4* getCurveRandom() const { return mCurveRandom; }

    KxMatrix44 mMatrix;
    KxMatrix44 mMatrix2;
    KxVector3 mOffset;
    uint32_t mAttachNo = 0;
    KxQuaternion mRotation;
    KxVector4 mOffset2;
    KxQuaternion mRotation2;
    KxVector4 mPrevPos;
    KxVector4 mDelta;
    KxVector4 mScale;
    float mScaleFactor[3] = {};
    float mMaxScale = 0.0f;
    // Scale of the reference rows taken off by normalisation.
    KxVector3 mReferenceScale{1.0f, 1.0f, 1.0f};
    uEffect* mpOwner = nullptr;
    uint16_t mJointNo = 0;
    uint16_t mSlot = 0;
    uint32_t mFlags = 0;
    uint32_t mState = 0;
    uint16_t mSeed = 0;
    int32_t mRandom = 0;
    uint32_t mAge = 0;
    uint16_t mDelay = 0;
    uint16_t mDelayLeft = 0;

private:
    const rEffectList* list() const;
    // A curve of the definition at the u16 link field; false without.
    bool defCurve(uint32_t linkField, ParamCurve& outCurve) const;
    uint32_t randomSeed() const;
    // The rotation of Euler angles in order, mirrored when the joint is.
    KxMatrix44 rotationFromAngles(KxVector3 angles, uint32_t order) const;
    // buildTransform's rotation of a quaternion in an order.
    KxMatrix44 rotationOf(const KxQuaternion& q, uint32_t order) const;
    void updateScale(const float (&factor)[3]);

    // Offset of the definition in the list data; 0 = none.
    uint32_t mDefOffset = 0;
    EffectBlock mBlock;
    // Into the block: offset-curve and rotation-curve randoms.
    KxVector4* mCurveRandom = nullptr;
    // Into the block: jitter halves A and B, angular velocity.
    KxVector4* mJitter = nullptr;
};

// The unit axis of an axis code: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 and 6 +Z, 5 -Z,
// any other code zero; w 0.
KxVector4 axisByCode(uint32_t code);
// The joint's matrix with rows 0-2 scaled by its mScale.
void copyScaledJointMatrix(const cEffectJoint& joint, KxMatrix44& outMatrix);
