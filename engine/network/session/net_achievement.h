#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_user_stats.h"
#include "engine/network/session/net_client_list.h"

namespace nNetwork::nAchievement {

// What a client of the achievement object hears. A failure carries the
// values of its request and the error record; successes carry no error.
class Client {
public:
    virtual ~Client() = default;
    virtual void onOpen(uint32_t /*sequence*/, const KxNetError* /*error*/) {}
    virtual void onClose(uint32_t /*sequence*/, const KxNetError* /*error*/) {}
    virtual void onRead(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/, bool /*achieved*/,
                        const KxNetError* /*error*/)
    {}
    virtual void onUnlock(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/, const KxNetError* /*error*/) {}
    virtual void onListRead(int32_t /*user*/, int32_t /*number*/, bool /*achieved*/, const KxNetError* /*error*/) {}
    virtual void onListReadDone(uint32_t /*sequence*/, int32_t /*user*/) {}
    virtual void onListUnlock(int32_t /*user*/, int32_t /*number*/, const KxNetError* /*error*/) {}
    virtual void onListUnlockDone(uint32_t /*sequence*/, int32_t /*user*/) {}
};

// The high tier's face of the platform achievements: the one receiver of
// the user-stats task object, opened at construction; lets its clients read
// or unlock several achievements, one request at a time, and hands every
// result to up to 16 clients. Owned by the network system.
class Object : public KxObject {
    KX_DTI_DECLARE(Object)

public:
    static constexpr int32_t kClients = 16;

    Object();
    ~Object() override;

    // False when 16 clients are registered.
    bool addClient(Client* client);
    void removeClient(Client* client);
    // False unless ready (no request of ours outstanding, and the open or
    // an earlier request has completed); the list is copied.
    bool readAchievements(int32_t user, const KxNetAchievementList& list);
    bool unlockAchievements(int32_t user, const KxNetAchievementList& list);
    bool isReady() const { return mReady.load(std::memory_order_acquire) == 1; }
    // Every frame from the network system; nothing to do.
    void update() {}

private:
    // The events of the user-stats object, fanned out to the clients.
    struct Receiver final : KxNetUserStatsReceiver {
        void onOpened(uint32_t sequence) override;
        void onOpenFailed(const KxNetError& error) override;
        void onClosed(uint32_t sequence) override;
        void onCloseFailed(const KxNetError& error) override;
        void onRead(uint32_t sequence, int32_t user, int32_t number, bool achieved) override;
        void onReadFailed(uint32_t sequence, int32_t user, int32_t number, const KxNetError& error) override;
        void onUnlocked(uint32_t sequence, int32_t user, int32_t number) override;
        void onUnlockFailed(uint32_t sequence, int32_t user, int32_t number, const KxNetError& error) override;
        void onListRead(int32_t user, int32_t number, bool achieved) override;
        void onListReadFailed(int32_t user, int32_t number, const KxNetError& error) override;
        void onListReadDone(uint32_t sequence, int32_t user) override;
        void onListUnlocked(int32_t user, int32_t number) override;
        void onListUnlockFailed(int32_t user, int32_t number, const KxNetError& error) override;
        void onListUnlockDone(uint32_t sequence, int32_t user) override;
        Object* mpObject = nullptr;
    };

    template <class F>
    void fanOut(bool setsReady, F f)
    {
        mClients.each(f);
        if (setsReady)
            mReady.store(1, std::memory_order_release);
    }
    bool request(bool unlock, int32_t user, const KxNetAchievementList& list);

    Receiver mReceiver;
    ClientList<Client, kClients> mClients;
    std::atomic<int32_t> mReady{0};
};

} // namespace nNetwork::nAchievement
