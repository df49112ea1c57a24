#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/base/random.h"
#include "engine/core/object/object.h"
#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_member.h"
#include "engine/network/session/net_session_driver.h"
#include "engine/network/session/net_tag_checker.h"
#include "engine/network/session/net_transport.h"

class cRemoteCall;

namespace nNetwork {

class BlockPool;
class Connect;
class Match;
class SessionDatabase;
class SessionListener;

// One session of this machine: its database, connection layer, transport
// and match state, the callback table that received messages go to, and
// the listeners its events go to. Messages leave through send, addressed
// by member, group or route; received ones come back through deliver.
class Session : public KxObject, public TransportSession {
    KX_DTI_DECLARE(Session)

public:
    static constexpr int32_t kListeners = 16;
    static constexpr uint32_t kRemoteCallSize = 1024;
    // A member announced that it leaves.
    static constexpr int32_t kErrorMemberLeft = int32_t(0x8001003C);
    // Send flags: 0x10 reliable, 0x20 the destination is a route index,
    // 0x100 with 0x10 a tag is drawn; the slot in bits 16-17.
    enum : uint32_t { SEND_RELIABLE = 0x10, SEND_ROUTE = 0x20, SEND_TAG = 0x100, SEND_SLOT_SHIFT = 16 };
    // Destination values: below 64 a member index; 64 this member only;
    // above, 0x80 everybody or a group mask in bits 8-15, with 0x40
    // leaving this member out and bits 16 and 17 muted and restricted
    // members.
    enum : uint32_t {
        DEST_SELF = 64,
        DEST_NOT_SELF = 0x40,
        DEST_ALL = 0x80,
        DEST_GROUPS = 0xFF00,
        DEST_NO_MUTE = 0x10000,
        DEST_NO_RESTRICT = 0x20000,
    };
    // Callback channels of the session's own messages.
    enum : int32_t { CHANNEL_PROCEDURE = 0, CHANNEL_PLATFORM = 1, CHANNEL_CONNECT = 2, CHANNEL_SESSION = 3 };

    // pool: where queues take their blocks; the network system's pool when
    // none is given.
    explicit Session(BlockPool* pool = nullptr);
    ~Session() override;

    // Builds the database, connection layer, transport (with the two
    // standard protocols in slots 0 and 3) and match state.
    virtual void create();
    // The driver's step, then the match state's.
    virtual void update();
    // The transport's step.
    virtual void updateTransport();
    // Callbacks, then the connection layer.
    virtual void updateConnection();
    // Every ten minutes; nothing here.
    virtual void maintain() {}
    // The call on channel 3, reliable, to destination.
    virtual bool sendRemoteCall(const cRemoteCall& call, uint32_t destination);
    // A call from member on channel 3.
    virtual void receiveRemoteCall(int32_t member, const void* data, int32_t size);

    // False when a route refused the data, or (before any route is
    // touched) when it is longer than the slot's protocol takes.
    bool send(const void* data, uint32_t length, uint32_t destination, uint32_t flags, int32_t channel);
    // Received data toward the callback of channel; the sender is the
    // route's member (this member for route -1 in a session).
    bool deliver(int32_t channel, int32_t route, const void* data, uint32_t length);
    bool isDestination(int32_t member, uint32_t destination) const;
    // Cuts a member off: its route gets the error of a member that left.
    void terminateMember(int32_t member);

    // Binds the platform: the user's platform session and peer link for
    // the service (the network system's common one when 0), only while the
    // user's context is online. True when bound already.
    bool start();
    // Lets the platform go, resets routes, database and tag checker, and
    // tells the listeners.
    void end();
    // The user and service to run as, then the driver's prepare.
    bool setUser(int32_t userIndex, int32_t service);
    bool setDefaultUser();
    // Search result i's description as the one to join (zeros when none).
    void selectSearchResult(int32_t i);
    void setJoinParameters(const LobbyInfo& description);
    void setSearchFilter(const SearchFilterList& filter);
    SessionDriver& getDriver() { return mDriver; }
    // The platform user this session runs as, or null.
    KxNetUser* getUser() const;
    void refreshSelfId(const KxNetUniqueId& id) { mSelfId.assign(id); }
    // The record of the last failed request (cleared with null).
    void setLastError(const KxNetError* error) { mLastError = error ? *error : KxNetError{}; }
    const KxNetError& getLastError() const { return mLastError; }

