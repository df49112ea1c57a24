#pragma once
#include <cstdint>

#include "engine/collision/collision_param.h"
#include "engine/core/base/random.h"
#include "engine/core/property/property_value.h"
#include "engine/framework/system.h"
#include "engine/math/vector.h"
#include "engine/render/multi_filter.h"
#include "engine/render/wind.h"

class KxDTI;
class KxObject;
class uEffect;
class uEffect2D;
class uSimpleEffect;

// The effect system: the settings every effect, effect unit and particle
// generator consults (kill window, level-of-detail and culling distances,
// frame rate, volume, adhesion budget, force and wind), the services they
// share (event random draws, serial numbers, 16 per-worker scratch slices,
// the collision query template), the screen-filter units that filter
// particles request, and the factories of the effect units. One instance,
// reached through mpInstance; units and generators on job workers call it,
// so everything they change is under the system's lock, which is always on.
class sEffect : public cSystem {
    KX_DTI_DECLARE(sEffect)

public:
    static constexpr uint32_t kTempSliceNum = 16;
    static constexpr uint32_t kDefaultTempBuffSize = 0x8000;
    static constexpr uint32_t kDefaultSeed = 0x19700709;
    static constexpr uint32_t kViewSlotNum = 8;
    static constexpr uint32_t kFilterKindNum = 4;
    static constexpr uint32_t kLodGroupNum = 6;
    static constexpr uint32_t kCullGroupNum = 8;
    // The group that means no distance culling; 9-15 read as it.
    static constexpr uint32_t kNoCullGroup = 8;
    static constexpr uint32_t kLensFlareNum = 8;

    enum FilterKind : uint8_t { FILTER_BLUR, FILTER_COLOR_CORRECT, FILTER_GOD_RAYS, FILTER_BLOOM };

    // The filter units of one kind, one per view slot, and their settings.
    struct FilterSet {
        uMultiFilter* mpUnit[kViewSlotNum] = {};
        uint8_t mKind = 0;
        uint8_t mPass = 5;
        uint8_t mNum = 16;
        uint8_t mDrawMax = 1;
        uint32_t mDrawPriority = 0;

        void reset(uint8_t kind);
        // Forgets units that left states 1 and 2.
        void prune();
        // Under the system's lock: per view slot, prunes, then for the
        // slots of the request's mask creates and attaches a unit or
        // refreshes the one there, and hands it the request.
        void request(const uMultiFilter::Request& request, uint32_t extra);
        // Joins the unit to the filter line; false (the unit killed) when
        // it has no request storage afterwards.
        bool attach(uMultiFilter* unit, uint32_t slot);
        // Passes 1, 3 and 6 stay; every other becomes 5.
        static uint8_t passRule(uint8_t pass);
    };

    // The distance pair of a level-of-detail group.
    struct LodDistance {
        float mNear = 2000.0f;
        float mFar = 5000.0f;
    };

    sEffect();
    ~sEffect() override;

    void registerProperties(KxPropertyList* list) override;
    // Start-up: back to the run-time defaults.
    void reset() override { setup(); }
    void move() override { update(); }

    virtual void setup();
    // One frame: the frame counter, and the wind applied as the force.
    virtual void update();
    virtual void pruneFilterUnits();

    // Move lines (and the filter units' groups) of the units effects create.
    virtual uint32_t getEffectLine() { return 8; }
    virtual uint32_t getLineB() { return 16; }
    virtual uint32_t getLineC() { return 7; }
    virtual uint32_t getLineD() { return 15; }
    virtual uint32_t getModelUnitLine() { return 30; }
    virtual uint32_t getModelUnitEventLine() { return 31; }
    virtual uint32_t getFilterUnitLine() { return 29; }
    virtual uint32_t getLineH() { return 30; }
    virtual uint32_t getLineI() { return 31; }
    virtual uint64_t getFilterUnitGroups() { return 16; }
    virtual uint32_t getLightUnitLine() { return 30; }
    virtual uint32_t getLightUnitEventLine() { return 31; }
    virtual uint32_t getAdhesionUnitLine() { return 30; }
    virtual uint32_t getAdhesionUnitEventLine() { return 31; }
    virtual uint32_t getLineO() { return 30; }
    virtual uint32_t getLineP() { return 31; }

    virtual bool isStdMaterial(const KxObject* object);
    virtual uint32_t getCollisionMask() { return mCollisionParam.mTypeMask; }
    virtual uint32_t getCollisionMask2() { return mCollisionParam.mAttributeMask; }
    // Null when the allocation fails.
    virtual uEffect* newEffect();
    virtual uEffect2D* newEffect2D();
    virtual uSimpleEffect* newSimpleEffect();

    // The next value of the event generator (true) or of the program's
    // shared generator (false); both under the lock, since job workers
    // start effects.
    uint32_t getRandom(bool event);
    // Slices of bytes rounded up to 16; 0 does nothing.
    void allocTempBuffer(uint32_t bytes);
    // Slice (0-15: the caller's job-thread index); null without a buffer or
    // for an index above 15.
    void* getTempBuffer(uint32_t slice) const;
    // The same, null as well for 0 bytes or more than a slice.
    void* getTempBufferFor(uint32_t slice, uint32_t bytes) const;
    uint32_t nextEffectSerial();
    float getEffectFps() const;
    // The level of a distance in a group's bands (0 high, 1 medium, 3 low).
    uint32_t lookupLod(uint32_t group, float distance) const;
    // The culling distance and its square of a group; groups 8-15 (and any
    // other) have none: false.
    bool getCullDistance(uint32_t group, float& distance, float& squared) const;

    bool canAddAdhesion();
    void addAdhesionCount();
    void removeAdhesionCount();

