#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/effect/effect_block.h"
#include "engine/effect/particle_manager.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cUnit;

// The common head of every particle record of a generator's pool; a kind's
// own fields follow it up to the generator's headerSize.
struct Particle {
    Particle* prev = nullptr;
    Particle* next = nullptr;
    uint16_t index = 0;
    uint16_t serial = 0;
    uint16_t frameFlags = 0;
    uint8_t pattern = 0;
    // Bit 0 current position slot, bit 1 previous slot, bit 2 in use.
    uint8_t slotBits = 0;
    uint32_t attrFlags = 0;
    uint32_t age = 0;
    uint32_t kindWord = 0;
    // Bit 13 hidden.
    uint32_t drawWord = 0;
    KxVector4 pos[2];
    float size[2] = {};
    float sizeRate = 0.0f;
    cUnit* attachedUnit = nullptr;
    uint32_t levelFixed[2] = {};
    float level = 0.0f;
    float levelSeed = 0.0f;

    static constexpr uint8_t SLOT_CURRENT = 0x1;
    static constexpr uint8_t SLOT_PREVIOUS = 0x2;
    static constexpr uint8_t SLOT_IN_USE = 0x4;
    static constexpr uint32_t DRAW_HIDDEN = 1u << 13;

    uint32_t current() const { return slotBits & SLOT_CURRENT; }
    uint32_t previous() const { return (slotBits >> 1) & 1; }
};

// The motion block of a particle (one per pool index). Only the leading
// motionStride bytes of it exist for a motion layout: the flight layouts
// stop before the swirl fields, drag flight before accel.
struct ParticleMotion {
    KxVector4 travelDir;
    // Bits 0-1: 0 frozen, 1 moving with collision, 2 moving, 3 dead; bit 4
    // collision radius growing.
    uint8_t runState = 0;
    uint8_t bouncesLeft = 0;
    uint8_t collisionSkip = 0;
    uint8_t forceId = 0;
    float forceWeight = 0.0f;
    float collisionRadius = 0.0f;
    float bounceFactor = 0.0f;
    float speed = 0.0f;
    float dragOrAccel = 0.0f;
    float gravity = 0.0f;
    float sink = 0.0f;
    float dirSeed[3] = {};
    float speedSeed = 0.0f;
    float gravitySeed = 0.0f;
    uint16_t motionFlags = 0;
    uint16_t countdown = 0;
    float pathPos[2] = {};
    KxVector4 velocity;
    // Acceleration; the swirl centre of the swirl variants.
    KxVector4 accel;
    KxVector4 swirlAngles;
    KxVector4 swirlSpin;
    float swirlRadius = 0.0f;
    float swirlRadiusSpeed = 0.0f;
    float swirlPhase = 0.0f;
    float swirlPhaseSpeed = 0.0f;

    static constexpr uint8_t RUN_FROZEN = 0;
    static constexpr uint8_t RUN_COLLIDE = 1;
    static constexpr uint8_t RUN_MOVE = 2;
    static constexpr uint8_t RUN_DEAD = 3;
    static constexpr uint8_t RUN_MASK = 3;
    static constexpr uint8_t RUN_RADIUS_GROWS = 0x10;
    static constexpr uint8_t RUN_GRAVITY_SCALED = 0x4;

    static constexpr uint16_t MF_DIR_CURVE = 0x10;
    static constexpr uint16_t MF_ANGLE_CURVE = 0x20;
    static constexpr uint16_t MF_SPEED_CURVE = 0x40;
    static constexpr uint16_t MF_SINK_CURVE = 0x80;
    static constexpr uint16_t MF_JUMP = 0x100;
    static constexpr uint16_t MF_FOLLOW = 0x200;
    static constexpr uint16_t MF_COUNTDOWN = 0x400;
};
static_assert(sizeof(ParticleMotion) == 160);

// An emitter object whose own counter replaces cursor A for the emissions
// made through it (generators sharing it draw one interleaved sequence).
struct ParticleEmitCounter {
    uint16_t random = 0;
};

