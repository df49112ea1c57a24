#pragma once
#include <atomic>
#include <cstdint>

#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/platform/net_lobby_messages.h"
#include "engine/network/platform/net_lobby_qos.h"
#include "engine/network/platform/net_session.h"
#include "platform/online/online.h"

// A search result of a lobby search.
struct KxNetLobbyResult {
    LobbyInfo mInfo;
    char mName[32] = {};
    KxNetUniqueId mOwnerId;
};

// The platform lobby session (service kind 22): hosts a matchmaking lobby
// and writes its data keys, searches lobbies (with the round-trip probe),
// joins one, keeps the members' table with one peer link per member,
// exchanges the lobby messages and authentication tickets over those
// links, and moves the host role when the host goes. Platform callbacks
// arrive on the thread that pumps the client: they only change the table
// under the lock and set atomic status words; links are requested and
// reports made by the main thread's step. Created by the network core.
class KxNetSteamSession final : public KxNetSession {
public:
    static constexpr int32_t kMembers = 16;
    static constexpr int32_t kMaxResults = 32;
    static constexpr uint64_t kHostMs = 10000;
    static constexpr uint64_t kSearchMs = 10000;
    static constexpr uint64_t kJoinMs = 20000;
    static constexpr uint64_t kTicketMs = 30000;
    static constexpr uint64_t kMigrationMs = 3000;
    static constexpr uint32_t kReceiveBufferSize = 1200;
    // Search option flags.
    static constexpr uint32_t kSearchBinary = 1;
    static constexpr uint32_t kSearchProbe = 2;

    enum : int32_t {
        kErrorLink = int32_t(0x80050051),
        kErrorNoHost = int32_t(0x80050083),
        kErrorHostAuth = int32_t(0x80050088),
        kErrorHostArguments = int32_t(0x80050112),
        kErrorHostEnter = int32_t(0x8005011F),
        kErrorCreate = int32_t(0x80050152),
        kErrorCreateTimeout = int32_t(0x8005018F),
        kErrorSearchArguments = int32_t(0x80050212),
        kErrorList = int32_t(0x80050252),
        kErrorListTimeout = int32_t(0x8005028F),
        kErrorJoinArguments = int32_t(0x80050312),
        kErrorJoinEnter = int32_t(0x8005031F),
        kErrorJoinRefused = int32_t(0x80050352),
        kErrorHostLink = int32_t(0x80050382),
        kErrorHostLost = int32_t(0x80050383),
        kErrorFull = int32_t(0x80050384),
        kErrorHidden = int32_t(0x80050385),
        kErrorDuplicate = int32_t(0x80050389),
        kErrorLayouts = int32_t(0x8005038C),
        kErrorNoReply = int32_t(0x8005038F),
        kErrorNotHost = int32_t(0x80050581),
    };

    // The member as this machine keeps it.
    struct Member {
        int32_t mSlot = -1;
        bool mSelf = false;
        bool mHost = false;
        bool mHostCapable = true;
        bool mPrivate = false;
        bool mPresent = false;
        uint32_t mStamp = 0;
        KxNetUniqueId mId;
        char mName[32] = {};
        bool mTicketIssued = false;
        uint32_t mTicketHandle = 0;
        uint32_t mTicketSize = 0;
        uint8_t mTicket[kNetLobbyTicketMax] = {};
        bool mTicketReceived = false;
        int32_t mBeginResult = 0;
        bool mValidated = false;
        int32_t mValidation = 0;
        uint64_t mLinkedTime = 0;
        uint64_t mTicketTime = 0;
        uint64_t mReportedLobby = 0;
        uint64_t mReportedOwner = 0;
        int32_t mSentHostCapable = -1;
        int32_t mChatState = 1;
        bool mInUse = false;
        // Reported to the receiver as added.
        bool mLinked = false;
        uint64_t mPlatformId = 0;
        uint32_t mLinkRequest = 0;
        int32_t mLinkIndex = -1;
        // 0 none, 1 opening, 2 open.
        uint8_t mLinkState = 0;
    };

    // userIndex: the local user whose platform client carries the session.
    KxNetSteamSession(KxNetObject* owner, uint32_t userIndex = 0);
    ~KxNetSteamSession() override;

    void update() override;
    bool isInSession() override { return isInLobby(); }
    // Host-capable flag (slot 22).
    void setMemberFlag(uint8_t flag) override { setHostCapable(flag != 0); }
    void onLinkConnected(uint32_t task, int32_t linkSlot) override;
    void onLinkFailed(uint32_t task) override;
    void onLinkData(int32_t linkSlot, const uint8_t* data, uint32_t size) override;
    void onLinkDisconnected(int32_t linkSlot) override;

