#include "engine/effect/effect_system.h"

#include <cstring>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/simple_effect.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/material_std.h"
#include "engine/render/multi_filter.h"
#include "engine/render/render_system.h"

KX_DTI_DEFINE(sEffect, cSystem, 0, 0)

sEffect* sEffect::mpInstance = nullptr;

namespace {

constexpr uint32_t kFilterPriority[sEffect::kFilterKindNum] = {4100, 26000, 1024, 1000};
constexpr float kCullDistances[sEffect::kCullGroupNum] = {20000, 15000, 10000, 5000, 4000, 3000, 2000, 1000};
// Levels of the three distance bands per level-of-detail group.
constexpr uint8_t kLodLevels[sEffect::kLodGroupNum][3] = {{0, 1, 3}, {0, 1, 1}, {0, 0, 1},
                                                          {3, 1, 0}, {1, 1, 0}, {1, 0, 0}};
constexpr const char* kLodNames[sEffect::kLodGroupNum] = {"mHMLDist", "mHMMDist", "mHHMDist",
                                                          "mLMHDist", "mMMHDist", "mMHHDist"};
constexpr sApp::EnumValue kVolumeNames[] = {{"LOW", 0}, {"MEDIUM", 1}, {"HIGH", 2}, {nullptr, 0}};

// From the class's allocator (its class-level new, aligned 16), as the unit
// system deletes it; null when the allocation fails.
template <class T>
T* newUnit()
{
    return new T;
}

uMultiFilter* newFilterUnit(uint32_t kind)
{
    switch (kind) {
        case sEffect::FILTER_BLUR:
            return newUnit<uMultiBlurFilter>();
        case sEffect::FILTER_COLOR_CORRECT:
            return newUnit<uMultiColorCorrectFilter>();
        case sEffect::FILTER_GOD_RAYS:
            return newUnit<uMultiGodRaysFilter>();
        default:
            return newUnit<uMultiBloomFilter>();
    }
}

} // namespace

sEffect::sEffect() : mCollisionParam(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, true)
{
    mpInstance = this;
    setMultiThreadFlag(true);
    setEventRandomSeed(kDefaultSeed);
    allocTempBuffer(kDefaultTempBuffSize);
    mEffectFps = sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
    if (sRender* render = sRender::mpInstance) {
        mDefaultScreenSize[0] = int32_t(render->getScreenSize().width);
        mDefaultScreenSize[1] = int32_t(render->getScreenSize().height);
    }
    for (uint32_t g = 0; g < kCullGroupNum; ++g)
        setCullDist(kCullDistances[g], g);
    if (sApp* app = sApp::mpInstance) {
        using P = KxProperty;
        app->addEnumItem(
            sApp::GROUP_GRAPHICS,
            P::accessor<P::TYPE_U32, &sEffect::getEffectVolume, &sEffect::setEffectVolume>(this, "EffectVolume"),
            kVolumeNames, nullptr, nullptr);
    }
    setup();
}