// The emission record the frame step hands to emit.
struct EmitArgs {
    KxVector4 origin;
    uint32_t tag = 0;
    uint16_t stripIndex = 0;
    uint16_t stripCount = 0;
    float stripA = 0.0f;
    float stripB = 0.0f;
    float weight = 1.0f;
    float fraction = 0.0f;
    ParticleEmitCounter* emitter = nullptr;
};

// The draw source of emission: cursor A, or the emitter's own counter.
class EmitRandom {
public:
    EmitRandom(int32_t& cursor, ParticleEmitCounter* emitter) : mCursor(cursor), mEmitter(emitter) {}
    uint32_t u32();
    float f32();

private:
    int32_t& mCursor;
    ParticleEmitCounter* mEmitter;
};

// The start of a pattern animation that drawPatternAnim fills for a kind.
struct PatternAnimStart {
    uint32_t animFlags = 0;
    uint32_t startPattern = 0;
    float animTime = 0.0f;
    float animRate = 0.0f;
    float animSeed = 0.0f;
};

// Three (base, range) pairs for x, y and z.
struct RangeSet {
    float pair[3][2] = {};
};

// How a kind draws a two-component extent: ranges, rates, curves (offsets
// from the body, 0 = none) and the range-first switches.
struct ExtentSpec {
    float xBase = 0.0f, xRange = 0.0f, yBase = 0.0f, yRange = 0.0f;
    float xRateBase = 0.0f, xRateRange = 0.0f, yRateBase = 0.0f, yRateRange = 0.0f;
    uint32_t copied = 0;
    uint32_t xCurve = 0, yCurve = 0;
    uint32_t xRangeFirst = 0, yRangeFirst = 0;
};

// The extent block inside a kind's particle record.
struct ExtentBlock {
    float value[2][2];
    float rate[2];
    uint32_t kindWord;
    uint32_t copied;
};

// The rotation fields that rotating kinds start their own part with.
struct RotationFields {
    KxVector4 rotAngles[2];
    KxVector4 kindOwned[2];
    KxVector4 rotSpin;
};

// A pair of scrolling texture offsets inside a kind's particle record.
struct ScrollRecord {
    float scroll[2][2];
    float scrollRate[2];
    float damping;
};

// Where a scroll pair's curves (offsets from the body, 0 = none) and modes
// (0 absolute, else additive) come from.
struct ScrollSource {
    uint32_t curve[2] = {};
    uint32_t mode[2] = {};
};

struct PatternAnimBlock;

// cParticleGenerator: the base of every particle kind. It owns nothing of
// the pool (a slice of the effect unit's block) but carves it into records
// and per-particle block arrays, keeps the live and free lists (first in,
// first out), reads the element's generator-wide settings, runs the
// emission schedule, emits and moves particles, and offers the kinds their
// attribute draws and steps. Only the thread moving its effect unit
// touches it.
class cParticleGenerator : public cParticleManager {
    KX_DTI_DECLARE(cParticleGenerator)

public:
    // Common record fields.
    static constexpr uint32_t COMMON_CAPACITY = 12;
    static constexpr uint32_t COMMON_ORIENT = 48;
    static constexpr uint32_t COMMON_SIZE = 64;
    // Schedule ranges: (u16 base, u16 spread) pairs and f32 growth steps.
    static constexpr uint32_t COMMON_COUNT = 72;
    static constexpr uint32_t COMMON_REPEAT = 76;
    static constexpr uint32_t COMMON_INTERVAL = 80;
    static constexpr uint32_t COMMON_INTERVAL_STEP = 84;
    static constexpr uint32_t COMMON_PAUSE = 88;
    static constexpr uint32_t COMMON_PAUSE_STEP = 92;
    static constexpr uint32_t COMMON_SHAPE_BLOCK = 96;
    // Both loop delays (the unit generator has its own common record).
    static constexpr uint32_t COMMON_LOOP_DELAY = 172;
    static constexpr uint32_t COMMON_SHAPE_KIND = 120;
    static constexpr uint32_t COMMON_SHAPE_DIR = 121;
    static constexpr uint32_t COMMON_EMIT_FLAGS = 122;
    static constexpr uint32_t COMMON_INHERIT = 123;
    static constexpr uint32_t COMMON_STRIP_MODE = 124;
    static constexpr uint32_t COMMON_BLEND = 128;
    static constexpr uint32_t COMMON_SHAPE_SCALE = 136;
    static constexpr uint32_t COMMON_SHAPE_COUNT = 160;
    static constexpr uint32_t COMMON_PROBE_LENGTH = 164;
    static constexpr uint32_t COMMON_PROBE_OFFSET = 168;
    static constexpr uint32_t COMMON_SERIAL_FLAG = 176;
    static constexpr uint32_t COMMON_COUNT_CURVE = 180;
    static constexpr uint32_t COMMON_SHAPE_CURVE = 182;
    // Body fields of the generator.
    static constexpr uint32_t BODY_DIR_FLAGS = 2;
    static constexpr uint32_t BODY_PATTERN_BASE = 28;
    static constexpr uint32_t BODY_PATTERN_COUNT = 29;
    static constexpr uint32_t BODY_LEVEL = 32;
    static constexpr uint32_t BODY_DIRECTION = 62;
    // Second record: the fade envelopes' flag word.
    static constexpr uint32_t SECOND_FLAGS = 12;
    // Move record fields.
    static constexpr uint32_t MOVE_FLAGS = 0;
    static constexpr uint32_t MOVE_WORD4 = 4;
    static constexpr uint32_t MOVE_COLLISION = 6;
    static constexpr uint32_t MOVE_PATH_DATA = 112;
    static constexpr uint32_t MOVE_PATH_POINTS = 120;