    void registerProperties(KxPropertyList* list) override;

    bool addListener(SessionListener* listener);
    void removeListener(SessionListener* listener);
    // Calls f on every listener of a copy of the table, so a listener may
    // leave during its event.
    template <class F>
    void notifyListeners(F f)
    {
        SessionListener* copy[kListeners];
        for (int32_t i = 0; i < kListeners; ++i)
            copy[i] = mpListener[i];
        for (SessionListener* l : copy)
            if (l)
                f(*l);
    }

    // The local user data: told to the peers, kept in the database and in
    // this machine's member.
    void setUserData(const uint8_t data[Member::kUserDataSize]);
    // The own id, and the random generator seeded from it and the clock.
    void setSelfId(const KxNetUniqueId& id);

    // ProtocolSession and TransportSession.
    SessionDatabase* getDatabase() override { return mpDatabase; }
    bool receive(int32_t channel, int32_t route, const void* data, uint32_t length) override;
    const KxNetUniqueId& getSelfId() const override { return mSelfId; }
    uint32_t nextRandom() override { return mRandom.rand(); }
    void sendDatagram(int32_t peer, const uint8_t* data, uint32_t length) override;
    bool isClosing() const override { return mDriver.mState == SessionDriver::STATE_CLOSING; }
    void offerPath(int32_t source, int32_t via, uint32_t gap, const uint8_t* path, uint32_t count) override;

    Transport* getTransport() const { return mpTransport; }
    // The platform session the driver holds; null before start.
    KxNetSession* getPlatformSession() const { return mpPlatform; }
    void setPlatformSession(KxNetSession* platform) { mpPlatform = platform; }
    Connect* getConnect() const { return mpConnect; }
    Match* getMatch() const { return mpMatch; }
    Callback& getCallback() { return mCallback; }
    TagChecker& getTagChecker() { return mTagChecker; }
    BlockPool* getBlockPool() const { return mpPool; }
    // Messages send refused as too long for their protocol.
    uint32_t getRefusedCount() const { return mRefused.load(std::memory_order_relaxed); }

    // bit 0: a request pending at a fatal error is answered as failed
    // first; bit 2: the tag checker runs.
    uint32_t mAttr = 2;
    int32_t mUserIndex = 0;
    int32_t mService = 0;

private:
    // Hands channel 3 to receiveRemoteCall.
    struct RemoteCallReceiver final : CallbackReceiver {
        void receive(int32_t member, const void* data, int32_t size) override
        {
            mpSession->receiveRemoteCall(member, data, size);
        }
        Session* mpSession = nullptr;
    };

    bool inSession() const;
    bool sendRoute(int32_t route, const void* data, uint32_t length, uint32_t flags, int32_t channel, uint32_t tag);
    bool deliverLocal(const void* data, uint32_t length, int32_t channel);

    BlockPool* mpPool;
    SessionDatabase* mpDatabase = nullptr;
    Connect* mpConnect = nullptr;
    Transport* mpTransport = nullptr;
    Match* mpMatch = nullptr;
    Callback mCallback;
    RemoteCallReceiver mRemoteCallReceiver;
    SessionDriver mDriver;
    KxNetError mLastError;
    TagChecker mTagChecker;
    SessionListener* mpListener[kListeners] = {};
    KxNetSession* mpPlatform = nullptr;
    KxNetUniqueId mSelfId;
    KxRandom mRandom;
    std::atomic<uint32_t> mTag{0};
    std::atomic<uint32_t> mRefused{0};
};

} // namespace nNetwork