sEffect::~sEffect()
{
    if (mpTempBuffer)
        DTI().getAllocator()->free(mpTempBuffer);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sEffect::setup()
{
    mOcclusionParticleDraw = true;
    mForceVec = KxVector3::ZERO;
    mForceDir = {0.0f, 0.0f, 1.0f};
    mForcePower = 0.0f;
    mFrameCounter = 0;
    mKillNoMin = 1;
    mKillNoMax = 1;
    mEffectSerial = 0;
    for (uint8_t k = 0; k < kFilterKindNum; ++k)
        mFilterSet[k].reset(k);
    for (float& s : mLensFlareScale)
        s = 1.0f;
    mAdhesionLimitMax = 32;
    mAdhesionLimitCount = 0;
    mAdhesionDivideMax = 16;
}

void sEffect::update()
{
    ++mFrameCounter;
    if (!mWindMove)
        return;
    const sMain* main = sMain::mpInstance;
    if (main && main->isPaused() && !main->isStepRequested())
        return;
    const float step = mWindDeltaTimeActive ? mWindDeltaTime : (main ? main->getDeltaTime() : 1.0f);
    setForceVec(mWind.update(step));
}

void sEffect::pruneFilterUnits()
{
    ScopedLock guard(*this);
    for (FilterSet& set : mFilterSet)
        set.prune();
}

bool sEffect::isStdMaterial(const KxObject* object)
{
    return object && object->getDTI()->getID() == nDraw::MaterialStd::DTI().getID();
}

uEffect* sEffect::newEffect()
{
    return newUnit<uEffect>();
}

uEffect2D* sEffect::newEffect2D()
{
    return newUnit<uEffect2D>();
}

uSimpleEffect* sEffect::newSimpleEffect()
{
    return newUnit<uSimpleEffect>();
}

uint32_t sEffect::getRandom(bool event)
{
    ScopedLock guard(*this);
    return event ? mEventRandom.rand() : sharedRandom().rand();
}

void sEffect::allocTempBuffer(uint32_t bytes)
{
    if (bytes == 0)
        return;
    const uint64_t slice = (uint64_t(bytes) + 15) & ~uint64_t(15);
    if (mpTempBuffer)
        DTI().getAllocator()->free(mpTempBuffer);
    mpTempBuffer = nullptr;
    mTempBuffSize = 0;
    if (slice * kTempSliceNum > 0xFFFFFFFFu)
        return;
    KxAllocator* allocator = DTI().getAllocator();
    mpTempBuffer =
        allocator ? static_cast<uint8_t*>(allocator->allocate(uint32_t(slice * kTempSliceNum), 16)) : nullptr;
    if (mpTempBuffer)
        mTempBuffSize = uint32_t(slice);
}

void* sEffect::getTempBuffer(uint32_t slice) const
{
    if (!mpTempBuffer || mTempBuffSize == 0 || slice >= kTempSliceNum)
        return nullptr;
    return mpTempBuffer + slice * mTempBuffSize;
}

void* sEffect::getTempBufferFor(uint32_t slice, uint32_t bytes) const
{
    if (bytes == 0 || bytes > mTempBuffSize)
        return nullptr;
    return getTempBuffer(slice);
}

uint32_t sEffect::nextEffectSerial()
{
    ScopedLock guard(*this);
    return mEffectSerial++;
}

float sEffect::getEffectFps() const
{
    if (mEffectFpsEnable)
        return mEffectFps;
    return sMain::mpInstance ? sMain::mpInstance->getActualFps() : mEffectFps;
}

uint32_t sEffect::lookupLod(uint32_t group, float distance) const
{
    if (group >= kLodGroupNum)
        return 0;
    const LodDistance& d = mLodDistance[group];
    const uint32_t band = distance >= d.mFar ? 2 : (distance >= d.mNear ? 1 : 0);
    return kLodLevels[group][band];
}

bool sEffect::getCullDistance(uint32_t group, float& distance, float& squared) const
{
    if (group >= kCullGroupNum)
        return false;
    distance = mCullDist[group][0];
    squared = mCullDist[group][1];
    return true;
}

bool sEffect::canAddAdhesion()
{
    ScopedLock guard(*this);
    return mAdhesionLimitCount < mAdhesionLimitMax;
}

void sEffect::addAdhesionCount()
{
    ScopedLock guard(*this);
    ++mAdhesionLimitCount;
}

void sEffect::removeAdhesionCount()
{
    ScopedLock guard(*this);
    if (mAdhesionLimitCount > 0)
        --mAdhesionLimitCount;
}

void sEffect::requestBlurFilter(const uMultiFilter::Request& request, uint32_t extra)
{
    ScopedLock guard(*this);
    mFilterSet[FILTER_BLUR].request(request, extra);
}

void sEffect::requestColorCorrectFilter(const uMultiFilter::Request& request)
{
    ScopedLock guard(*this);
    mFilterSet[FILTER_COLOR_CORRECT].request(request, 0);
}

void sEffect::requestGodRaysFilter(const uMultiFilter::Request& request)
{
    ScopedLock guard(*this);
    mFilterSet[FILTER_GOD_RAYS].request(request, 0);
}

void sEffect::requestBloomFilter(const uMultiFilter::Request& request)
{
    ScopedLock guard(*this);
    mFilterSet[FILTER_BLOOM].request(request, 0);
}

void sEffect::setKillNoMin(uint32_t value)
{
    if (value < 1 || value > 0xFFFF)
        return;
    mKillNoMin = uint16_t(value);
    if (mKillNoMax < mKillNoMin)
        mKillNoMax = mKillNoMin;
}

void sEffect::setKillNoMax(uint32_t value)
{
    if (value < 1 || value > 0xFFFF)
        return;
    mKillNoMax = uint16_t(value);
    if (mKillNoMin > mKillNoMax)
        mKillNoMin = mKillNoMax;
}

uint32_t sEffect::getAdhesionLimitMax()
{
    ScopedLock guard(*this);
    return mAdhesionLimitMax;
}

void sEffect::setAdhesionLimitMax(uint32_t value)
{
    if (value > 256)
        return;
    ScopedLock guard(*this);
    mAdhesionLimitMax = value;
}

uint32_t sEffect::getAdhesionLimitCount()
{
    ScopedLock guard(*this);
    return mAdhesionLimitCount;
}

void sEffect::setAdhesionDivideMax(uint32_t value)
{
    if (value >= 1 && value <= 255)
        mAdhesionDivideMax = uint8_t(value);
}

KxPropertyValue::Float2 sEffect::getLodDistance(uint32_t group) const
{
    if (group >= kLodGroupNum)
        return {};
    const LodDistance& d = mLodDistance[group];
    if (d.mNear < d.mFar)
        return {d.mNear, d.mFar - d.mNear};
    return {d.mFar, d.mNear - d.mFar};
}

void sEffect::setLodDistance(uint32_t group, const KxPropertyValue::Float2& value)
{
    if (group >= kLodGroupNum)
        return;
    mLodDistance[group].mNear = value.x;
    mLodDistance[group].mFar = value.x + value.y;
}

void sEffect::setCullDist(float distance, uint32_t i)
{
    if (i >= kCullGroupNum)
        return;
    mCullDist[i][0] = distance;
    mCullDist[i][1] = distance * distance;
}

void sEffect::setEventRandomSeed(uint32_t seed)
{
    mEventRandomSeed = seed;
    mEventRandom.seed(int32_t(seed));
}

void sEffect::setForceVec(const KxVector3& vector)
{
    mForceVec = vector;
    mForcePower = vector.length();
    mForceDir = mForcePower < FLT_EPSILON ? vector : vector * (1.0f / mForcePower);
}

void sEffect::setForceDir(const KxVector3& direction)
{
    mForceDir = direction;
    mForceVec = direction * mForcePower;
}

void sEffect::setForcePower(float power)
{
    mForceVec = mForceDir * power;
    mForcePower = power;
}

template <uint32_t Kind>
void sEffect::registerFilterSet(KxPropertyList* list, const char* const (&names)[4])
{
    using P = KxProperty;
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getFilterPass<Kind>, &sEffect::setFilterPass<Kind>>(this, names[0]));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getFilterNum<Kind>, &sEffect::setFilterNum<Kind>>(this, names[1]));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getFilterDrawMax<Kind>, &sEffect::setFilterDrawMax<Kind>>(this, names[2]));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getFilterDrawPriority<Kind>, &sEffect::setFilterDrawPriority<Kind>>(
            this, names[3]));
}

