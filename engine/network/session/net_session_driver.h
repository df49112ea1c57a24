#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_lan_session.h"
#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_record_handle.h"

namespace nNetwork {

class Session;

// Drives the platform session (local network or platform lobbies) for its
// session: host, search, join, leave and the in-play, close and barrier
// requests as platform tasks, and the platform's reports turned into
// database changes, routes and listener events. Embedded in its session;
// owns the platform session object while the session runs.
class SessionDriver : public KxObject, public KxNetSessionReceiver {
public:
    enum State : int32_t {
        STATE_NONE = 0,
        STATE_READY = 1,
        STATE_IN_SESSION = 2,
        STATE_HOSTING = 3,
        STATE_SEARCHING = 4,
        STATE_JOINING = 5,
        STATE_CLOSING = 6,
        STATE_MARKING_IN_PLAY = 7,
        STATE_MARKING_OUT_OF_PLAY = 8,
        STATE_CLOSING_TO_NEW = 9,
        STATE_REOPENING = 10,
        STATE_BARRIER = 11,
    };
    static constexpr uint64_t kLeaveWaitMs = 200;
    static constexpr int32_t kLeaveFrames = 10;
    // Channel 1 of the session's callbacks: platform session messages.
    static constexpr int32_t kChannel = 1;

    SessionDriver();
    ~SessionDriver() override;

    void setSession(Session* session) { mpSession = session; }
    // Takes the platform session of service kind (deleted by drop) and
    // becomes its receiver.
    void install(KxNetSession* platform, int32_t service);
    // "mState", "mCanHost", "mpDriver".
    void registerProperties(KxPropertyList* list) override;
    // Deletes the platform session; state 0.
    void drop();
    // Once a frame: the member flag, the platform's step, and in state 6
    // the leave request and the end once routes and platform are done.
    void update();

    // Requests; each answers whether it was started.
    bool prepare();
    bool host();
    bool search();
    bool join();
    bool barrier();
    bool leave();
    // Closes the session to newcomers (or opens it again): state 9 or 10.
    bool requestClose(bool closed);
    // Marks the session in play or out of play: state 7 or 8.
    bool requestInPlay(bool inPlay);

    int32_t mState = STATE_NONE;
    bool mCanHost = false;
    KxNetSession* mpDriver = nullptr;

    // The records the requests hand to the platform; the game edits them
    // through the handles.
    SearchKeyList mAttributes;
    BinaryBlock mUserData;
    int32_t mMaxMembers = 8;
    int32_t mPrivateSlots = 4;
    int32_t mMaxResults = 8;
    uint32_t mSearchFlags = 0;
    SearchFilterList mFilter;
    LobbyInfo mChosen;
    SearchKeyListPtr mAttributesPtr;
    SearchFilterListPtr mFilterPtr;
    SessionInfoPtr mChosenPtr;

    // KxNetSessionReceiver
    void onSessionClosed(KxNetSession*) override;
    void onSessionFatal(KxNetSession*, const KxNetError& error) override;
    void onSessionTaskReport(KxNetSession*, int32_t slot, uint32_t sequence, const KxNetError* failure) override;
    void onMemberAdded(KxNetSession*, const KxNetSessionMemberView& view) override;
    void onMemberRemoved(KxNetSession*, const KxNetSessionMemberView& view) override;
    void onHostMemberSet(KxNetSession*, const KxNetSessionMemberView& view) override;
    void onSessionFlagsChanged(KxNetSession*, bool closed) override;
    void onSearchResults(KxNetSession*, int32_t count) override;
    void onSearchDetails(KxNetSession*, int32_t index, const uint8_t* data, uint32_t size) override;
    void onSearchResponseTime(KxNetSession*, int32_t index, uint64_t milliseconds) override;
    bool connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId& id, const KxNetAddress& at) override;
    int32_t sendToMember(KxNetSession*, int32_t route, const uint8_t* data, uint32_t size) override;
    void disconnectMember(KxNetSession*, int32_t route) override;

    // Link reports for the platform session. They arise under a route's
    // lock, while the platform session sends to routes under its own lock,
    // so they wait here and are handed over in update, outside both.
    enum LinkReportKind : uint8_t { LINK_DATA, LINK_CONNECTED, LINK_FAILED, LINK_DISCONNECTED };
    void queueLinkReport(LinkReportKind kind, uint32_t task, int32_t route, const uint8_t* data = nullptr,
                         uint32_t size = 0);
    bool hasLinkReports();

private:
    // Platform messages from channel 1, by route.
    struct PlatformReceiver final : CallbackReceiver {
        void receive(int32_t route, const void* data, int32_t size) override;
        SessionDriver* mpDriver = nullptr;
    };

    struct LinkReport {
        LinkReportKind mKind;
        uint32_t mTask;
        int32_t mRoute;
        std::vector<uint8_t> mData;
    };

    void handOverLinkReports();
    bool isLan() const { return mService == 6; }
    KxNetLanSession* lan() const { return static_cast<KxNetLanSession*>(mpDriver); }
    bool request(int32_t kind, int32_t state, int32_t count, const uintptr_t* arguments);
    void newSessionKey();
    // The platform's search results into the database.
    void takeSearchResults();
    // The platform's information record into the database.
    void sync(bool takeCounts);
    void recordError(const KxNetError* error);
    // Enters this machine's member as the platform reports it.
    void addOwnMember();
    void answer(int32_t slot, const KxNetError* failure);

    Session* mpSession = nullptr;
    int32_t mService = 0;
    PlatformReceiver mReceiver;
    std::mutex mLinkReportLock;
    std::vector<LinkReport> mLinkReports;
    uint32_t mTask = 0;
    bool mToldCanHost = false;
    bool mToldAny = false;
    bool mLostPending = false;
    bool mLeavePending = false;
    uint64_t mLeaveDeadline = 0;
    int32_t mLeaveFrames = 0;
    uint32_t mNextConnect = 0;
    // What the local-network platform takes in place of the records.
    uint8_t mLanAttributes[KxNetLanSession::kAttributesSize] = {};
    KxNetLanUserData mLanUserData;
    KxNetLanSearchFilter mLanFilter;
    KxNetLanSearchResult mLanJoin;
};

} // namespace nNetwork