    // Element flag bits (common +8).
    static constexpr uint32_t ELEM_MARK_ON_STOP = 1u << 0;
    static constexpr uint32_t ELEM_LOOP = 1u << 1;
    static constexpr uint32_t ELEM_NO_LOD = 1u << 2;
    static constexpr uint32_t ELEM_COUNT_CURVE = 1u << 9;
    // mFlags bits of the generator.
    static constexpr uint32_t FLAG_COUNT_CURVE = 1u << 9;
    static constexpr uint32_t FLAG_SHAPE_CURVE = 1u << 10;
    static constexpr uint32_t FLAG_REFRESHED = 1u << 16;
    static constexpr uint32_t FLAG_PLACED = 1u << 17;
    // Schedule states.
    enum : uint8_t {
        EMIT_START = 0,
        EMIT_WAIT = 1,
        EMIT_INTERVAL = 2,
        EMIT_EMITTING = 3,
        EMIT_PAUSE = 4,
        EMIT_STOPPED = 5,
        EMIT_LOOPING = 6,
    };
    static constexpr uint32_t kMotionLayoutShift = 16;
    static constexpr uint32_t kMotionVariantShift = 20;
    static constexpr uint32_t kEnvelopeShift = 12;

    cParticleGenerator();
    ~cParticleGenerator() override;

    bool setup(uEffect* owner, uint32_t elementNo, uint32_t number) override;
    bool setBlock(void* block) override { return setPool(block); }
    void loadElement() override;
    void resetRandom() override { resetSchedule(); }
    void restart() override;
    void setKeepHoldOff(bool immediate) override { stopEmission(immediate); }
    void beginFrame() override { ownerRefresh(); }
    uint32_t getCapacity() override { return capacity; }
    uint32_t getLiveCount() override { return drawnCount; }
    bool prepare() override { return allocSideBuffer(0); }
    void preStep() override { placementRefresh(); }
    void addOffset(const KxVector3& offset) override;
    bool step() override { return frameStep(); }
    void idleStep() override {}
    void postStep() override {}
    bool isDrawable(cDraw* list) override;
    // One particle's place, direction, motion and envelope; false when it
    // was not placed (the caller frees it).
    virtual bool emit(Particle& p, EmitArgs& a);
    // Moves every live particle and runs the envelopes; false when idle.
    virtual bool update();

