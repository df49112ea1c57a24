#pragma once
#include <cstdint>

#include "engine/network/platform/net_ranking.h"
#include "engine/network/session/net_client_list.h"
#include "engine/network/session/state_machine_base.h"

namespace nNetwork::nRanking {

// What the game's ranking screens hear.
class Client {
public:
    virtual ~Client() = default;
    // The driver went away.
    virtual void onReset() {}
    virtual void onFailed(const KxNetError& /*error*/) {}
    virtual void onUploadFinished(const KxNetError* /*error*/) {}
    virtual void onDownloadFinished(const KxNetRanking::ScoreList* /*list*/, const KxNetError* /*error*/) {}
    virtual void onAttachmentFinished(const KxNetRankingAttachment* /*result*/, const KxNetError* /*error*/) {}
};

// The high tier's leaderboard service: one request at a time through a
// state machine (0 off, 1 ready, 2 upload, 3 range, 4 users, 5 friends, 6
// attachment), a driver made for the active signed-in user, and results
// for up to 16 clients. Owned and stepped by the network system.
class Object : public KxNetObject {
    KX_DTI_DECLARE(Object)

public:
    enum State : uint32_t {
        STATE_OFF,
        STATE_READY,
        STATE_UPLOAD,
        STATE_RANGE,
        STATE_USERS,
        STATE_FRIENDS,
        STATE_ATTACHMENT,
        STATE_COUNT
    };
    static constexpr int32_t kClients = 16;
    static constexpr int32_t kMaxFriends = 250;

    // With its seven states, in state 0.
    Object();
    ~Object() override;

    // "mpDriver", the tools' actions "init" and "kill", "mState".
    void registerProperties(KxPropertyList* list) override;

    // Takes the network system's active user; in state 0 makes the driver
    // and enters state 1. True when it did.
    bool start();
    // The "init" action (user 0) and the "kill" action (state 0).
    void init();
    void kill();
    // Each only in state 1 (else false); the arguments live until the
    // answer.
    bool requestUpload(const KxNetRankingUpload* records, int32_t count);
    bool requestRange(int32_t board, int32_t rangeStart, int32_t rangeEnd);
    bool requestUsers(int32_t board, const KxNetUniqueId* ids, int32_t count);
    bool requestFriends(int32_t board, bool includeSelf, int32_t firstFriend);
    // Marks the running request cancelled in the driver's queue; true
    // when a driver exists.
    bool cancelRequest();
    // Asked before a user's context shuts down: with a driver for that
    // user, a ready object goes off and lets the context go on (false);
    // a running request makes it wait (true).
    bool isWorkingFor(int32_t userIndex);
    bool addClient(Client* client);
    void removeClient(Client* client);
    // The driver's step, the end of a failed driver, then the machine.
    void update();

    int32_t getState() const;
    KxNetRanking* getDriver() const { return mpDriver; }
    cStateMachineBase& getMachine() { return mMachine; }
    int32_t mUserIndex = 0;

private:
    struct Listener final : KxNetRankingListener {
        void onRankingEnded() override;
        void onRankingFailed(const KxNetError& error) override;
        void onUploadDone(uint32_t) override;
        void onUploadFailed(uint32_t, const KxNetError& error) override;
        void onDownloadDone(uint32_t, const KxNetRanking& ranking) override;
        void onDownloadFailed(uint32_t, const KxNetError& error) override;
        void onAttachmentDone(uint32_t, const KxNetRankingAttachment& result) override;
        void onAttachmentFailed(uint32_t, const KxNetError& error) override;
        Object* mpObject = nullptr;
    };
    friend struct States;

    template <class F>
    void tell(F f)
    {
        mClients.each(f);
    }
    void ensureDriver();
    void releaseDriver();
    void setState(int32_t state);
    void ready() { mMachine.changeState(STATE_READY, 0.0f); }
    static void report(const KxNetError& error);
    KxObject* getDriverProperty() const { return mpDriver; }
    int32_t getStateProperty() const { return getState(); }

    cStateMachineBase mMachine;
    KxNetRanking* mpDriver = nullptr;
    Listener mListener;
    int32_t mState = STATE_OFF;
    ClientList<Client, kClients> mClients;
    bool mDriverEnded = false;
};

} // namespace nNetwork::nRanking
