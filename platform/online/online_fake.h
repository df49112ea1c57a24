#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/online/fake_lobbies.h"
#include "platform/online/fake_networking.h"
#include "platform/online/online.h"

// A client for tests: a simulated user per local index (ids valid by the
// platform's rule), friends with relationships, utilities, stats and
// matchmaking with scripted refusals, interface groups that can be taken
// away, and callbacks and call results posted from the test (delivered by
// the next pump). Install it with setClient.
namespace platform::online {

class FakeClient final : public Client, User, Friends, Utils, UserStats, Matchmaking, Networking, RemoteStorage {
public:
    enum Group : uint32_t {
        GROUP_USER = 1,
        GROUP_FRIENDS = 2,
        GROUP_UTILS = 4,
        GROUP_USER_STATS = 8,
        GROUP_MATCHMAKING = 16,
        GROUP_NETWORKING = 32,
        GROUP_REMOTE_STORAGE = 64,
        GROUP_ALL = 127,
    };

    explicit FakeClient(const char* language, uint32_t userIndex = 0);
    ~FakeClient() override
    {
        useLobbies(nullptr);
        useNetworking(nullptr);
    }

    // The simulated user id of a local index: an individual account,
    // universe 1, instance 1.
    static uint64_t userIdFor(uint32_t userIndex);

    // Client
    bool init() override;
    const char* getCurrentGameLanguage() override { return mpLanguage; }
    void shutdown() override { ++mShutdownCount; }
    bool isRunning() override { return mRunning.load(std::memory_order_acquire); }
    User* user() override { return has(GROUP_USER) ? this : nullptr; }
    Friends* friends() override { return has(GROUP_FRIENDS) ? this : nullptr; }
    Utils* utils() override { return has(GROUP_UTILS) ? this : nullptr; }
    UserStats* userStats() override { return has(GROUP_USER_STATS) ? this : nullptr; }
    Matchmaking* matchmaking() override { return has(GROUP_MATCHMAKING) ? this : nullptr; }
    Networking* networking() override { return has(GROUP_NETWORKING) ? this : nullptr; }
    RemoteStorage* remoteStorage() override { return has(GROUP_REMOTE_STORAGE) ? this : nullptr; }

