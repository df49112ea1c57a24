#include "game/game_systems/main_flags.h"

#include <atomic>

#include "engine/framework/system.h"
#include "game/info/game_info.h"

namespace {

bool testWord(const uint32_t* word, uint32_t mask)
{
    return word &&
           (std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(word)).load(std::memory_order_relaxed) & mask) != 0;
}

uint32_t loadWord(const uint32_t& word)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}

} // namespace

cMainFlags* cMainFlags::mpInstance = nullptr;

cMainFlags::cMainFlags(cSystem& lock) : mLock(lock)
{
    mpInstance = this;
}

cMainFlags::~cMainFlags()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void cMainFlags::changeWord(uint32_t* word, uint32_t mask, bool on)
{
    if (!word)
        return;
    std::atomic_ref<uint32_t> ref(*word);
    if (on)
        ref.fetch_or(mask, std::memory_order_relaxed);
    else
        ref.fetch_and(~mask, std::memory_order_relaxed);
}

bool cMainFlags::isScenarioFlag(uint32_t n) const
{
    return mpGameInfo && testWord(mpGameInfo->getScenarioFlagWord(n, false), cGameInfo::scenarioFlagMask(n));
}

void cMainFlags::setScenarioFlag(uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getScenarioFlagWord(n, true), cGameInfo::scenarioFlagMask(n), true);
    std::atomic_ref<bool>(mbScenarioFlagChanged).store(true, std::memory_order_relaxed);
}

void cMainFlags::clearScenarioFlag(uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getScenarioFlagWord(n, true), cGameInfo::scenarioFlagMask(n), false);
    std::atomic_ref<bool>(mbScenarioFlagChanged).store(true, std::memory_order_relaxed);
}

bool cMainFlags::isScenarioFlagChanged() const
{
    return std::atomic_ref<bool>(const_cast<bool&>(mbScenarioFlagChanged)).load(std::memory_order_relaxed);
}

void cMainFlags::clearScenarioFlagChanged()
{
    std::atomic_ref<bool>(mbScenarioFlagChanged).store(false, std::memory_order_relaxed);
}

bool cMainFlags::isEnemyFlag(int32_t key, uint32_t word, uint32_t bit) const
{
    return mpGameInfo && testWord(mpGameInfo->getEnemyFlagWord(key, word, false), bitMask(bit < 32 ? bit : 0));
}

void cMainFlags::setEnemyFlag(int32_t key, uint32_t word, uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getEnemyFlagWord(key, word, true), bitMask(bit < 32 ? bit : 0), true);
}

void cMainFlags::clearEnemyFlag(int32_t key, uint32_t word, uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getEnemyFlagWord(key, word, true), bitMask(bit < 32 ? bit : 0), false);
}

bool cMainFlags::isItemFlag(int32_t key, uint32_t n) const
{
    return mpGameInfo && testWord(mpGameInfo->getItemFlagWord(key, n, false), bitMask(n));
}

void cMainFlags::setItemFlag(int32_t key, uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getItemFlagWord(key, n, true), bitMask(n), true);
}

void cMainFlags::clearItemFlag(int32_t key, uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getItemFlagWord(key, n, true), bitMask(n), false);
}

bool cMainFlags::isSetModelFlag(int32_t key, uint32_t n) const
{
    return mpGameInfo && testWord(mpGameInfo->getSetModelFlagWord(key, n, false), bitMask(n));
}

void cMainFlags::setSetModelFlag(int32_t key, uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getSetModelFlagWord(key, n, true), bitMask(n), true);
}

void cMainFlags::clearSetModelFlag(int32_t key, uint32_t n)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        changeWord(mpGameInfo->getSetModelFlagWord(key, n, true), bitMask(n), false);
}

uint8_t cMainFlags::getCounter(uint32_t index) const
{
    return mpGameInfo ? std::atomic_ref<uint8_t>(*mpGameInfo->getCounter(index)).load(std::memory_order_relaxed) : 0;
}

void cMainFlags::setCounter(uint32_t index, uint32_t value)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        std::atomic_ref<uint8_t>(*mpGameInfo->getCounter(index)).store(uint8_t(value), std::memory_order_relaxed);
}

void cMainFlags::incCounter(uint32_t index)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        std::atomic_ref<uint8_t>(*mpGameInfo->getCounter(index)).fetch_add(1, std::memory_order_relaxed);
}

void cMainFlags::decCounter(uint32_t index)
{
    cSystem::ScopedLock hold(mLock);
    if (mpGameInfo)
        std::atomic_ref<uint8_t>(*mpGameInfo->getCounter(index)).fetch_sub(1, std::memory_order_relaxed);
}

void cMainFlags::setRequestBit(uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    changeWord(&mStatusFlag, bitMask(bit), true);
}

void cMainFlags::clearRequestBit(uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    changeWord(&mStatusFlag, bitMask(bit), false);
}

void cMainFlags::setSystemBit(uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    changeWord(&mSystemFlag, bitMask(bit), true);
}

void cMainFlags::clearSystemBit(uint32_t bit)
{
    cSystem::ScopedLock hold(mLock);
    changeWord(&mSystemFlag, bitMask(bit), false);
}

void cMainFlags::setStopBit(uint32_t bit, uint32_t level)
{
    cSystem::ScopedLock hold(mLock);
    if (level < STP_L_NUM)
        changeWord(&mStopFlag[level], bitMask(bit), true);
}

void cMainFlags::clearStopBit(uint32_t bit, uint32_t level)
{
    cSystem::ScopedLock hold(mLock);
    if (level < STP_L_NUM)
        changeWord(&mStopFlag[level], bitMask(bit), false);
}

void cMainFlags::orStopMask(uint32_t mask, uint32_t level)
{
    cSystem::ScopedLock hold(mLock);
    if (level < STP_L_NUM)
        changeWord(&mStopFlag[level], mask, true);
}

void cMainFlags::clearStopFlags()
{
    cSystem::ScopedLock hold(mLock);
    for (uint32_t& word : mStopFlag)
        std::atomic_ref<uint32_t>(word).store(0, std::memory_order_relaxed);
}

void cMainFlags::updateStopMix()
{
    cSystem::ScopedLock hold(mLock);
    const uint32_t mix =
        loadWord(mStopFlag[STP_L_SYS]) | loadWord(mStopFlag[STP_L_MES]) | loadWord(mStopFlag[STP_L_EVENT]);
    std::atomic_ref<uint32_t>(mStopFlag[STP_L_MIX]).store(mix, std::memory_order_relaxed);
}

void cMainFlags::setSystemFlagWord(uint32_t value)
{
    cSystem::ScopedLock hold(mLock);
    std::atomic_ref<uint32_t>(mSystemFlag).store(value, std::memory_order_relaxed);
}

void cMainFlags::setStatusFlagWord(uint32_t value)
{
    cSystem::ScopedLock hold(mLock);
    std::atomic_ref<uint32_t>(mStatusFlag).store(value, std::memory_order_relaxed);
}

uint32_t cMainFlags::getSystemFlag() const
{
    return loadWord(mSystemFlag);
}

uint32_t cMainFlags::getStatusFlag() const
{
    return loadWord(mStatusFlag);
}

uint32_t cMainFlags::getStopFlag(uint32_t level) const
{
    return level < STP_L_NUM ? loadWord(mStopFlag[level]) : 0;
}