void sEffect::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &sEffect::getKillNoMin, &sEffect::setKillNoMin>(this, "mKillNoMin"));
    list->addProperty(P::accessor<P::TYPE_U32, &sEffect::getKillNoMax, &sEffect::setKillNoMax>(this, "mKillNoMax"));
    static constexpr const char* kBlur[4] = {"mMBFPass", "mMBFNum", "mMBFDrawMax", "mMBFDrawPriority"};
    static constexpr const char* kColor[4] = {"mMCCFPass", "mMCCFNum", "mMCCFDrawMax", "mMCCFDrawPriority"};
    static constexpr const char* kGodRays[4] = {"mMGRFPass", "mMGRFNum", "mMGRFDrawMax", "mMGRFDrawPriority"};
    registerFilterSet<FILTER_BLUR>(list, kBlur);
    registerFilterSet<FILTER_COLOR_CORRECT>(list, kColor);
    registerFilterSet<FILTER_GOD_RAYS>(list, kGodRays);
    // Bloom stands under the blur names too, with its own accessors.
    registerFilterSet<FILTER_BLOOM>(list, kBlur);
    list->addProperty(P::accessor<P::TYPE_U32, &sEffect::getAdhesionLimitMax, &sEffect::setAdhesionLimitMax>(
        this, "mAdhesionLimitMax"));
    list->addProperty(P::accessor<P::TYPE_U32, &sEffect::getAdhesionLimitCount>(this, "mAdhesionLimitCount"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mExclusionTrait", mExclusionTrait));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mLifeRateCurveFlag", mLifeRateCurveFlag));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mVibrationEnable", mVibrationEnable));
    list->addProperty(P::member<P::TYPE_U32>(this, "mChildUnitLevel", mChildUnitLevel));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<0>, &sEffect::setLodPair<0>>(this, kLodNames[0]));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<1>, &sEffect::setLodPair<1>>(this, kLodNames[1]));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<2>, &sEffect::setLodPair<2>>(this, kLodNames[2]));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<3>, &sEffect::setLodPair<3>>(this, kLodNames[3]));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<4>, &sEffect::setLodPair<4>>(this, kLodNames[4]));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &sEffect::getLodPair<5>, &sEffect::setLodPair<5>>(this, kLodNames[5]));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDefaultLODType", mDefaultLODType));
    list->addProperty(P::accessor<P::TYPE_F32, &sEffect::getCullDist, &sEffect::setCullDist, &sEffect::getCullDistNum>(
        this, "mCullDist", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLensFlareScale", mLensFlareScale));
    list->addProperty(P::accessor<P::TYPE_U32, &sEffect::getAdhesionDivideMax, &sEffect::setAdhesionDivideMax>(
        this, "mAdhesionDivideMax"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEffectFps", mEffectFps));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEffectFpsEnable", mEffectFpsEnable));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getEventRandomSeed, &sEffect::setEventRandomSeed>(this, "EventRandomSeed"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sEffect::getTempBuffSize, &sEffect::setTempBuffSizeValue>(this, "mTempBuffSize"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDefaultSizeAdjustType", mDefaultSizeAdjustType));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDefaultScreenSize", mDefaultScreenSize));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mOcclusionParticleDraw", mOcclusionParticleDraw));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &sEffect::getForceVec, &sEffect::setForceVec>(this, "mForceVec"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &sEffect::getForceDir, &sEffect::setForceDir>(this, "mForceDir"));
    list->addProperty(P::accessor<P::TYPE_F32, &sEffect::getForcePower, &sEffect::setForcePower>(this, "mForcePower"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mWindMove", mWindMove));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mWindDeltaTimeActive", mWindDeltaTimeActive));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWindDeltaTime", mWindDeltaTime));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mWind", mWind));
}

