#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/platform/net_object.h"
#include "engine/network/platform/net_user.h"

class KxNetUniqueIdList;
class KxPropertyList;

namespace nNetwork {

// The sign-in state machine of one local user: it creates the platform
// user service for the user, starts it at the requested level, follows
// what level the platform reaches, keeps the last error and an invitation,
// and shuts the service down again. Every state change goes to the
// network system's context event.
class Context : public KxObject, public KxNetUserReceiver {
public:
    enum State : int32_t {
        STATE_IDLE = 0,
        STATE_STARTING = 1,
        STATE_STARTED = 2,
        STATE_SIGNED_IN = 3,
        STATE_SIGNED_IN_HIGH = 4,
        STATE_SHUTTING_DOWN = 5,
        STATE_FAILED = 6,
    };
    enum Invite : int32_t { INVITE_NONE = 0, INVITE_PENDING = 1, INVITE_RECEIVED = 2, INVITE_FAILED = 3 };
    static constexpr uint32_t kInviteSize = sizeof(LobbyInfo);

    Context() = default;
    ~Context() override;

    // Creates the user service when there is none and starts it (state
    // 1), or, asked for no sign-in, state 2. Nothing while shutting down
    // or failed.
    void bootup();
    // State 5 unless idle or shutting down already.
    void shutdown();
    // Once a frame from the network system.
    void update();
    // The invitation's record when it arrived, zeros otherwise.
    void getInvite(uint8_t out[kInviteSize]) const;
    // Back to idle at once (the network system's reset).
    void clear();
    void registerProperties(KxPropertyList* list) override;
    // Forgets the invitation: state, record and error.
    void clearInvite();

    int32_t mState = STATE_IDLE;
    int32_t mService = 0;
    int32_t mOption = 0;
    int32_t mUserIndex = 0;
    int32_t mReqLevel = 2;
    KxNetError mServiceError;
    bool mIsFriendListChange = false;
    bool mIsSignInChange = false;
    int32_t mInviteState = INVITE_NONE;
    KxNetUser* mpContext = nullptr;
    KxNetUniqueIdList* mpFriendList = nullptr;

    // KxNetUserReceiver
    void onFriendsChanged(KxNetUser* user, int32_t count) override;
    void onStartState(KxNetUser* user, int32_t state, int32_t code) override;
    void onUserError(KxNetUser* user) override;
    void onTaskFailure(KxNetUser* user, uint32_t sequence, const KxNetError& error) override;
    void onStartResult(KxNetUser* user, uint32_t sequence) override;

private:
    void setState(int32_t state, const KxNetError* error);
    // The level reached (or asked) decides the signed-in state.
    void applyLevel(int32_t level, const KxNetError* error);
    void startResult(int32_t level, const KxNetError* error);
    void startFinished();
    void fatal(const KxNetError& error);
    void failInvite(const KxNetError& error);
    // Follows the platform's invitation: announced, then its record.
    void pollInvite();
    bool userFatal() const;
    // Shutting down or failed: network session 0, when it runs for this
    // user, leaves first. True while that is awaited.
    bool releaseStep();
    void release();

    uint32_t mStartTask = 0;
    bool mStartRequested = false;
    bool mStartFinished = false;
    bool mStartArrived = false;
    bool mFatalThisStep = false;
    LobbyInfo mInvite;
    KxNetError mInviteError;
    KxNetError mStartError;
};

} // namespace nNetwork
