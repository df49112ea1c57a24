#pragma once
#include <atomic>
#include <cstdint>

#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/platform/net_object.h"
#include "platform/online/online.h"

// The glue between the network layer and the platform: the machine's IPv4
// adapters and link state, the local-network id, the four port settings,
// the platform time, achievement and leaderboard naming, stats requests,
// and the platform callbacks (friend changes, stats received, lobby data,
// join requests). Created by the network core; one instance, published.
// Callbacks run on the user-interface thread; everything else on the main
// thread.
class KxNetPlatform : public KxNetObject {
public:
    static constexpr uint32_t kMaxAdapters = 16;
    static constexpr uint32_t kHardwareBytes = 8;
    static constexpr uint64_t kLinkCheckMs = 10000;

    KxNetPlatform();
    ~KxNetPlatform() override;

    static KxNetPlatform* get();

    // From the core's update.
    void update();

    bool getAddress(uint32_t index, uint32_t* out);
    bool getMacAddress(uint32_t index, uint8_t* out);
    uint32_t getAddressCount();
    uint32_t getMacAddressCount();
    int32_t getSelectedAdapter();
    // Refreshes the link state when the index changes.
    void selectAdapter(int32_t index);
    bool hasAddress() const { return mHasAddress; }
    bool isLinkUp() const { return mLinkUp; }

    // 0 outside 0-3.
    uint16_t getPortSetting(int32_t index) const;
    void setPortSetting(int32_t index, uint16_t port);

    // (selected IPv4 address as a number) * 2^32 + process id, 8 bytes
    // big-endian.
    void getLocalNetworkId(uint8_t out[8]);

    // Base time + elapsed seconds when known (true); else the local time.
    bool getPlatformTime(uint64_t* out);

    void setWindowHandle(uintptr_t handle) { mWindowHandle = handle; }
    // h = h * 37 + byte over the 8 bytes.
    void setTitleHash(const uint8_t title[8]);
    uint32_t getTitleHash() const { return mTitleHash; }
    void setAchievementNaming(int32_t base, int32_t count, const char* format);
    void setAchievementNames(int32_t count, const char* const* names);
    void setLeaderboardNaming(int32_t count, const char* format, const char* const* names);
    bool getAchievementName(int32_t index, char* buffer, uint32_t size);
    bool getLeaderboardName(int32_t index, char* buffer, uint32_t size);

    // The pending invitation's lobby id, once.
    bool takeJoinRequest();
    // The invitation's lobby record once ready (copied when out is set).
    bool takeLobbyRecord(LobbyInfo* out);
    bool isJoinPending() const { return mJoinPending.load(std::memory_order_acquire); }
    uint64_t getJoinLobby() const { return mJoinLobby.load(std::memory_order_acquire); }
    bool getRecordReadResult() const { return mRecordRead.load(std::memory_order_acquire); }

    // Stats flags and the friend-list counter, shared with the user and
    // stats services.
    bool isStatsReceived() const { return mStatsReceived.load(std::memory_order_acquire); }
    void requestStore() { mStoreRequested.store(true, std::memory_order_release); }
    bool isStoreRequested() const { return mStoreRequested.load(std::memory_order_acquire); }
    bool isCurrentStatsRequested() const { return mCurrentStatsRequested; }
    uint32_t getFriendListCounter() const { return mFriendListCounter.load(std::memory_order_acquire); }

    // The platform's rule for a valid user, clan or server id.
    static bool isValidPlatformId(uint64_t id);

    // As if the platform had delivered a join request.
    void onJoinRequested(uint64_t lobby, uint64_t friendId);
    void onPersonaStateChange(int32_t changeFlags);
    void onUserStatsReceived(uint64_t gameId, int32_t result);
    void onLobbyDataUpdate(uint64_t lobby, uint64_t member, bool success);

private:
    void readAdapters();
    void refreshLink();

    uintptr_t mWindowHandle = 0;
    uint16_t mPorts[4] = {};
    bool mHasAddress = false;
    bool mLinkUp = false;
    uint32_t mAddresses[kMaxAdapters] = {};
    uint32_t mAddressCount = 0;
    uint8_t mMacAddresses[kMaxAdapters][kHardwareBytes] = {};
    uint32_t mMacCount = 0;
    uint32_t mInterfaceIndices[kMaxAdapters] = {};
    int32_t mSelected = 0;
    uint64_t mLastLinkCheck = 0;
    uint32_t mTitleHash = 0;
    uint64_t mTimeBaseTaken = 0;
    uint64_t mBaseTime = 0;
    std::atomic<bool> mStatsReceived{false};
    bool mCurrentStatsRequested = false;
    std::atomic<bool> mStoreRequested{false};
    std::atomic<uint32_t> mFriendListCounter{0};
    int32_t mAchievementBase = 0;
    int32_t mAchievementCount = 0;
    const char* mpAchievementFormat = nullptr;
    const char* const* mpAchievementNames = nullptr;
    int32_t mLeaderboardCount = 0;
    const char* mpLeaderboardFormat = nullptr;
    const char* const* mpLeaderboardNames = nullptr;
    // Written by callbacks, read by the main thread: each field is stored
    // before the flag that announces it (release), read after it (acquire).
    std::atomic<uint64_t> mJoinLobby{0};
    LobbyInfo mLobbyRecord;
    std::atomic<uint64_t> mRequestedLobby{0};
    std::atomic<bool> mJoinPending{false};
    std::atomic<bool> mRecordReady{false};
    std::atomic<bool> mRecordRead{false};
    platform::online::Client* mpClient = nullptr;
    platform::online::CallbackHandle mCallbacks[4] = {};
};
