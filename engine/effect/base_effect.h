#pragma once
#include <cstdint>

#include "engine/framework/coord.h"

class cResource;
class rEffectList;

// A parent's joint matrix (joint >= 0) or world matrix; the identity for a
// parent without a transform.
KxMatrix44 effectParentMatrix(cUnit* parent, int32_t joint);

// uBaseEffect: the base of the effect units that play a resource in the
// world. It adds to the transform unit the effect flag word, the played
// resource (one reference held), the effect's own time base in authored
// frames, the packed end, culling, volume and boundary modes, the placement
// (base matrix, offset, direction with its axis type, relation to the
// parent), the per-view transparency, and the world-matrix update that
// follows a parent or one of its joints; plus the quad and colour helpers
// the particle kinds share.
class uBaseEffect : public uCoord {
    KX_DTI_DECLARE(uBaseEffect)

public:
    static constexpr uint32_t kViewNum = 8;

    // Effect flag bits of the base.
    static constexpr uint32_t EF_FIRST_UPDATE = 1u << 0;
    static constexpr uint32_t EF_SLEEP = 1u << 1;
    static constexpr uint32_t EF_SCHEDULER = 1u << 2;
    static constexpr uint32_t EF_RESTART = 1u << 4;
    static constexpr uint32_t EF_END_REQUEST = 1u << 5;
    static constexpr uint32_t EF_NO_RESOURCE = 1u << 26;

    // mModes fields and bits.
    static constexpr uint32_t MODE_END_TYPE_SHIFT = 0;
    static constexpr uint32_t MODE_CULLING_GROUP_SHIFT = 4;
    static constexpr uint32_t MODE_PARTICLE_VOLUME_SHIFT = 8;
    static constexpr uint32_t MODE_FILTER_VOLUME_SHIFT = 12;
    static constexpr uint32_t MODE_LIFE_FRAME_VOLUME_SHIFT = 16;
    static constexpr uint32_t MODE_BOUNDARY_TYPE_SHIFT = 20;
    static constexpr uint32_t MODE_GENERATORS = 1u << 24;
    static constexpr uint32_t MODE_PLACEMENT_LOST = 1u << 25;
    static constexpr uint32_t MODE_PARENT_MODEL = 1u << 26;
    static constexpr uint32_t MODE_LIST_CULLING = 1u << 27;
    static constexpr uint32_t MODE_BOUNDARY_STATE_SHIFT = 28;

    // Axis codes: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z, 6 +Z (keep mQuat).
    static constexpr uint32_t kAxisKeep = 6;

    uBaseEffect();
    ~uBaseEffect() override;

    const char* getName() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // setParent with the unit, then the joint number.
    void setParent(cUnit* parent, int32_t joint) override;
    void updateWorldMatrix() override;

    virtual void setParent(cUnit* parent);
    virtual void setResource(cResource* resource);
    virtual void finish() {}
    virtual void restart() { resetTiming(); }
    virtual void clear();
    virtual void keepHoldOff() {}
    virtual void resetTiming();
    virtual void updateTimeRate();
    // Whole authored frames of this update into mStepCount, the fraction
    // kept in mTimeInterpolationRate.
    void advanceFrames();
    // The played list; null without one or for another resource.
    const rEffectList* getEffectList() const;
    // Asked after each world-matrix update that followed a live parent;
    // false ends the effect by its end type.
    virtual bool isParentValid() { return true; }

    bool getSleepMode() const { return (mEffectFlags & EF_SLEEP) != 0; }
    void setSleepMode(bool on) { setEffectFlag(EF_SLEEP, on); }
    bool getRestartFlag() const { return (mEffectFlags & EF_RESTART) != 0; }
    void setRestartFlag(bool on) { setEffectFlag(EF_RESTART, on); }
    void setEffectFlag(uint32_t bit, bool on) { mEffectFlags = on ? (mEffectFlags | bit) : (mEffectFlags & ~bit); }
    bool hasEffectFlag(uint32_t bit) const { return (mEffectFlags & bit) != 0; }

    // Sleeps with the scheduler mode, else kills the unit.
    void end();
    // True when the caller must end the unit (end type 1).
    bool endByEndType();
    // The list's attribute record (draw group, boundary type, culling).
    void applyListAttributes();

    uint32_t getAxisType() const { return mAxisRelation & 0xF; }
    void setAxisType(uint32_t type);
    uint32_t getRelationType() const { return mAxisRelation >> 4; }
    void setRelationType(uint32_t type) { mAxisRelation = uint8_t((mAxisRelation & 0xF) | ((type & 0xF) << 4)); }
    void setDir(const KxVector3& dir);
    uint32_t getMode(uint32_t shift) const { return (mModes >> shift) & 0xF; }
    void setMode(uint32_t shift, uint32_t value) { mModes = (mModes & ~(0xFu << shift)) | ((value & 0xF) << shift); }
    uint32_t getEndType() const { return getMode(MODE_END_TYPE_SHIFT); }
    uint32_t getCullingGroup() const { return getMode(MODE_CULLING_GROUP_SHIFT); }
    uint32_t getParticleVolume() const { return getMode(MODE_PARTICLE_VOLUME_SHIFT); }
    void setParticleVolume(uint32_t volume);
    uint32_t getBoundaryType() const { return getMode(MODE_BOUNDARY_TYPE_SHIFT); }
    float getTransparency(uint32_t view) const { return mTransparency[view < kViewNum ? view : 0]; }
    // The property writes every view; views above 7 wrap.
    void setTransparency(float value);
    void setTransparency(uint32_t view, float value) { mTransparency[view % kViewNum] = value; }
    const KxMatrix44& getBaseMatrix() const { return mBaseMatrix; }
    cResource* getResource() const { return mpResource; }