// ---- Filter sets ----

void sEffect::FilterSet::reset(uint8_t kind)
{
    for (uMultiFilter*& unit : mpUnit)
        unit = nullptr;
    mKind = kind;
    mPass = 5;
    mNum = 16;
    mDrawMax = 1;
    mDrawPriority = kFilterPriority[kind & 3];
}

void sEffect::FilterSet::prune()
{
    for (uMultiFilter*& unit : mpUnit) {
        if (unit && !unit->isActive())
            unit = nullptr;
    }
}

uint8_t sEffect::FilterSet::passRule(uint8_t pass)
{
    return pass == 1 || pass == 3 || pass == 6 ? pass : 5;
}

bool sEffect::FilterSet::attach(uMultiFilter* unit, uint32_t slot)
{
    sEffect* system = sEffect::mpInstance;
    sUnit* units = sUnit::mpInstance;
    // A unit no line holds would never be deleted.
    if (!system || !units || !units->addBottom(system->getFilterUnitLine(), unit, system->getFilterUnitGroups())) {
        delete unit;
        return false;
    }
    unit->setRequestCapacity(mNum);
    if (!unit->hasRequestStorage()) {
        unit->kill();
        return false;
    }
    unit->setDrawView(1u << slot);
    unit->setDraw(true);
    unit->mDrawPass = passRule(mPass);
    unit->mDrawPriority = mDrawPriority;
    unit->setDrawMax(mDrawMax);
    mpUnit[slot] = unit;
    return true;
}

void sEffect::FilterSet::request(const uMultiFilter::Request& record, uint32_t extra)
{
    for (uint32_t slot = 0; slot < kViewSlotNum; ++slot) {
        uMultiFilter*& unit = mpUnit[slot];
        if (unit && !unit->isActive())
            unit = nullptr;
        if (!((record.mViewMask >> slot) & 1))
            continue;
        if (!unit) {
            uMultiFilter* created = newFilterUnit(mKind);
            if (!created || !attach(created, slot))
                continue;
        } else {
            unit->mDrawPass = passRule(mPass);
            unit->mDrawPriority = mDrawPriority;
        }
        uMultiFilter::Request copy = record;
        if (mKind == FILTER_BLUR)
            copy.mExtra = extra;
        unit->addRequest(copy);
    }
}
