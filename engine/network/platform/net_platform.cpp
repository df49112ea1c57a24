#include "engine/network/platform/net_platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/base/time.h"
#include "engine/network/platform/net_byte_order.h"
#include "engine/network/platform/net_clock.h"
#include "platform/net/adapters.h"
#include "platform/net/net.h"

namespace online = platform::online;

namespace {

std::atomic<KxNetPlatform*> gpPlatform{nullptr};

KxNetPlatform* self(void* context)
{
    return static_cast<KxNetPlatform*>(context);
}

void onPersona(void* context, const void* record)
{
    self(context)->onPersonaStateChange(static_cast<const online::PersonaStateChange*>(record)->changeFlags);
}

void onStats(void* context, const void* record)
{
    const auto* r = static_cast<const online::UserStatsReceived*>(record);
    self(context)->onUserStatsReceived(r->gameId, r->result);
}

void onLobbyData(void* context, const void* record)
{
    const auto* r = static_cast<const online::LobbyDataUpdate*>(record);
    self(context)->onLobbyDataUpdate(r->lobby, r->member, r->success);
}

void onJoin(void* context, const void* record)
{
    const auto* r = static_cast<const online::LobbyJoinRequested*>(record);
    self(context)->onJoinRequested(r->lobby, r->friendId);
}

// Copies text into buffer, cut to size - 1 characters.
void copyCut(char* buffer, uint32_t size, const char* text)
{
    std::snprintf(buffer, size, "%s", text ? text : "");
}

constexpr int32_t kStatsResultOk = 1;

} // namespace

KxNetPlatform::KxNetPlatform()
{
    // Registered with the client installed now; the same client releases
    // them.
    mpClient = &online::client(0);
    online::Client& client = *mpClient;
    mCallbacks[0] = client.registerCallback(online::kCallbackPersonaStateChange, onPersona, this);
    mCallbacks[1] = client.registerCallback(online::kCallbackUserStatsReceived, onStats, this);
    mCallbacks[2] = client.registerCallback(online::kCallbackLobbyDataUpdate, onLobbyData, this);
    mCallbacks[3] = client.registerCallback(online::kCallbackLobbyJoinRequested, onJoin, this);
    gpPlatform.store(this, std::memory_order_release);

    // The port settings come from the local-network settings (0 = default).
    const platform::net::Settings settings = platform::net::settings();
    for (int i = 0; i < 4; ++i)
        mPorts[i] = settings.ports[i];
    mLastLinkCheck = KxNetClock::instance().now();
    readAdapters();
    mHasAddress = mAddressCount > 0;
    refreshLink();
}

KxNetPlatform::~KxNetPlatform()
{
    // Unregister first: after this no callback runs on this object.
    for (online::CallbackHandle handle : mCallbacks)
        mpClient->unregister(handle);
    KxNetPlatform* published = this;
    gpPlatform.compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
}

KxNetPlatform* KxNetPlatform::get()
{
    return gpPlatform.load(std::memory_order_acquire);
}

void KxNetPlatform::readAdapters()
{
    std::vector<platform::net::Adapter> adapters;
    KxNetLock hold(*this);
    mAddressCount = 0;
    mMacCount = 0;
    if (!platform::net::listAdapters(adapters))
        return;
    for (const platform::net::Adapter& adapter : adapters) {
        if (mAddressCount == kMaxAdapters)
            break;
        if (adapter.hardwareLength == 0 || adapter.loopback)
            continue;
        mAddresses[mAddressCount] = adapter.ip;
        std::memset(mMacAddresses[mMacCount], 0, kHardwareBytes);
        std::memcpy(mMacAddresses[mMacCount], adapter.hardware,
                    adapter.hardwareLength < kHardwareBytes ? adapter.hardwareLength : kHardwareBytes);
        mInterfaceIndices[mAddressCount] = adapter.index;
        ++mAddressCount;
        ++mMacCount;
    }
}

