#pragma once
#include <cstdint>

#include "engine/network/platform/net_datagram_queue.h"
#include "engine/network/platform/net_lan_messages.h"
#include "engine/network/platform/net_session.h"

class KxNetSocket;

// What a local-network search asks of a host: conditions on the host's
// nine search-key values, all of which must hold, checked in order.
struct KxNetLanSearchFilter {
    static constexpr int32_t kMaxConditions = 12;
    enum Operator : int32_t { EQUAL = 1, NOT_EQUAL, GREATER, GREATER_EQUAL, LESS, LESS_EQUAL };
    struct Condition {
        // Search key 0-8.
        int32_t mKey = 0;
        int32_t mOperator = EQUAL;
        uint32_t mValue = 0;
    };
    int32_t mCount = 0;
    Condition mConditions[kMaxConditions];
};

// A host found by a search; the join task takes one.
struct KxNetLanSearchResult {
    KxNetLanSessionId mSession;
    KxNetUniqueId mHostId;
    char mName[KxNetLanMessageBody::kNameSize] = {};
    // Members, maximum, private used and maximum, public used and maximum.
    uint32_t mCounters[KxNetLanMessageBody::kCounters] = {};
    uint32_t mKeys[KxNetLanMessageBody::kSearchKeys] = {};
    uint32_t mUserDataSize = 0;
    uint8_t mUserData[KxNetLanMessageBody::kUserDataSize] = {};
    bool mHasDetails = false;
    // Milliseconds from the search's start to the reply.
    uint64_t mResponseTime = 0;
    // Where the reply came from: the host's private end point.
    KxNetAddress mFrom;
    // Set by a joiner that wants a private slot.
    bool mPrivateWanted = false;
};

// The user data a host publishes with its details.
struct KxNetLanUserData {
    uint8_t mBytes[KxNetLanMessageBody::kUserDataSize] = {};
    int32_t mSize = 0;
};

// The local-network matchmaking session (service kind 6): hosts answer
// broadcast searches on their public port, search and join traffic goes
// between the sessions' private sockets, and joined members talk over
// their peer links through the receiver. When the host goes, the remaining
// members agree on a new one. Created by the network core's factory.
class KxNetLanSession final : public KxNetSession {
public:
    static constexpr int32_t kMembers = 16;
    static constexpr int32_t kMaxResults = 32;
    static constexpr uint32_t kAttributesSize = 80;
    static constexpr uint32_t kReceiveBufferSize = 1024;
    static constexpr uint64_t kSearchMs = 3000;
    static constexpr uint64_t kJoinMs = 10000;
    static constexpr uint64_t kMigrationMs = 3000;
    // Search flags.
    static constexpr uint32_t kSearchDetails = 2;
    static constexpr uint32_t kSearchResponseTimes = 4;

    enum : int32_t {
        kErrorNoSocket = int32_t(0x80050051),
        kErrorNoHostCandidate = int32_t(0x80050083),
        kErrorMemberNotFound = int32_t(0x8005001F),
        kErrorHostArguments = int32_t(0x80050112),
        kErrorHostEnter = int32_t(0x8005011F),
        kErrorSearchArguments = int32_t(0x80050212),
        kErrorJoinArguments = int32_t(0x80050312),
        kErrorJoinEnter = int32_t(0x8005031F),
        kErrorHostLink = int32_t(0x80050382),
        kErrorHostMissing = int32_t(0x80050383),
        kErrorFull = int32_t(0x80050384),
        kErrorClosed = int32_t(0x80050385),
        kErrorDuplicate = int32_t(0x80050389),
        kErrorLayouts = int32_t(0x8005038C),
        kErrorNoReply = int32_t(0x8005038F),
        kErrorNotHost = int32_t(0x80050581),
    };

    // Binds the private socket, then the public one, on the ports of the
    // platform's port settings (0: the system's choice, 10001, a probed
    // free port for the peer link).
    explicit KxNetLanSession(KxNetObject* owner);
    ~KxNetLanSession() override;

    void update() override;
    bool isInSession() override;
    void setMemberFlag(uint8_t flag) override;
    void onLinkConnected(uint32_t task, int32_t linkSlot) override;
    void onLinkFailed(uint32_t task) override;
    void onLinkData(int32_t linkSlot, const uint8_t* data, uint32_t size) override;
    void onLinkDisconnected(int32_t linkSlot) override;

