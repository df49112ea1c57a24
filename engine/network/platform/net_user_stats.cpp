#include "engine/network/platform/net_user_stats.h"

#include <atomic>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_platform.h"

namespace online = platform::online;

namespace {

std::atomic<KxNetUserStats*> gpUserStats{nullptr};

// A task's own copy of its list: the header the workers read and the
// numbers it points at.
struct OwnedList {
    KxNetAchievementList mList;
    std::vector<int32_t> mNumbers;
};

// The stored answers need nothing from us; they are only consumed.
void onStored(void*, const void*)
{
    if (online::Utils* utils = online::client(0).utils())
        utils->getAppId();
}

} // namespace

KxNetUserStats::KxNetUserStats() : mpQueue(new KxNetTaskQueue(this))
{
    online::Client& client = online::client(0);
    mCallbacks[0] = client.registerCallback(online::kCallbackUserStatsStored, onStored, this);
    mCallbacks[1] = client.registerCallback(online::kCallbackUserAchievementStored, onStored, this);
    gpUserStats.store(this, std::memory_order_release);
}

KxNetUserStats::~KxNetUserStats()
{
    if (mpQueue->hasTasks()) {
        setFatal(kErrorDestroyed, 0, kNetNoNative);
        while (mpQueue->hasTasks()) {
            update();
            KxNetClock::instance().sleep(kNetPumpSleepMs);
        }
    }
    report([](KxNetUserStatsReceiver& r) { r.onReleased(); });
    KxNetUserStats* published = this;
    gpUserStats.compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
    online::Client& client = online::client(0);
    for (online::CallbackHandle handle : mCallbacks)
        client.unregister(handle);
    delete mpQueue;
}

KxNetUserStats* KxNetUserStats::get()
{
    return gpUserStats.load(std::memory_order_acquire);
}

void KxNetUserStats::open(uint32_t* outSequence)
{
    mpQueue->addTask(outSequence, TASK_OPEN, KxNetTask::FLAG_NEED_ANSWER, 0, nullptr);
}

void KxNetUserStats::close(uint32_t* outSequence)
{
    mpQueue->addTask(outSequence, TASK_CLOSE, KxNetTask::FLAG_NEED_ANSWER, 0, nullptr);
}

void KxNetUserStats::readAchievements(uint32_t* outSequence, int32_t user, const KxNetAchievementList& list)
{
    queueList(outSequence, TASK_READ_LIST, user, list);
}

void KxNetUserStats::unlockAchievements(uint32_t* outSequence, int32_t user, const KxNetAchievementList& list)
{
    queueList(outSequence, TASK_UNLOCK_LIST, user, list);
}

void KxNetUserStats::queueList(uint32_t* outSequence, int32_t kind, int32_t user, const KxNetAchievementList& list)
{
    // The task keeps its own copy: the caller's list need not outlive it.
    auto* owned = new OwnedList;
    if (list.mpNumbers && list.mCount > 0)
        owned->mNumbers.assign(list.mpNumbers, list.mpNumbers + list.mCount);
    owned->mList.mCount = int32_t(owned->mNumbers.size());
    owned->mList.mpNumbers = owned->mNumbers.data();
    const uintptr_t arguments[2] = {uintptr_t(user), reinterpret_cast<uintptr_t>(owned)};
    uint32_t sequence = 0;
    mpQueue->addTask(&sequence, kind, KxNetTask::FLAG_NEED_ANSWER, 2, arguments);
    if (sequence == 0)
        delete owned;
    if (outSequence)
        *outSequence = sequence;
}

void KxNetUserStats::setEventReceiver(KxNetUserStatsReceiver* receiver)
{
    KxNetLock hold(*this);
    mpReceiver = receiver;
}

void KxNetUserStats::update()
{
    mpQueue->step();
}

const KxNetAchievementList* KxNetUserStats::listOf(const KxNetTask& task)
{
    const auto* owned = reinterpret_cast<const OwnedList*>(task.argument(1));
    return owned ? &owned->mList : nullptr;
}

bool KxNetUserStats::admitTask(KxNetTask& task)
{
    const int32_t kind = task.kind();
    if (kind == TASK_OPEN)
        return !mpQueue->isRunning(TASK_CLOSE);
    if (kind == TASK_CLOSE)
        return !mpQueue->isRunning(TASK_OPEN);
    if (kind < TASK_READ || kind > TASK_UNLOCK_LIST)
        return true;
    for (int32_t other = TASK_OPEN; other <= TASK_UNLOCK_LIST; ++other)
        if (other != kind && mpQueue->isRunning(other))
            return false;
    return true;
}

int32_t KxNetUserStats::beginTask(KxNetTask& task)
{
    if (!isFatal() || task.kind() < TASK_OPEN || task.kind() > TASK_UNLOCK_LIST)
        return 0;
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return -1;
}

void KxNetUserStats::refusedTask(KxNetTask& task)
{
    KxNetError error;
    task.getFatal(&error);
    reportFailure(task, error);
}