    static bool isSameLobby(const LobbyInfo& a, const LobbyInfo& b);
    bool isInLobby();
    bool isHost();
    bool isHidden();
    bool isInPlay();
    void setHostCapable(bool capable);
    // Null is ignored; kept and written while hosting.
    void setSearchKeys(const SearchKeyList* keys);
    void setBinaryData(const BinaryBlock* block);
    // Copies up to capacity results; the count held.
    int32_t getSearchResults(KxNetLobbyResult* out, int32_t capacity);
    void getLobbyInfo(LobbyInfo& out);
    // The 16 member views; the member count.
    int32_t getMembers(KxNetSessionMemberView* out);
    // A copy of member record i (tests and the driver's diagnostics).
    Member getMember(int32_t index);
    int32_t getLobbyType();
    int32_t getMigrationState();
    uint64_t getLobbyId();
    const KxNetLobbyQos::Entry& getProbe(int32_t index) const { return mQos.at(index); }

protected:
    int32_t stepTask(KxNetTask& task) override;

private:
    int32_t stepHost(KxNetTask& task);
    int32_t stepSearch(KxNetTask& task);
    int32_t stepJoin(KxNetTask& task);
    int32_t stepLeave(KxNetTask& task);
    int32_t stepClose(KxNetTask& task);

    platform::online::Client& client() { return platform::online::client(mUserIndex); }
    uint64_t ownPlatformId();
    void resetMembers();
    void resetMember(Member& member);
    int32_t addMember(Member view, int32_t linkIndex);
    void removeMember(uint32_t stamp);
    void onMemberLinked(Member& member);
    void endAuth(Member& member);
    void closeLink(Member& member);
    int32_t computeLobbyType() const;
    void applyLobbyType();
    void writeOpenSlots(bool privateSlot);
    Member* findByLink(int32_t linkIndex);
    Member* findByStamp(uint32_t stamp);
    Member* findByPlatformId(uint64_t id);
    KxNetSessionMemberView viewOf(const Member& member) const;
    bool isHealthy(const Member& member) const;
    void checkMembers();
    void requestLinks();
    void pickHostCandidate();
    void stepHostMigration();
    void sendHostCapable();
    bool isLeaving() const { return isKindRunning(TASK_LEAVE); }
    bool allPresentLinked() const;

    // Messages.
    int32_t sendMessage(int32_t linkIndex, const KxNetLobbyMessageBody& body);
    void sendToLinked(const KxNetLobbyMessageBody& body, const Member* except);
    void sendTicket(Member& member);
    void issueTicket(Member& member);
    KxNetLobbyMessageBody memberMessage(KxNetLobbyMessage kind, const Member& member) const;
    void onJoinRequest(const KxNetLobbyMessageBody& m, int32_t linkIndex);
    void onJoinReply(const KxNetLobbyMessageBody& m, int32_t linkIndex);
    void onMemberLeft(const KxNetLobbyMessageBody& m);
    void tellMemberLeft(const Member& member);

    // Platform callbacks (client thread).
    static void onLobbyCreated(void* context, const void* record);
    static void onLobbyEnter(void* context, const void* record);
    static void onLobbyList(void* context, const void* record);
    static void onLobbyDataUpdate(void* context, const void* record);
    static void onLobbyChatUpdate(void* context, const void* record);
    static void onSessionRequest(void* context, const void* record);
    static void onSessionFail(void* context, const void* record);
    static void onValidation(void* context, const void* record);
    static void onPersonaChange(void* context, const void* record);
    static void onProbeAnswer(void* context, int32_t index, uint64_t roundTrip);
    void registerCall(int32_t slot, uint64_t call, platform::online::CallbackFn fn);

    uint32_t mUserIndex;
    uint64_t mLobbyId = 0;
    uint64_t mOwnerId = 0;
    char mLobbyName[32] = {};
    char mPlayerName[32] = {};
    KxNetUniqueId mLocalId;
    Member mLocalView;
    bool mIsHost = false;
    bool mInLobby = false;
    bool mHidden = false;
    bool mInPlay = false;
    int32_t mLobbyType = 2;
    bool mHostCapable = true;
    LobbyInfo mInfo;
    Member mMembers[kMembers];
    Member* mpOwn = nullptr;
    Member* mpHost = nullptr;
    Member* mpCandidate = nullptr;
    int32_t mMigrationState = 0;
    uint64_t mMigrationTime = 0;
    // The joiner's link to the host while a join runs.
    uint32_t mHostLinkRequest = 0;
    int32_t mHostLinkIndex = -1;
    uint8_t mHostLinkState = 0;
    bool mJoinReplied = false;
    uint32_t mJoinResult = 0;
    bool mHostReady = false;
    // Set while a joiner is entered before its reply goes out.
    bool mDeferLinked = false;
    // Written by call results (0 waiting, 1 success, else failure).
    std::atomic<int32_t> mCallStatus{0};
    std::atomic<int32_t> mMatchingLobbies{0};
    // The search.
    SearchFilterList mFilter;
    int32_t mMaxResults = 0;
    uint32_t mSearchFlags = 0;
    uint64_t mSearchStart = 0;
    int32_t mResultCount = 0;
    KxNetLobbyResult mResults[kMaxResults];
    KxNetLobbyQos mQos;
    uint8_t mPacket[kReceiveBufferSize] = {};
    platform::online::CallbackHandle mCallbacks[6] = {};
    platform::online::CallbackHandle mCalls[3] = {};
};
