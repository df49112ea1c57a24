#include "engine/framework/main_system.h"

#include <algorithm>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/assert.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/framework/app.h"
#include "engine/framework/benchmark.h"
#include "engine/framework/resource.h"
#include "engine/framework/sync_point.h"
#include "engine/framework/unit_ref.h"
#include "platform/cpu.h"
#include "platform/process.h"

KX_DTI_DEFINE(sMain, cSystem, 0, 0)

sMain* sMain::mpInstance = nullptr;

namespace {

#ifdef NDEBUG
constexpr char kBuildVersion[] = "Release " __DATE__;
#else
constexpr char kBuildVersion[] = "Debug " __DATE__;
#endif

// The document names and modes of the property texts, and the object
// table their reader and writer get.
constexpr char kSceneName[] = "Qarframe Scene 1.0";
constexpr char kConfigName[] = "Qarframe Config 1.0";
constexpr uint32_t kSceneMode = 0;
constexpr uint32_t kConfigMode = 1;
constexpr uint32_t kTextObjectTable = 65536;

// Milliseconds in ticks, split so that the product cannot overflow however
// long the counter has been running.
uint64_t ticksToMilliseconds(uint64_t ticks, uint64_t frequency)
{
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

} // namespace

sMain::sMain()
{
    // Its own lock is always taken: delayed jobs come from any thread.
    setMultiThreadFlag(true);
    KX_ASSERT(mpInstance == nullptr, "sMain: a second main system");
    mpInstance = this;
    mMainThreadId = platform::currentThreadId();
    KxDTI::sortAll();

    probeCpu();
    if ((mCPUCaps & platform::CPU_CAPS_SSE2) == 0)
        fatalError("ERR02 : Could not use SSE2 instructions.");
    mBuildVersion = kBuildVersion;

    mJobThreadNum = mConfiguredJobThreadNum = jobThreadNumFor(mCPULogicalProcessorNum);
    for (uint32_t i = 0; i < kMaxJobThreads; ++i) {
        mJobThreads[i].mpOwner = this;
        mJobThreads[i].mIndex = i;
    }
    createDelayJobThreads();
    setClock(platform::systemClock());

    if (sApp::mpInstance) {
        using P = KxProperty;
        sApp::mpInstance->addIntItem(
            sApp::GROUP_CPU,
            P::accessor<P::TYPE_U32, &sMain::getConfiguredJobThreadNum, &sMain::setJobThreadNumFromProperty>(
                this, "JobThread"),
            1, static_cast<int32_t>(std::min(mCPULogicalProcessorNum, kMaxJobThreads)), nullptr);
    }
}

sMain::~sMain()
{
    release();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sMain::probeCpu()
{
    const platform::CpuInfo cpu = platform::probeCpu();
    mProcessorName = cpu.name;
    mCPULogicalProcessorNum = std::max(cpu.logicalCount, 1u);
    mCPUCaps = cpu.caps;
    mbHyperThreading = cpu.hyperThreading;
    mCPUCoreNum = cpu.coreCount;
}

void sMain::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U64>(this, "mTimer", mTimer, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFrameTimer", mFrameTimer, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_F32, &sMain::getFps, &sMain::setFps>(this, "mFps", KX_PROP_CONFIG));
    list->addProperty(P::accessor<P::TYPE_F32, &sMain::getMaxFps, &sMain::setMaxFps>(this, "mMaxFps", KX_PROP_CONFIG));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sMain::getFrameWait, &sMain::setFrameWait>(this, "mFrameWait", KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_F32>(this, "mActualFps", mActualFps, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPause", mPause));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTime", mDeltaTime));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeBorder", mDeltaTimeBorder, KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeLimite", mDeltaTimeLimite, KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGlobalSpeed", mGlobalSpeed));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDelayFrame", mDelayFrame));
    list->addProperty(P::accessor<P::TYPE_U32, &sMain::getConfiguredJobThreadNum, &sMain::setJobThreadNumFromProperty>(
        this, "mJobThreadNum", KX_PROP_CONFIG));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDelayJobThreadNum", mDelayJobThreadNum, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U64, &sMain::getDelayJobWritePt>(this, "mDelayJobWritePt", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U64, &sMain::getDelayJobReadPt>(this, "mDelayJobReadPt", KX_PROP_READONLY));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "ResetFrame", P::eventFunction<&sMain::resetFrame>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "ResetTimer", P::eventFunction<&sMain::resetTimer>()));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCPUCaps", mCPUCaps, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCPUCoreNum", mCPUCoreNum, KX_PROP_READONLY));
    list->addProperty(
        P::member<P::TYPE_U32>(this, "mCPULogicalProcessorNum", mCPULogicalProcessorNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mBuildVersion", mBuildVersion, KX_PROP_READONLY));
}

void sMain::createMenuProperty(KxPropertyList* menu)
{
    using P = KxProperty;
    menu->addProperty(P::member<P::TYPE_BOOL>(this, "mPause", mPause));
    menu->addProperty(P::initEvent(this, P::TYPE_EVENT, "Skip", P::eventFunction<&sMain::step>()));
    if (sApp::mpInstance)
        sApp::mpInstance->createMenuProperty(menu);
    menu->addProperty(P::initEvent(this, P::TYPE_EVENT, "Exit", P::eventFunction<&sMain::quit>()));
}

bool sMain::saveScene(KxStream* stream)
{
    return saveText(stream, kSceneName, kSceneMode);
}

bool sMain::loadScene(KxStream* stream)
{
    return loadText(stream, kSceneName, kSceneMode);
}

bool sMain::saveConfig(KxStream* stream)
{
    return saveText(stream, kConfigName, kConfigMode);
}

bool sMain::loadConfig(KxStream* stream)
{
    return loadText(stream, kConfigName, kConfigMode);
}

bool sMain::saveText(KxStream* stream, const char* name, uint32_t mode)
{
    if (!stream)
        return false;
    KxQfs qfs(kTextObjectTable);
    return qfs.saveXml(stream, name, this, static_cast<KxQfs::Mode>(mode), KxQfs::TextFlag::CONVERT);
}

bool sMain::loadText(KxStream* stream, const char* name, uint32_t mode)
{
    if (!stream || !stream->isReadable())
        return false;
    KxQfs qfs(kTextObjectTable);
    return qfs.loadXml(stream, name, this, static_cast<KxQfs::Mode>(mode), KxQfs::TextFlag::CONVERT) != nullptr;
}

bool sMain::canClose()
{
    return !sBenchmark::mpInstance || sBenchmark::mpInstance->canClose();
}

void sMain::quit()
{
    mbQuit.store(true, std::memory_order_release);
    if (sApp::mpInstance)
        sApp::mpInstance->requestDestroyMainWindow();
}

void sMain::move()
{
    updateFrameTimer();
}

void sMain::setClock(platform::Clock& clock)
{
    mpClock = &clock;
    mFrequency = static_cast<uint64_t>(std::max<int64_t>(clock.frequency(), 1));
    mLastCounter = 0;
    mFpsStartCounter = readCounter();
    mFpsFrames = 0;
}

uint64_t sMain::readCounter()
{
    return static_cast<uint64_t>(std::max<int64_t>(mpClock->counter(), 0));
}

void sMain::accumulate(uint64_t now)
{
    // A counter that went backwards restarts from its new reading.
    if (mLastCounter == 0 || mLastCounter > now)
        mLastCounter = now;
    mAccumulatedTime += static_cast<uint64_t>(static_cast<double>(now - mLastCounter) * mFps);
    mLastCounter = now;
}

void sMain::updateActualFps()
{
    const uint64_t now = readCounter();
    ++mFpsFrames;
    if (now < mFpsStartCounter) {
        mFpsStartCounter = now;
        mFpsFrames = 0;
        return;
    }
    const double seconds = static_cast<double>(now - mFpsStartCounter) / static_cast<double>(mFrequency);
    if (seconds >= 1.0) {
        mActualFps = static_cast<float>(mFpsFrames / seconds);
        mFpsFrames = 0;
        mFpsStartCounter = now;
    }
}

void sMain::updateFrameTimer()
{
    // "JobThread" changes apply from a frame start on.
    mJobThreadNum = std::clamp(mConfiguredJobThreadNum, 1u, kMaxJobThreads);

    if (mPause && mStepCount != 0)
        --mStepCount;
    else
        mStepCount = 0;
    mbEffectivePause = mPause && mStepCount == 0;

    updateActualFps();

    const uint64_t now = readCounter();
    mTimer = now >= mTimerOrigin ? ticksToMilliseconds(now - mTimerOrigin, mFrequency) : 0;
    mFrameTimer = static_cast<uint32_t>(static_cast<uint64_t>(mFps) * mTimer / 1000);
    accumulate(now);

    if (mFrameWait) {
        while (mAccumulatedTime < mConsumedTime) {
            mpClock->sleep(1);
            accumulate(readCounter());
        }
        // One frame at a time: time beyond it is dropped, never caught up.
        mConsumedTime += mFrequency;
        mDeltaTime = 1.0f;
        if (mAccumulatedTime > mConsumedTime)
            mAccumulatedTime = mConsumedTime;
    } else {
        auto pending = [this] {
            const auto ticks = static_cast<int64_t>(mAccumulatedTime - mConsumedTime);
            return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(mFrequency));
        };
        mDeltaTime = pending();
        const float shortest = mFps / mMaxFps;
        const float waitMs = (shortest - mDeltaTime) * 1000.0f / mFps;
        if (waitMs >= 2.0f)
            mpClock->sleep(static_cast<uint32_t>(waitMs) - 1);
        while (mDeltaTime < shortest) {
            accumulate(readCounter());
            mDeltaTime = pending();
        }
        if (mDeltaTime < 0.0f)
            mDeltaTime = 0.0f;
        if (mDeltaTime > mDeltaTimeBorder) {
            // A hitch: counted as lost and replaced by one frame.
            mDelayFrame += mDeltaTime - 1.0f;
            mConsumedTime = mAccumulatedTime;
            mDeltaTime = 1.0f;
        }
        mDeltaTime = std::min(mDeltaTime, mDeltaTimeLimite);
        mConsumedTime += static_cast<uint64_t>(static_cast<double>(mDeltaTime) * static_cast<double>(mFrequency));
    }
    mDeltaTime *= mGlobalSpeed;

    cSyncPointScope syncPoint(0);
    // References drop units that left the active states before any system
    // steps, so no step meets a unit that is about to be deleted.
    cUnitRef::getList()->updateAll();
}

void sMain::resetFrame()
{
    mConsumedTime = mAccumulatedTime;
    mLastCounter = 0;
    mDeltaTime = 1.0f;
    mDelayFrame = 0.0f;
}

void sMain::setFrameWait(bool on)
{
    mFrameWait = on;
    resetFrame();
}

void sMain::resetTimer()
{
    mTimerOrigin = readCounter();
    mTimer = 0;
    mFrameTimer = 0;
}

void sMain::step()
{
    // Two: the next frame takes one and runs, the one after is paused.
    mStepCount = 2;
}

void sMain::setFps(float fps)
{
    if (fps > 0.0f)
        mFps = fps;
}

void sMain::setMaxFps(float fps)
{
    if (fps > 0.0f)
        mMaxFps = fps;
}

void sMain::setThreadSafeAllocators()
{
    auto lockAlways = [](KxAllocator* allocator) {
        if (allocator)
            allocator->setAttr(static_cast<uint16_t>(allocator->getAttr() | KxAllocator::ATTR_LOCK));
    };
    // Classes that are not part of the program have no record.
    for (const char* name : {"cResource", "cSystem", "KxArray"})
        if (const KxDTI* record = KxDTI::findByName(name, &KxDTI::root()))
            lockAlways(record->getAllocator());
    lockAlways(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY));
    lockAlways(KxAllocator::getCategoryAllocator(KxMemoryAllocator::GLOBAL));
    lockAlways(KxString::getAllocator());
}

void sMain::markSharedAllocators()
{
    for (KxAllocator* allocator :
         {cResource::DTI().getAllocator(), cSystem::DTI().getAllocator(), KxArray::DTI().getAllocator(),
          KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY),
          KxAllocator::getCategoryAllocator(KxMemoryAllocator::GLOBAL), KxString::getAllocator()}) {
        if (allocator && !(allocator->getAttr() & KxAllocator::ATTR_LOCK))
            allocator->setAttr(allocator->getAttr() | KxAllocator::ATTR_LOCK);
    }
}