void KxNetPlatform::refreshLink()
{
    KxNetLock hold(*this);
    if (mMacCount == 0) {
        mLinkUp = false;
        return;
    }
    const int32_t selected = mSelected >= 0 && uint32_t(mSelected) < mAddressCount ? mSelected : 0;
    const int32_t state = platform::net::linkState(mInterfaceIndices[selected]);
    // An unreadable interface leaves the flag as it was.
    if (state >= 0)
        mLinkUp = state == 1;
}

void KxNetPlatform::update()
{
    const uint64_t now = KxNetClock::instance().now();
    if (now < mLastLinkCheck || now - mLastLinkCheck > kLinkCheckMs) {
        refreshLink();
        mLastLinkCheck = now;
    }
    online::Client& client = online::client(0);
    online::UserStats* stats = client.userStats();
    if (!client.isRunning() || !stats)
        return;
    if (!mCurrentStatsRequested)
        mCurrentStatsRequested = stats->requestCurrentStats();
    if (mStoreRequested.load(std::memory_order_acquire) && stats->storeStats())
        mStoreRequested.store(false, std::memory_order_release);
}

bool KxNetPlatform::getAddress(uint32_t index, uint32_t* out)
{
    KxNetLock hold(*this);
    if (!out || index >= mAddressCount)
        return false;
    *out = mAddresses[index];
    return true;
}

bool KxNetPlatform::getMacAddress(uint32_t index, uint8_t* out)
{
    KxNetLock hold(*this);
    if (!out || index >= mMacCount)
        return false;
    std::memcpy(out, mMacAddresses[index], kHardwareBytes);
    return true;
}

uint32_t KxNetPlatform::getAddressCount()
{
    KxNetLock hold(*this);
    return mAddressCount;
}

uint32_t KxNetPlatform::getMacAddressCount()
{
    KxNetLock hold(*this);
    return mMacCount;
}

int32_t KxNetPlatform::getSelectedAdapter()
{
    KxNetLock hold(*this);
    return mSelected;
}

void KxNetPlatform::selectAdapter(int32_t index)
{
    KxNetLock hold(*this);
    if (index == mSelected)
        return;
    mSelected = index;
    refreshLink();
}

uint16_t KxNetPlatform::getPortSetting(int32_t index) const
{
    return index >= 0 && index < 4 ? mPorts[index] : 0;
}

void KxNetPlatform::setPortSetting(int32_t index, uint16_t port)
{
    if (index >= 0 && index < 4)
        mPorts[index] = port;
}

void KxNetPlatform::getLocalNetworkId(uint8_t out[8])
{
    uint32_t address = 0;
    {
        KxNetLock hold(*this);
        if (mSelected >= 0 && uint32_t(mSelected) < mAddressCount)
            address = swapBytes32(mAddresses[mSelected]);
    }
    // The process id keeps processes of one machine apart, headless too.
    const uint64_t id = uint64_t(address) << 32 | uint32_t(::getpid());
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(id >> (56 - 8 * i));
}

bool KxNetPlatform::getPlatformTime(uint64_t* out)
{
    if (!out)
        return false;
    if (mBaseTime != 0) {
        *out = mBaseTime + (KxNetClock::instance().now() - mTimeBaseTaken) / 1000;
        return true;
    }
    *out = uint64_t(KxTime::getCurrent().getValue());
    return false;
}

void KxNetPlatform::setTitleHash(const uint8_t title[8])
{
    uint32_t h = 0;
    for (int i = 0; i < 8; ++i)
        h = h * 37 + title[i];
    mTitleHash = h;
}

void KxNetPlatform::setAchievementNaming(int32_t base, int32_t count, const char* format)
{
    mAchievementBase = base;
    mAchievementCount = count;
    mpAchievementFormat = format;
}

void KxNetPlatform::setAchievementNames(int32_t count, const char* const* names)
{
    mAchievementCount = names ? count : 0;
    mpAchievementNames = names;
}