    void requestBlurFilter(const uMultiFilter::Request& request, uint32_t extra);
    void requestColorCorrectFilter(const uMultiFilter::Request& request);
    void requestGodRaysFilter(const uMultiFilter::Request& request);
    void requestBloomFilter(const uMultiFilter::Request& request);

    // ---- Settings and their setters (the property rules) ----
    uint32_t getKillNoMin() const { return mKillNoMin; }
    uint32_t getKillNoMax() const { return mKillNoMax; }
    void setKillNoMin(uint32_t value);
    void setKillNoMax(uint32_t value);
    uint32_t getAdhesionLimitMax();
    void setAdhesionLimitMax(uint32_t value);
    uint32_t getAdhesionLimitCount();
    uint32_t getAdhesionDivideMax() const { return mAdhesionDivideMax; }
    void setAdhesionDivideMax(uint32_t value);
    KxPropertyValue::Float2 getLodDistance(uint32_t group) const;
    void setLodDistance(uint32_t group, const KxPropertyValue::Float2& value);
    float getCullDist(uint32_t i) const { return i < kCullGroupNum ? mCullDist[i][0] : 0.0f; }
    void setCullDist(float distance, uint32_t i);
    uint32_t getEventRandomSeed() const { return mEventRandomSeed; }
    void setEventRandomSeed(uint32_t seed);
    KxVector3 getForceVec() const { return mForceVec; }
    KxVector3 getForceDir() const { return mForceDir; }
    float getForcePower() const { return mForcePower; }
    void setForceVec(const KxVector3& vector);
    void setForceDir(const KxVector3& direction);
    void setForcePower(float power);
    uint32_t getTempBuffSize() const { return mTempBuffSize; }
    uint32_t getFrameCounter() const { return mFrameCounter; }
    const FilterSet& getFilterSet(uint32_t kind) const { return mFilterSet[kind & 3]; }
    FilterSet& filterSet(uint32_t kind) { return mFilterSet[kind & 3]; }
    const sCollision::Param& getCollisionParam() const { return mCollisionParam; }
    cWind& getWind() { return mWind; }

    // Plain settings, read without the lock.
    float mEffectFps = 60.0f;
    bool mEffectFpsEnable = false;
    int32_t mDefaultScreenSize[2] = {1280, 720};
    uint32_t mDefaultSizeAdjustType = 3;
    bool mOcclusionParticleDraw = true;
    uint32_t mEffectVolume = 2;
    bool mWindMove = false;
    bool mWindDeltaTimeActive = false;
    float mWindDeltaTime = 1.0f;
    uint32_t mDefaultLODType = 6;
    uint32_t mExclusionTrait = 0;
    bool mLifeRateCurveFlag = false;
    bool mVibrationEnable = true;
    uint32_t mChildUnitLevel = 2;
    float mLensFlareScale[kLensFlareNum] = {1, 1, 1, 1, 1, 1, 1, 1};

    static sEffect* mpInstance;

private:
    template <uint32_t Kind>
    uint32_t getFilterPass() const
    {
        return mFilterSet[Kind].mPass;
    }
    template <uint32_t Kind>
    void setFilterPass(uint32_t v)
    {
        mFilterSet[Kind].mPass = uint8_t(v);
    }
    template <uint32_t Kind>
    uint32_t getFilterNum() const
    {
        return mFilterSet[Kind].mNum;
    }
    template <uint32_t Kind>
    void setFilterNum(uint32_t v)
    {
        mFilterSet[Kind].mNum = uint8_t(v);
    }
    template <uint32_t Kind>
    uint32_t getFilterDrawMax() const
    {
        return mFilterSet[Kind].mDrawMax;
    }
    template <uint32_t Kind>
    void setFilterDrawMax(uint32_t v)
    {
        mFilterSet[Kind].mDrawMax = uint8_t(v);
    }
    template <uint32_t Kind>
    uint32_t getFilterDrawPriority() const
    {
        return mFilterSet[Kind].mDrawPriority;
    }
    template <uint32_t Kind>
    void setFilterDrawPriority(uint32_t v)
    {
        mFilterSet[Kind].mDrawPriority = v;
    }
    template <uint32_t Kind>
    void registerFilterSet(KxPropertyList* list, const char* const (&names)[4]);
    template <uint32_t Group>
    KxPropertyValue::Float2 getLodPair() const
    {
        return getLodDistance(Group);
    }
    template <uint32_t Group>
    void setLodPair(const KxPropertyValue::Float2& v)
    {
        setLodDistance(Group, v);
    }
    uint32_t getCullDistNum() const { return kCullGroupNum; }
    void setTempBuffSizeValue(uint32_t bytes) { allocTempBuffer(bytes); }
    uint32_t getEffectVolume() const { return mEffectVolume; }
    void setEffectVolume(uint32_t v) { mEffectVolume = v; }

    uint32_t mEventRandomSeed = kDefaultSeed;
    KxRandom mEventRandom;
    KxVector3 mForceVec;
    KxVector3 mForceDir{0.0f, 0.0f, 1.0f};
    float mForcePower = 0.0f;
    uint32_t mFrameCounter = 0;
    sCollision::Param mCollisionParam;
    uint8_t* mpTempBuffer = nullptr;
    uint32_t mTempBuffSize = 0;
    cWind mWind;
    uint16_t mKillNoMin = 1;
    uint16_t mKillNoMax = 1;
    LodDistance mLodDistance[kLodGroupNum];
    uint32_t mEffectSerial = 0;
    float mCullDist[kCullGroupNum][2] = {};
    FilterSet mFilterSet[kFilterKindNum];
    uint32_t mAdhesionLimitMax = 32;
    uint32_t mAdhesionLimitCount = 0;
    uint8_t mAdhesionDivideMax = 16;
};