    // User
    bool isLoggedOn() override { return mLoggedOn.load(std::memory_order_acquire); }
    uint64_t getId() override { return mUserId; }
    bool isBehindNat() override { return mBehindNat.load(std::memory_order_acquire); }
    uint32_t getAuthSessionTicket(void* out, uint32_t capacity, uint32_t* outSize) override;
    int32_t beginAuthSession(const void* ticket, uint32_t size, uint64_t user) override;
    void endAuthSession(uint64_t user) override;
    void cancelAuthTicket(uint32_t handle) override;
    void startVoiceRecording() override;
    void stopVoiceRecording() override;
    int32_t getAvailableVoice(uint32_t* outCompressed) override;
    int32_t getVoice(void* out, uint32_t capacity, uint32_t* outWritten) override;
    int32_t decompressVoice(const void* data, uint32_t size, void* out, uint32_t capacity, uint32_t* outWritten,
                            uint32_t sampleRate) override;
    // Friends
    int32_t getFriendCount(int32_t flags) override;
    uint64_t getFriendByIndex(int32_t index, int32_t flags) override;
    int32_t getRelationship(uint64_t user) override;
    const char* getPersonaName() override;
    const char* getFriendPersonaName(uint64_t user) override;
    void activateGameOverlayInviteDialog(uint64_t lobby) override;
    // Utils
    uint32_t getAppId() override { return mAppId; }
    const char* getIpCountry() override;
    uint32_t getServerRealTime() override { return mServerTime.load(std::memory_order_acquire); }
    // UserStats
    bool requestCurrentStats() override;
    bool storeStats() override;
    bool getAchievement(const char* name, bool* outAchieved) override;
    bool setAchievement(const char* name) override;
    uint64_t findLeaderboard(const char* name) override;
    int32_t getLeaderboardEntryCount(uint64_t board) override;
    uint64_t downloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start, int32_t end) override;
    uint64_t downloadLeaderboardEntriesForUsers(uint64_t board, const uint64_t* users, int32_t count) override;
    bool getDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* out, int32_t* details,
                                       int32_t maxDetails) override;
    uint64_t uploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                    int32_t detailCount) override;
    uint64_t attachLeaderboardUgc(uint64_t board, uint64_t file) override;
    // RemoteStorage
    bool fileWrite(const char* name, const void* data, int32_t size) override;
    uint64_t fileShare(const char* name) override;
    uint64_t ugcDownload(uint64_t file, uint32_t priority) override;
    int32_t ugcRead(uint64_t file, void* data, int32_t size, uint32_t offset) override;
    // Matchmaking
    bool requestLobbyData(uint64_t lobby) override;
    uint64_t createLobby(LobbyType type, int32_t maxMembers) override;
    uint64_t joinLobby(uint64_t lobby) override;
    void leaveLobby(uint64_t lobby) override;
    uint64_t getLobbyOwner(uint64_t lobby) override;
    bool setLobbyOwner(uint64_t lobby, uint64_t owner) override;
    uint32_t getLobbyData(uint64_t lobby, const char* key, char* out, uint32_t capacity) override;
    bool setLobbyData(uint64_t lobby, const char* key, const char* value) override;
    bool setLobbyType(uint64_t lobby, LobbyType type) override;
    bool setLobbyJoinable(uint64_t lobby, bool joinable) override;
    int32_t getNumLobbyMembers(uint64_t lobby) override;
    uint64_t getLobbyMemberByIndex(uint64_t lobby, int32_t index) override;
    int32_t getLobbyMemberLimit(uint64_t lobby) override;
    void addRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison) override;
    void addRequestLobbyListNumericalFilter(const char* key, int32_t value, LobbyComparison comparison) override;
    void addRequestLobbyListDistanceFilter(LobbyDistance distance) override;
    void addRequestLobbyListResultCountFilter(int32_t count) override;
    uint64_t requestLobbyList() override;
    uint64_t getLobbyByIndex(int32_t index) override;
    // Networking
    bool sendP2PPacket(uint64_t to, const void* data, uint32_t size, int32_t sendType, int32_t channel) override;
    bool isP2PPacketAvailable(uint32_t* outSize, int32_t channel) override;
    bool readP2PPacket(void* out, uint32_t capacity, uint32_t* outSize, uint64_t* outSender, int32_t channel) override;
    bool acceptP2PSessionWithUser(uint64_t user) override;
    bool closeP2PSessionWithUser(uint64_t user) override;
    bool closeP2PChannelWithUser(uint64_t user, int32_t channel) override;
    bool getP2PSessionState(uint64_t user, P2PSessionState* out) override;

    // Scripting.
    // The shared peer-to-peer service (null: every call fails). Not owned.
    void useNetworking(FakeNetworking* networking);
    // The shared lobbies this user reaches (null: every lobby call fails).
    // Not owned; set before use.
    void useLobbies(FakeLobbies* lobbies);
    // The filters the last list request carried, as made.
    FakeLobbies::ListRequest getLastListRequest();
    void setRunning(bool running) { mRunning.store(running, std::memory_order_release); }
    void setLoggedOn(bool loggedOn) { mLoggedOn.store(loggedOn, std::memory_order_release); }
    void setGroups(uint32_t groups) { mGroups.store(groups, std::memory_order_release); }
    void addFriend(uint64_t user, int32_t relationship);
    void setAppId(uint32_t appId) { mAppId = appId; }
    void setIpCountry(const char* country);
    void setServerTime(uint32_t seconds) { mServerTime.store(seconds, std::memory_order_release); }
    void setBehindNat(bool behind) { mBehindNat.store(behind, std::memory_order_release); }
    // While set no ticket is made.
    void refuseTickets(bool refuse) { mRefuseTickets.store(refuse, std::memory_order_release); }
    // The persona name of user as every fake client reports it (the
    // default is "Player" and the id's low digits).
    static void setPersonaNameOf(uint64_t user, const char* name);
    static std::string personaNameOf(uint64_t user);
    // How this client's platform answers tickets of issuer: validated (the
    // default), refused with response, or never answered.
    enum class Validation { Answer, Refuse, Never };
    void setValidation(uint64_t issuer, Validation validation, int32_t response = 5);
    // Auth sessions begun and not ended, tickets issued and not cancelled.
    std::vector<uint64_t> getAuthSessions();
    std::vector<uint32_t> getLiveTickets();
    std::vector<uint64_t> getInviteDialogs();
    // The next count calls of each answer false.
    void refuseStatsRequests(uint32_t count) { mRefuseStatsRequests = count; }
    void refuseStores(uint32_t count) { mRefuseStores = count; }
    void refuseLobbyData(uint32_t count) { mRefuseLobbyData = count; }
    // Achievements of this simulated user: only defined names answer.
    void defineAchievement(const char* name, bool achieved);
    bool isAchieved(const char* name);
    // The next count get or set calls of achievements answer false.
    void refuseAchievementCalls(uint32_t count);
    // Leaderboards every fake client shares, by name; ranks follow the
    // scores (highest first). Entries keep every detail word given.
    struct BoardEntry {
        uint64_t user = 0;
        int32_t score = 0;
        std::vector<int32_t> details;
        uint64_t ugc = 0;
    };
    static void addLeaderboard(const char* name);
    static void setLeaderboardEntries(const char* name, const std::vector<BoardEntry>& entries);
    static std::vector<BoardEntry> getLeaderboardEntries(const char* name);
    // Every leaderboard, shared file and call record goes.
    static void clearLeaderboards();
    // The ranges and user counts downloads asked for, in order.
    std::vector<std::pair<int32_t, int32_t>> getDownloadRequests();
    // This user's stored files.
    std::vector<uint8_t> getFile(const char* name);
    // The next count remote-storage writes answer false.
    void refuseFileWrites(uint32_t count);
    // Voice: packets the microphone gives while recording, one per get, in
    // order (a get cuts a packet to its capacity); the decoder decompresses
    // (none: every packet is corrupt). The decoder may run on any thread.
    using VoiceDecoder = std::function<int32_t(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t capacity,
                                               uint32_t* outWritten, uint32_t sampleRate)>;
    void addVoicePacket(std::vector<uint8_t> packet);
    void setVoiceDecoder(VoiceDecoder decoder);
    bool isRecordingVoice();
    // Start and stop calls so far.
    std::pair<uint32_t, uint32_t> getVoiceRecordingCalls();
    // Delivered by the next pump.
    template <class Record>
    void post(int32_t id, const Record& record)
    {
        postCallback(id, &record, sizeof(record));
    }
    template <class Record>
    void complete(uint64_t call, const Record& record)
    {
        postCallResult(call, &record, sizeof(record));
    }

    uint32_t getInitCount() const { return mInitCount; }
    uint32_t getCallbackCount() const { return mCallbackCount.load(std::memory_order_relaxed); }
    uint32_t getShutdownCount() const { return mShutdownCount; }
    uint32_t getStatsRequests() const { return mStatsRequests.load(std::memory_order_relaxed); }
    uint32_t getStores() const { return mStores.load(std::memory_order_relaxed); }
    std::vector<uint64_t> getLobbyDataRequests();