    // ---- Pool ----
    bool computePoolLayout(uint32_t headerBytes, uint32_t extraBytes);
    bool allocSideBuffer(uint32_t kindBytes);
    void stopEmission(bool immediate);
    // The successor in the live list.
    Particle* freeParticle(Particle* p);
    void releaseAll();
    uint32_t thinCount(uint32_t n);
    uint32_t getLodLevel(cDraw* list) const;
    static uint32_t getMotionBlockSize(uint32_t layout);
    static uint32_t getEnvelopeBlockSize(uint32_t type);
    void addOffsetToParticles(const KxVector3& v);
    bool refreshDirectionRecord();
    void replaceFree(Particle& p, ParticleMotion& m);
    void replaceFreeSwirl(Particle& p, ParticleMotion& m);
    Particle* allocParticle(uint32_t serial);
    bool setPool(void* memory);
    Particle* recordAt(uint32_t i) const;
    // Null for a layout without a motion block.
    ParticleMotion* motionOf(const Particle& p) const;
    void* envelopeOf(const Particle& p) const;
    void* extraOf(const Particle& p) const;
    uint32_t getMotionLayout() const { return (mType >> kMotionLayoutShift) & 0xF; }
    uint32_t getMotionVariant() const { return (mType >> kMotionVariantShift) & 0xF; }
    uint32_t getEnvelopeType() const { return (mType >> kEnvelopeShift) & 0xF; }
    uint32_t getParticleVolume() const { return mCullByte >> 4; }

    // ---- Frame step and schedule ----
    bool frameStep();
    void placementRefresh();
    void ownerRefresh();
    void resetSchedule();
    uint32_t scheduleCount();
    uint32_t scheduleCountUnit();
    bool nextInterval();
    bool nextPause();
    void turnDirectionRecord();
    void markParticles();

    // ---- Emission ----
    bool placeNewParticle(Particle& p, ParticleMotion* m, EmitArgs& a);
    void initMotion(Particle& p, ParticleMotion& m, EmitArgs& a);
    void initMotionCommon(ParticleMotion& m, EmitArgs& a);
    bool probeSurface(KxVector3& world, KxVector3& local, KxVector3& dir, bool haveDir);

    // ---- Orientation and shapes ----
    static KxMatrix44 alignAxis(uint32_t code, const KxVector3& dir);
    // Shape bases: rows 0-2 the basis, row 3 zero. flags bit 7 aligns to
    // dir, bit 8 gives dir in world space.
    void buildBasisStretched(KxMatrix44& out, uint32_t flags, const KxVector3& euler, const KxVector3& dir,
                             const KxVector3& scale) const;
    void buildBasisScaled(KxMatrix44& out, uint32_t flags, const KxVector3& euler, const KxVector3& dir,
                          const KxVector3& scale) const;
    void buildBasis(KxMatrix44& out, uint32_t flags, const KxVector3& euler, const KxVector3& dir, float size) const;
    void makeEmitDirection(KxVector4& out, const KxVector3& euler, const KxVector3& target, uint32_t flags);
    void pickLaunchDirection(KxVector4& out, const KxVector3& v) const;
    void shapePoint(KxVector4& out, uint32_t serial, uint32_t kind, uint32_t count, const float (&block)[6],
                    ParticleEmitCounter* emitter);
    void shapePointCurve(KxVector4& out, uint32_t serial, ParticleEmitCounter* emitter);
    void travelAngles(KxVector3& out, const Particle& p) const;

    // ---- Update ----
    void beginParticleFrame(Particle& p, uint16_t baseFlags);
    bool updateParticle(Particle& p, ParticleMotion& m);
    bool stepFlight(Particle& p, ParticleMotion& m, bool drag, bool collide);
    bool stepSimpleFlight(Particle& p, ParticleMotion& m, bool drag);
    bool stepSwirl(Particle& p, ParticleMotion& m, bool collide);
    bool stepOwnerDriven(Particle& p, ParticleMotion& m);

    // ---- Attribute draws (cursor B) ----
    float drawSize(Particle& p, float minSize);
    void drawLevel(Particle& p);
    void drawColor(uint32_t& out);
    void drawColor2(uint32_t& out);
    void drawPatternAnim(Particle& p, PatternAnimStart& out);
    uint32_t drawFrameRange(uint32_t r) const;
    bool drawExtent(Particle& p, const ExtentSpec& spec, uint32_t blockOffset);
    void drawRotation(Particle& p, const RangeSet& angleRanges, const RangeSet& spinRanges, uint32_t curveOffset);
    void drawRotationTo(Particle& p, KxVector4& outAngles, KxVector4& outSpin, const RangeSet& angleRanges,
                        const RangeSet& spinRanges, uint32_t curveOffset);
    void drawVector(Particle& p, KxVector4& value, KxVector4& rate, const RangeSet& valueRanges,
                    const RangeSet& rateRanges, uint32_t curveOffset);