void KxNetUserStats::finishedTask(KxNetTask& task)
{
    if (task.kind() == TASK_READ_LIST || task.kind() == TASK_UNLOCK_LIST)
        delete reinterpret_cast<OwnedList*>(task.argument(1));
}

void KxNetUserStats::reportFailure(const KxNetTask& task, const KxNetError& error)
{
    const uint32_t sequence = task.sequence();
    const auto user = int32_t(task.argument(0));
    switch (task.kind()) {
        case TASK_OPEN:
            report([&](KxNetUserStatsReceiver& r) { r.onOpenFailed(error); });
            break;
        case TASK_CLOSE:
            report([&](KxNetUserStatsReceiver& r) { r.onCloseFailed(error); });
            break;
        case TASK_READ:
            report(
                [&](KxNetUserStatsReceiver& r) { r.onReadFailed(sequence, user, int32_t(task.argument(1)), error); });
            break;
        case TASK_UNLOCK:
            report(
                [&](KxNetUserStatsReceiver& r) { r.onUnlockFailed(sequence, user, int32_t(task.argument(1)), error); });
            break;
        case TASK_READ_LIST:
        case TASK_UNLOCK_LIST: {
            const bool unlock = task.kind() == TASK_UNLOCK_LIST;
            if (const KxNetAchievementList* list = listOf(task)) {
                for (int32_t i = 0; i < list->mCount; ++i) {
                    const int32_t number = list->mpNumbers[i];
                    report([&](KxNetUserStatsReceiver& r) {
                        unlock ? r.onListUnlockFailed(user, number, error) : r.onListReadFailed(user, number, error);
                    });
                }
            }
            report([&](KxNetUserStatsReceiver& r) {
                unlock ? r.onListUnlockDone(sequence, user) : r.onListReadDone(sequence, user);
            });
            break;
        }
        default:
            break;
    }
}

bool KxNetUserStats::serve(online::UserStats& stats, bool unlock, int32_t number, bool* outAchieved,
                           KxNetError* outError)
{
    char name[kNameSize] = {};
    KxNetPlatform* glue = KxNetPlatform::get();
    bool ok = glue && glue->getAchievementName(number, name, kNameSize);
    if (ok) {
        ok = unlock ? stats.setAchievement(name) : stats.getAchievement(name, outAchieved);
        if (ok && unlock)
            glue->requestStore();
    }
    if (!ok)
        *outError = KxNetError{kErrorPlatform, 2, kNetNoNative};
    return ok;
}

int32_t KxNetUserStats::runTask(KxNetTask& task)
{
    const int32_t kind = task.kind();
    if (kind == TASK_OPEN || kind == TASK_CLOSE) {
        if (task.needAnswer()) {
            const uint32_t sequence = task.sequence();
            report([&](KxNetUserStatsReceiver& r) { kind == TASK_OPEN ? r.onOpened(sequence) : r.onClosed(sequence); });
        }
        return 1;
    }
    if (kind < TASK_READ || kind > TASK_UNLOCK_LIST)
        return 1;

    const auto user = int32_t(task.argument(0));
    KxNetPlatform* glue = KxNetPlatform::get();
    online::UserStats* stats = online::client(uint32_t(user)).userStats();
    if (user < 0 || !stats || !glue || !glue->isStatsReceived()) {
        reportFailure(task, KxNetError{kErrorPlatform, 1, kNetNoNative});
        return -1;
    }
    const uint32_t sequence = task.sequence();
    const bool answer = task.needAnswer();
    KxNetError error;
    bool achieved = false;
    if (kind == TASK_READ || kind == TASK_UNLOCK) {
        const auto number = int32_t(task.argument(1));
        const bool unlock = kind == TASK_UNLOCK;
        if (!serve(*stats, unlock, number, &achieved, &error)) {
            reportFailure(task, error);
            return -1;
        }
        if (answer) {
            report([&](KxNetUserStatsReceiver& r) {
                unlock ? r.onUnlocked(sequence, user, number) : r.onRead(sequence, user, number, achieved);
            });
        }
        return 1;
    }
    const bool unlock = kind == TASK_UNLOCK_LIST;
    if (const KxNetAchievementList* list = listOf(task)) {
        for (int32_t i = 0; i < list->mCount; ++i) {
            const int32_t number = list->mpNumbers[i];
            if (serve(*stats, unlock, number, &achieved, &error)) {
                report([&](KxNetUserStatsReceiver& r) {
                    unlock ? r.onListUnlocked(user, number) : r.onListRead(user, number, achieved);
                });
            } else {
                report([&](KxNetUserStatsReceiver& r) {
                    unlock ? r.onListUnlockFailed(user, number, error) : r.onListReadFailed(user, number, error);
                });
            }
        }
    }
    if (answer)
        report([&](KxNetUserStatsReceiver& r) {
            unlock ? r.onListUnlockDone(sequence, user) : r.onListReadDone(sequence, user);
        });
    return 1;
}