void KxNetPlatform::setLeaderboardNaming(int32_t count, const char* format, const char* const* names)
{
    mLeaderboardCount = names ? count : 0;
    mpLeaderboardFormat = format;
    mpLeaderboardNames = names;
}

bool KxNetPlatform::getAchievementName(int32_t index, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    if (mpAchievementFormat) {
        std::snprintf(buffer, size, mpAchievementFormat, index + mAchievementBase);
        return true;
    }
    if (index < 0 || index >= mAchievementCount || !mpAchievementNames)
        return false;
    copyCut(buffer, size, mpAchievementNames[index]);
    return true;
}

bool KxNetPlatform::getLeaderboardName(int32_t index, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    if (mpLeaderboardFormat) {
        std::snprintf(buffer, size, mpLeaderboardFormat, index);
        return true;
    }
    if (index < 0 || index >= mLeaderboardCount || !mpLeaderboardNames)
        return false;
    copyCut(buffer, size, mpLeaderboardNames[index]);
    return true;
}

bool KxNetPlatform::takeJoinRequest()
{
    uint64_t lobby = mJoinLobby.load(std::memory_order_acquire);
    if (!isValidPlatformId(lobby))
        return false;
    return mJoinLobby.compare_exchange_strong(lobby, 0, std::memory_order_acq_rel);
}

bool KxNetPlatform::takeLobbyRecord(LobbyInfo* out)
{
    KxNetLock hold(*this);
    if (!mRecordReady.load(std::memory_order_acquire))
        return false;
    if (out)
        *out = mLobbyRecord;
    mLobbyRecord = LobbyInfo{};
    mRecordReady.store(false, std::memory_order_release);
    return true;
}

bool KxNetPlatform::isValidPlatformId(uint64_t id)
{
    const uint32_t universe = uint32_t(id >> 56);
    const uint32_t type = uint32_t(id >> 52) & 0xF;
    const uint32_t instance = uint32_t(id >> 32) & 0xFFFFF;
    const uint32_t account = uint32_t(id);
    if (universe < 1 || universe > 4 || type < 1 || type > 10)
        return false;
    switch (type) {
        case 1: // individual
            return account != 0 && instance <= 4;
        case 7: // clan
            return account != 0 && instance == 0;
        case 3: // game server
            return account != 0;
        default:
            return true;
    }
}

void KxNetPlatform::onPersonaStateChange(int32_t changeFlags)
{
    if (changeFlags == online::kPersonaChangeRelationship)
        mFriendListCounter.fetch_add(1, std::memory_order_acq_rel);
}

void KxNetPlatform::onUserStatsReceived(uint64_t gameId, int32_t result)
{
    online::Utils* utils = online::client(0).utils();
    if (utils && gameId == utils->getAppId() && result == kStatsResultOk)
        mStatsReceived.store(true, std::memory_order_release);
}

void KxNetPlatform::onJoinRequested(uint64_t lobby, uint64_t)
{
    {
        KxNetLock hold(*this);
        mRecordReady.store(false, std::memory_order_release);
        mLobbyRecord = LobbyInfo{};
        mRequestedLobby.store(lobby, std::memory_order_release);
        mJoinLobby.store(lobby, std::memory_order_release);
        mJoinPending.store(true, std::memory_order_release);
    }
    online::Matchmaking* matchmaking = online::client(0).matchmaking();
    if (!matchmaking || !matchmaking->requestLobbyData(lobby))
        mRecordReady.store(true, std::memory_order_release);
}

void KxNetPlatform::onLobbyDataUpdate(uint64_t lobby, uint64_t, bool success)
{
    KxNetLock hold(*this);
    if (lobby != mRequestedLobby.load(std::memory_order_acquire))
        return;
    if (success)
        mRecordRead.store(readLobbyInfo(lobby, mLobbyRecord), std::memory_order_release);
    mRecordReady.store(true, std::memory_order_release);
}