    // ---- Attribute services ----
    void pickPattern(Particle& p);
    static bool setAnimFrame(PatternAnimBlock& anim, float frame);
    bool advancePatternAnim(Particle& p, PatternAnimBlock& anim, float seed);
    void updateLevel(Particle& p);
    bool updateSizeAttr(Particle& p, float minSize);
    void updateRotation(Particle& p, uint32_t curveOffset, float damping);
    void updateVectorAttr(Particle& p, KxVector4& curSlot, const KxVector4& prevSlot, KxVector4& rateOrSeed,
                          uint32_t curveOffset, float damping);
    void updateScrollPair(Particle& p, const ScrollSource& source, uint32_t recordOffset);
    void refreshParticleAxes();
    // A kind's fields at a byte offset inside the particle record.
    template <class T>
    static T& fieldAt(Particle& p, uint32_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(&p) + offset);
    }

    // ---- Collision ----
    // A child effect of the owner's class at a contact.
    void spawnHitEffect(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& normal,
                        const KxVector3& position, uint32_t order, uint32_t axisType);
    uint32_t collideParticle(ParticleMotion& m, const KxVector3& from, const KxVector3& step, KxVector3& to,
                             KxVector3& nextVel);

    // ---- Generator fields ----
    Particle* liveHead = nullptr;
    Particle* liveTail = nullptr;
    Particle* freeHead = nullptr;
    Particle* freeTail = nullptr;
    uint32_t particleFlagWord = 0;
    uint32_t envelopeOffset = 0;
    uint32_t motionOffset = 0;
    uint32_t extraOffset = 0;
    uint16_t capacity = 0;
    uint16_t drawnCount = 0;
    uint16_t headerSize = 0;
    uint16_t recordStride = 0;
    uint16_t envelopeStride = 0;
    uint16_t motionStride = 0;
    uint16_t extraStride = 0;
    uint16_t baseFrameFlags = 0;
    uint16_t attachIndex = 0;
    uint16_t scheduleDelay = 0;
    uint16_t shapeCount = 0;
    uint8_t shapeKind = 0;
    uint8_t shapeDirMode = 0;
    uint32_t orientWord = 0;
    uint32_t placementWord = 1u << 9;
    uint8_t patternBase = 0;
    uint8_t patternCount = 0;
    // Offset of the move record's collision sub-record; 0 = none.
    uint32_t collisionRecord = 0;
    uint32_t renderFlags = 0;
    float sizeMultiplier = 1.0f;
    float effectiveSize = 1.0f;
    KxMatrix44 drawMatrix;
    KxVector4 drawScale;
    KxVector4 windVector;
    KxVector4 shapeScale{1.0f, 1.0f, 1.0f, 0.0f};
    uint32_t colorMin = 0xFFFFFFFF;
    uint32_t colorMax = 0xFFFFFFFF;
    uint32_t color2Min = 0xFFFFFFFF;
    uint32_t color2Max = 0xFFFFFFFF;
    uint32_t kindWords[2] = {};
    float levelBase = 1.0f;
    float levelRange = 0.0f;
    // Offset of the body's level pair; 0 = none.
    uint32_t levelSource = 0;
    uint32_t randomMode = 0;
    uint8_t lodSkip = 0;
    uint8_t lodCarry = 0;
    uint32_t emittedCount = 0;
    uint32_t emitStepCount = 0;
    float intervalAccum = 0.0f;
    float pauseAccum = 0.0f;
    uint16_t countPhase = 0;
    uint16_t repeatCount = 0;
    float lengthScale = 0.01f;
    uint8_t* sideBuffer = nullptr;
    Direction* directionRecord = nullptr;
    void* pathObject = nullptr;
    void* kindRecord = nullptr;
    void* pointBuffer = nullptr;
    uint8_t hiddenByte = 0;

    // Record readers of the move and second records and the list data.
    uint32_t moveU8(uint32_t at) const { return readRecord(mMoveOffset, at, 1); }
    uint32_t moveU16(uint32_t at) const { return readRecord(mMoveOffset, at, 2); }
    uint32_t moveU32(uint32_t at) const { return readRecord(mMoveOffset, at, 4); }
    float moveF32(uint32_t at) const { return recordF32(mMoveOffset, at); }
    float commonF32(uint32_t at) const { return recordF32(mCommonOffset, at); }
    uint32_t secondU16(uint32_t at) const { return readRecord(mSecondOffset, at, 2); }
    uint32_t secondU32(uint32_t at) const { return readRecord(mSecondOffset, at, 4); }
    uint32_t dataU8(uint32_t at) const { return readRecord(at, 0, 1); }
    uint32_t dataU16(uint32_t at) const { return readRecord(at, 0, 2); }
    uint32_t dataU32(uint32_t at) const { return readRecord(at, 0, 4); }
    float dataF32(uint32_t at) const { return recordF32(at, 0); }
    // A curve at base + link within the list data; false without one.
    bool curveAt(uint32_t base, uint32_t link, uint32_t keySize, ParamCurve& outCurve) const;
    // A float range (base at at, range at at + 4) of a record drawn with r.
    float rangeF32(uint32_t record, uint32_t at, float r) const
    {
        return recordF32(record, at) + r * recordF32(record, at + 4);
    }
    // A (u16 base, u16 spread) range of a record, drawn from cursor A.
    uint32_t drawRange(uint32_t record, uint32_t at);

