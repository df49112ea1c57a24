#include "game/info/game_info.h"

#include <atomic>

KX_DTI_DEFINE(cGameInfo, KxObject, 0, 0)

namespace {

// Keys are read by tests that run beside a claim under the main lock.
int32_t loadKey(int32_t& key)
{
    return std::atomic_ref<int32_t>(key).load(std::memory_order_acquire);
}

void storeKey(int32_t& key, int32_t value)
{
    std::atomic_ref<int32_t>(key).store(value, std::memory_order_release);
}

} // namespace

cGameInfo::FlagGroup* cGameInfo::findFlagGroup(int32_t key, bool claim)
{
    // The empty mark would match every free record.
    if (key == kNoFlagGroup)
        return nullptr;
    for (FlagGroup& group : mFlagGroup) {
        if (loadKey(group.mKey) == key)
            return &group;
    }
    if (!claim)
        return nullptr;
    for (FlagGroup& group : mFlagGroup) {
        if (loadKey(group.mKey) == kNoFlagGroup) {
            storeKey(group.mKey, key);
            return &group;
        }
    }
    return nullptr;
}

uint32_t* cGameInfo::getScenarioFlagWord(uint32_t n, bool claim)
{
    int32_t key;
    uint32_t index;
    if (n < kStageFlagLimit) {
        key = std::atomic_ref<int32_t>(mTempData.mBase.mStageNo).load(std::memory_order_relaxed);
        index = n;
    } else {
        key = int32_t(n / 1000);
        index = n % 1000;
    }
    if (key == kGlobalFlagGroup)
        return &mGlobalFlag[index / 32];
    if (index >= kFlagGroupWords * 32)
        return nullptr;
    FlagGroup* group = findFlagGroup(key, claim);
    return group ? &group->mWord[index / 32] : nullptr;
}

template <uint32_t Words>
uint32_t* cGameInfo::findObjectWord(ObjectFlags<Words> (&records)[kObjectRecordCount], int32_t key, uint32_t word,
                                    bool claim)
{
    if (key == kNoObjectKey)
        return nullptr;
    if (word >= Words)
        word = 0;
    for (ObjectFlags<Words>& record : records) {
        if (loadKey(record.mKey) == key)
            return &record.mWord[word];
    }
    if (!claim)
        return nullptr;
    for (ObjectFlags<Words>& record : records) {
        if (loadKey(record.mKey) == kNoObjectKey) {
            storeKey(record.mKey, key);
            return &record.mWord[word];
        }
    }
    return nullptr;
}

uint32_t* cGameInfo::getEnemyFlagWord(int32_t key, uint32_t word, bool claim)
{
    return findObjectWord(mEnemyFlag, key, word, claim);
}

uint32_t* cGameInfo::getItemFlagWord(int32_t key, uint32_t n, bool claim)
{
    return findObjectWord(mItemFlag, key, n / 32, claim);
}

uint32_t* cGameInfo::getSetModelFlagWord(int32_t key, uint32_t n, bool claim)
{
    return findObjectWord(mSetModelFlag, key, n / 32, claim);
}

uint8_t* cGameInfo::getCounter(uint32_t index)
{
    return &mCounter[index < kCounterCount ? index : 0];
}