protected:
    void pump() override { mCallbackCount.fetch_add(1, std::memory_order_relaxed); }

private:
    bool has(Group group) const { return (mGroups.load(std::memory_order_acquire) & group) != 0; }

    const char* mpLanguage;
    uint64_t mUserId;
    uint32_t mAppId = 480;
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mLoggedOn{true};
    std::atomic<uint32_t> mGroups{GROUP_ALL};
    std::atomic<uint32_t> mServerTime{1700000000};
    std::atomic<bool> mBehindNat{false};
    std::atomic<bool> mRefuseTickets{false};
    // Guards the friends, the country, the refusal counts, the requests,
    // tickets, auth sessions and dialogs.
    std::mutex mLock;
    struct FriendEntry {
        uint64_t user;
        int32_t relationship;
    };
    std::vector<FriendEntry> mFriends;
    char mCountry[3] = {'U', 'S', 0};
    uint32_t mRefuseStatsRequests = 0;
    uint32_t mRefuseStores = 0;
    uint32_t mRefuseLobbyData = 0;
    std::vector<uint64_t> mLobbyDataRequests;
    // Guards the achievements and their refusals.
    std::mutex mStatsLock;
    std::map<std::string, bool> mAchievements;
    // Set since the last store: each gets a stored callback.
    std::vector<std::string> mUnstored;
    uint32_t mRefuseAchievementCalls = 0;
    std::vector<std::pair<int32_t, int32_t>> mDownloadRequests;
    std::map<std::string, std::vector<uint8_t>> mFiles;
    uint32_t mRefuseFileWrites = 0;
    // A handle for the next call result (takes mLock).
    uint64_t nextCall();
    std::string mPersonaName;
    struct ValidationRule {
        Validation validation;
        int32_t response;
    };
    std::map<uint64_t, ValidationRule> mValidation;
    std::vector<uint64_t> mAuthSessions;
    std::vector<uint32_t> mLiveTickets;
    uint32_t mNextTicket = 1;
    std::vector<uint64_t> mInviteDialogs;
    // Guards the voice packets, the decoder and the recording state.
    std::mutex mVoiceLock;
    std::deque<std::vector<uint8_t>> mVoicePackets;
    VoiceDecoder mVoiceDecoder;
    bool mRecording = false;
    uint32_t mVoiceStarts = 0;
    uint32_t mVoiceStops = 0;
    FakeLobbies* mpLobbies = nullptr;
    FakeNetworking* mpNetworking = nullptr;
    FakeLobbies::ListRequest mPendingList;
    FakeLobbies::ListRequest mLastList;
    std::vector<uint64_t> mListed;
    uint64_t mNextCall = 1;
    uint32_t mInitCount = 0;
    std::atomic<uint32_t> mCallbackCount{0};
    uint32_t mShutdownCount = 0;
    std::atomic<uint32_t> mStatsRequests{0};
    std::atomic<uint32_t> mStores{0};
};

} // namespace platform::online