protected:
    float recordF32(uint32_t record, uint32_t at) const;

private:
    void beginSchedule();
    void endOfInterval();
    // The rotation and scale step of the basis builders.
    KxMatrix44 rotateAndScale(const KxVector3& euler, const KxVector3& scale) const;
    // The alignment step: to the joint's span, to dir or the draw matrix.
    KxMatrix44 alignBasis(const KxMatrix44& m, uint32_t flags, const KxVector3& dir, bool span) const;
    bool nextLength(uint32_t rangeAt, uint32_t stepAt, float& accum);
    void initFlight(Particle& p, ParticleMotion& m, EmitRandom& rnd, bool accel);
    void initSimpleFlight(Particle& p, ParticleMotion& m, EmitRandom& rnd, bool accel);
    void initSwirl(Particle& p, ParticleMotion& m, EmitRandom& rnd);
    // The swirled position of a motion block.
    KxVector3 swirlPosition(const ParticleMotion& m) const;
    bool queryGround(bool sphere, float radius, const KxVector3& from, const KxVector3& to, const KxVector3& nextVel,
                     KxVector3& outPoint, KxVector3& outNormal) const;
    void hitEffect(bool bounce, bool ground, const sCollision::TriangleInfo& hit, const KxVector3& normal,
                   const KxVector3& point);

    uint8_t* mpPool = nullptr;
    EffectBlock mSide;
};

// The swirl placements: centre + R(swirlAngles, order) x (scale.x r sin phi,
// 0, scale.z r cos phi); the second turns the circle's plane to follow the
// travel direction from the base axis.
KxVector3 placeSwirl(const ParticleMotion& m, const KxVector3& scale, uint32_t order);
KxVector3 placeSwirlAlongTravel(const ParticleMotion& m, const KxVector3& scale, uint32_t order, uint32_t axis);
// The release hook: false (and the particle's unit cleared) unless its
// attached unit is initialising or active.
bool keepAttachedUnit(Particle& p);
// Writes the particle's previous position slot, w 0.
void setPreviousPosition(Particle& p, const KxVector3& position);
// The ground-plane tests against y = -h.
struct HeightPlaneHit {
    KxVector3 point;
    KxVector3 normal;
    float param = 0.0f;
};
bool segmentHitsHeightPlane(const KxVector3& start, const KxVector3& end, float h, HeightPlaneHit& outHit);
bool sphereSweepHitsHeightPlane(const KxVector3& centre, float radius, float h, const KxVector3& move,
                                HeightPlaneHit& outHit);