    // List culling (while the list's attribute record asks for it): the
    // culling record's distance, sphere and box against a viewport or a
    // draw list's view. Boundary type 2 never culls at draw time.
    bool isCulledInView(uint32_t viewport) const;
    bool isCulledForDraw(cDraw* list) const;
    // 4 in view or untested; the boundary type 1-3 when no camera view of
    // the draw groups sees the effect; 0 for types 4-15. Kept in mModes.
    uint32_t updateBoundaryState();

    // Placements; each stores the rotation order as mOrder.
    void placeAt(const KxQuaternion& rotation, const KxVector3& position, uint32_t order);
    void placeOnParent(const KxQuaternion& rotation, cUnit* parent, int32_t joint, const KxVector3& offset,
                       uint32_t order);
    void placeWithMatrix(const KxMatrix44& matrix, const KxVector3& offset, uint32_t order);
    void placeAtWithDir(const KxVector3& dir, const KxVector3& position, uint32_t order, uint32_t axisType);
    void placeOnParentWithDir(const KxVector3& dir, cUnit* parent, int32_t joint, const KxVector3& offset,
                              uint32_t order, uint32_t axisType);

    // ---- Quad and colour helpers shared with the particle kinds ----
    // The record with bits 27, 26 and 28 of its first word for flags 0x200,
    // 0x100 and 0x1000.
    static void makeTexFlags(uint32_t (&outRecord)[2], const uint32_t (&record)[2], uint32_t flags);
    // For each of 0x10, 0x800, 0x400 set: one integer draw, a set bit 0
    // adds 0x4, 0x200 or 0x100.
    static uint32_t randomizeFlips(uint32_t flags, int32_t& cursor);
    // The four corners of a sprite quad.
    struct PatternSize {
        float width = 0.0f;
        float height = 0.0f;
    };
    static void makeQuadCorners(KxVector4 (&outCorners)[4], uint32_t pivot, uint32_t plane, const KxVector3& position,
                                const float (&cornerScale)[4], const KxMatrix44& matrix, float a, float b,
                                const PatternSize* pattern, uint32_t flags);
    static uint32_t pickColor(uint32_t lo, uint32_t hi, uint32_t flags, int32_t& cursor);
    // Draw-state flags of an element body (bytes read in place; body null
    // or shorter than 64 bytes reads as zero past its end).
    static uint32_t makeDrawFlags(const uBaseEffect& effect, const uint8_t* body, uint32_t bodySize);

    // Effect flag word (bit meanings above and in the effect unit).
    uint32_t mEffectFlags = EF_FIRST_UPDATE;
    float mBaseFps = 60.0f;
    float mDeltaTimeRate = 1.0f;
    float mDeltaTimeCoef = 1.0f;
    // Frame accumulator; after each update only its fraction.
    float mTimeInterpolationRate = 1.0f;
    uint32_t mInterpolation256 = 256;
    uint32_t mTimer = 0;
    uint16_t mStepCount = 0;
    uint16_t mLoopFrame = 1;
    uint16_t mKillNo = 0;
    uint8_t mExclusionTrait = 0;
    // Low nibble axis type, high nibble relation type.
    uint8_t mAxisRelation = kAxisKeep;
    uint32_t mModes;
    // A unit whose death ends the effect.
    cUnit* mpBindUnit = nullptr;
    KxVector3 mOfs{0.0f, 0.0f, 0.0f};
    KxVector3 mDir{0.0f, 0.0f, 0.0f};

protected:
    cResource* mpResource = nullptr;
    // Rows 0-2 rotation, row 3 translation; before scale.
    KxMatrix44 mBaseMatrix;
    float mTransparency[kViewNum];

    // World rows 0-2 = base rows scaled by mScale; row 3 the translation.
    void composeWorldFromBase();

private:
    // The rotation from the base matrix, its translation as mPos.
    void takePlacementFromBase();
    // The base matrix under a live parent, by the relation type.
    void composeBaseOnParent();
    // The list's culling record (offset in its data) and tests; false
    // without culling.
    struct CullRecord;
    bool cullRecord(CullRecord& out) const;
    // Culled by the record against a view position and frustum tests.
    template <class SphereTest, class BoxTest>
    bool isCulledBy(const KxVector3& viewPosition, bool hasView, SphereTest sphere, BoxTest box) const;
    // By end type: 0 finish, 1 end request, 2 hold release.
    void reactByEndType();
};