    // 11: the same session.
    static bool isSameSession(const KxNetLanSearchResult& a, const KxNetLanSearchResult& b);
    // 13, 14: the attributes (80 bytes; the first nine little-endian words
    // are the search-key values) and the user data (size 0-256).
    void setAttributes(const uint8_t* attributes);
    void setUserData(const KxNetLanUserData* data);
    // 15: the results, up to capacity; the count held.
    int32_t getSearchResults(KxNetLanSearchResult* out, int32_t capacity);
    // 17: the members' views (16 entries); the member count.
    int32_t getMembers(KxNetSessionMemberView* out);
    // 20, 21.
    void getSessionName(char* out, uint32_t size);
    uint32_t getSessionFlags();
    KxNetLanSessionId getSessionId();
    // Members, maximum, private used and maximum, public used and maximum.
    void getCounters(uint32_t out[KxNetLanMessageBody::kCounters]);
    bool isHosting();
    bool isInPlay();
    // The end points in use (ports after binding).
    KxNetAddress getAddressPublic() const { return mAddressPublic; }
    KxNetAddress getAddressPrivate() const { return mAddressPrivate; }
    KxNetAddress getAddressP2p() const { return mAddressP2p; }
    int32_t getMigrationState() const { return mMigrationState; }

protected:
    int32_t stepTask(KxNetTask& task) override;

private:
    struct Member {
        int32_t mSlot = -1;
        bool mEligible = true;
        bool mHost = false;
        bool mPrivate = false;
        uint32_t mJoinTime = 0;
        KxNetUniqueId mId;
        KxNetLanSessionId mSession;
        KxNetAddress mAddress;
        char mName[KxNetLanMessageBody::kNameSize] = {};
        bool mUsed = false;
        bool mSelf = false;
        // Reported to the receiver as added.
        bool mReported = false;
        int32_t mLastFlagSent = -1;
        uint32_t mConnectTask = 0;
        int32_t mLinkSlot = -1;
        // 0 none, 1 connecting, 2 connected.
        uint8_t mLinkState = 0;
    };

    int32_t stepHost(KxNetTask& task);
    int32_t stepSearch(KxNetTask& task);
    int32_t stepJoin(KxNetTask& task);
    int32_t stepLeave(KxNetTask& task);
    int32_t stepClose(KxNetTask& task);

    void openSockets();
    void closeSockets();
    void drainSocket(KxNetSocket* socket);
    void handle(uint16_t kind, KxNetBuffer& body, const KxNetAddress& from, int32_t linkSlot);
    void onSearchRequest(const KxNetLanMessageBody& m);
    void onSearchReply(const KxNetLanMessageBody& m, const KxNetAddress& from);
    void onJoinRequest(const KxNetLanMessageBody& m);
    void onMemberAnnounce(const KxNetLanMessageBody& m);
    void onMemberLeft(const KxNetLanMessageBody& m);
    void onDetailsReply(const KxNetLanMessageBody& m, const KxNetAddress& from);

    // Enters view into the table (Member entry); 0 or an error number.
    int32_t enterMember(const Member& view, Member** outEntered);
    // By unique id; 0 or kErrorMemberNotFound.
    int32_t removeMember(const KxNetUniqueId& id);
    void linkLost(Member& member);
    void resetMembers();
    Member* findById(const KxNetUniqueId& id);
    Member* findByLink(int32_t linkSlot);
    Member* ownMember();
    bool isHostingNow();
    bool allLinksConnected();
    bool passesFilter(const uint32_t keys[KxNetLanMessageBody::kSearchKeys]) const;
    static bool isFilterValid(const KxNetLanSearchFilter& filter);

    void chooseHost();
    void stepMigration();
    void sendMemberFlags();

    // Sends to a socket end point, or to a member's link.
    void sendTo(KxNetSocket* socket, const KxNetAddress& to, const KxNetLanMessageBody& body);
    void sendToMember(const Member& member, const KxNetLanMessageBody& body);
    void sendToLinked(const KxNetLanMessageBody& body, const Member* except);
    KxNetLanMessageBody memberMessage(KxNetLanMessage kind, const Member& member) const;
    KxNetSessionMemberView viewOf(const Member& member) const;
    void reportAdded(Member& member);
    KxNetLanSessionId newSessionId() const;
    void searchKeys(uint32_t out[KxNetLanMessageBody::kSearchKeys]) const;

    // The description.
    uint8_t mAttributes[kAttributesSize] = {};
    KxNetLanUserData mUserData;
    uint32_t mCounters[KxNetLanMessageBody::kCounters] = {};
    KxNetLanSessionId mSessionId;
    char mSessionName[KxNetLanMessageBody::kNameSize] = {};
    bool mClosed = false;
    bool mInSession = false;
    bool mInPlay = false;
    bool mHosting = false;
    bool mHostAcknowledged = false;

    Member mMembers[kMembers];
    Member* mpHost = nullptr;
    Member* mpCandidate = nullptr;
    int32_t mMigrationState = 0;
    uint64_t mMigrationTime = 0;

    // The running search.
    KxNetLanSearchFilter mFilter;
    int32_t mMaxResults = 0;
    uint32_t mSearchFlags = 0;
    uint32_t mTicket = 0;
    uint64_t mSearchStart = 0;
    uint64_t mSearchWait = 0;
    int32_t mDetailsCount = 0;
    bool mSearching = false;
    KxNetLanSearchResult mResults[kMaxResults];
    int32_t mResultCount = 0;

    // The running join.
    KxNetLanSearchResult mJoining;
    Member mJoinSelf;
    bool mJoinWaiting = false;
    bool mJoinReplied = false;
    KxNetLanMessageBody mJoinReply;

    KxNetDatagramQueue mQueue;
    uint8_t mReceiveBuffer[kReceiveBufferSize] = {};
    KxNetAddress mAddressPublic;
    KxNetAddress mAddressPrivate;
    KxNetAddress mAddressP2p;
    uint32_t mOwnIp = 0;
    int32_t mFamily = 2;
    KxNetSocket* mpPrivateSocket = nullptr;
    KxNetSocket* mpPublicSocket = nullptr;
    // Whether this machine may take the host role (kind 12 tells the
    // others); set after every construction.
    uint8_t mMemberFlag = 1;
};
