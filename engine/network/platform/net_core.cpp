#include "engine/network/platform/net_core.h"

#include <atomic>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_lan_link.h"
#include "engine/network/platform/net_lan_session.h"
#include "engine/network/platform/net_lan_user.h"
#include "engine/network/platform/net_local_storage.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_ranking.h"
#include "engine/network/platform/net_service_error.h"
#include "engine/network/platform/net_steam_link.h"
#include "engine/network/platform/net_steam_session.h"
#include "engine/network/platform/net_steam_user.h"
#include "engine/network/platform/net_user_stats.h"
#include "engine/network/platform/net_win_socket.h"
#include "platform/net/net.h"

namespace {

std::atomic<KxNetCore*> gpCore{nullptr};

constexpr uint16_t kSocketVersion = 0x0202;

} // namespace

KxNetCore::KxNetCore(const KxNetCoreSettings* settings)
{
    gpCore.store(this, std::memory_order_release);
    mpServiceError = new KxNetServiceError();
    mpUserStats = new KxNetUserStats();
    startUp(settings);
}

KxNetCore::~KxNetCore()
{
    {
        KxNetLock hold(*this);
        delete mpPlatform;
        mpPlatform = nullptr;
        if (mSocketsStarted)
            platform::net::cleanUp();
        mSocketsStarted = false;
        for (KxNetUser*& task : mpTasks)
            task = nullptr;
        mpCurrentTask = nullptr;
    }
    delete mpUserStats;
    delete mpServiceError;
    KxNetCore* published = this;
    gpCore.compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
}

KxNetCore* KxNetCore::get()
{
    return gpCore.load(std::memory_order_acquire);
}

void KxNetCore::startUp(const KxNetCoreSettings* settings)
{
    KxNetLock hold(*this);
    uint16_t granted = 0;
    if (platform::net::startUp(kSocketVersion, &granted) != 0)
        return;
    mSocketsStarted = true;
    if (granted != kSocketVersion)
        return;
    mpPlatform = new KxNetPlatform();
    if (!mpPlatform || !settings)
        return;
    mpPlatform->setWindowHandle(settings->mWindowHandle);
    mpPlatform->setTitleHash(settings->mTitleId);
    mpPlatform->setAchievementNaming(settings->mAchievementBase, settings->mAchievementCount,
                                     settings->mpAchievementFormat);
    mpPlatform->setLeaderboardNaming(0, settings->mpLeaderboardFormat, nullptr);
}

void KxNetCore::update()
{
    KxNetClock::instance().update();
    if (mpUserStats)
        mpUserStats->update();
    if (!mpPlatform)
        return;
    mpPlatform->update();
    if (mpPlatform->isFatal() && !isFatal()) {
        KxNetError error;
        mpPlatform->getFatal(&error);
        setFatal(&error);
    }
}

void KxNetCore::clearFatalAll()
{
    if (mpPlatform)
        mpPlatform->clearFatal();
    clearFatal();
}

KxNetUser* KxNetCore::createUser(int32_t userIndex, int32_t kind, int32_t option)
{
    switch (kind) {
        case kNetServiceLan:
            return new KxNetLanUser(userIndex, option);
        case kNetServicePlatform:
            return new KxNetSteamUser(userIndex, option);
        default:
            return nullptr;
    }
}

KxNetPeerLink* KxNetCore::createPeerLink(KxNetObject* owner, int32_t kind, uint32_t userIndex)
{
    if (kind == kNetServiceLan)
        return new KxNetLanLink(owner);
    if (kind == kNetServicePlatform)
        return new KxNetSteamLink(owner, userIndex);
    return nullptr;
}

KxNetSession* KxNetCore::createSession(KxNetObject* owner, int32_t kind, uint32_t userIndex)
{
    if (kind == kNetServiceLan)
        return new KxNetLanSession(owner);
    if (kind == kNetServicePlatform)
        return new KxNetSteamSession(owner, userIndex);
    return nullptr;
}

KxNetSocket* KxNetCore::createSocket(int32_t family, int32_t kind, uint32_t flags)
{
    if (family != kAddressFamilyIpv4)
        return nullptr;
    return new KxNetWinSocket(kind, flags);
}

KxNetStorage* KxNetCore::createStorage(KxNetUser* owner, int32_t kind, uint32_t flags)
{
    constexpr uint32_t kLocal = 1u << 1;
    constexpr uint32_t kTitle = 1u << 3;
    constexpr uint32_t kUser = 1u << 4;
    if ((kind != kNetServiceLan && kind != kNetServicePlatform) || !(flags & kLocal))
        return nullptr;
    if (flags & kTitle)
        return new KxNetLocalStorage(owner, KxNetLocalStorage::KIND_TITLE);
    if (flags & kUser)
        return new KxNetLocalStorage(owner, KxNetLocalStorage::KIND_USER);
    return nullptr;
}

KxNetRanking* KxNetCore::createRanking(KxNetUser* owner)
{
    return owner ? new KxNetRanking(owner) : nullptr;
}

void KxNetCore::addTask(KxNetUser* user)
{
    KxNetLock hold(*this);
    if (!mpCurrentTask)
        mpCurrentTask = user;
    for (KxNetUser*& slot : mpTasks) {
        if (!slot) {
            slot = user;
            return;
        }
    }
}

void KxNetCore::removeTask(KxNetUser* user)
{
    KxNetLock hold(*this);
    if (mpCurrentTask == user)
        mpCurrentTask = nullptr;
    for (KxNetUser*& slot : mpTasks)
        if (slot == user)
            slot = nullptr;
}

KxNetUser* KxNetCore::getCurrentTask()
{
    KxNetLock hold(*this);
    return mpCurrentTask;
}

void KxNetCore::joinLobby(uint64_t lobby)
{
    if (mpPlatform)
        mpPlatform->onJoinRequested(lobby, 0);
}
