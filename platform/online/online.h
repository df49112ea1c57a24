#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

// The game-store client as the game uses it: initialisation, the player's
// language, the interface groups (user, friends, utilities, user stats,
// matchmaking; null when absent) and the callbacks and call results the
// client posts by numeric id. Posted events are delivered only inside
// runCallbacks, which the application's user-interface thread calls every
// pass. The game ships without the client library, so the installed client
// is the null one ("not running", every group absent); tests install the
// fake in its place. One client per local user index 0-3.
namespace platform::online {

// Callback and call-result ids.
enum : int32_t {
    kCallbackPersonaStateChange = 304,
    kCallbackLobbyJoinRequested = 333,
    kCallbackLobbyDataUpdate = 505,
    kCallbackUserStatsReceived = 1101,
};

// Records of the callbacks above.
struct PersonaStateChange {
    uint64_t user = 0;
    int32_t changeFlags = 0;
};
// The change flag of a relationship change.
constexpr int32_t kPersonaChangeRelationship = 0x200;

struct UserStatsReceived {
    uint64_t gameId = 0;
    int32_t result = 0;
    uint64_t user = 0;
};

struct LobbyDataUpdate {
    uint64_t lobby = 0;
    uint64_t member = 0;
    bool success = false;
};

struct LobbyJoinRequested {
    uint64_t lobby = 0;
    uint64_t friendId = 0;
};

// Relationship values and friend-list flags.
constexpr int32_t kRelationshipNone = 0;
constexpr int32_t kRelationshipFriend = 3;
constexpr int32_t kFriendFlagImmediate = 4;

class User {
public:
    virtual ~User() = default;
    virtual bool isLoggedOn() = 0;
    virtual uint64_t getId() = 0;
};

class Friends {
public:
    virtual ~Friends() = default;
    virtual int32_t getFriendCount(int32_t flags) = 0;
    // 0 for an index out of range.
    virtual uint64_t getFriendByIndex(int32_t index, int32_t flags) = 0;
    virtual int32_t getRelationship(uint64_t user) = 0;
};

class Utils {
public:
    virtual ~Utils() = default;
    virtual uint32_t getAppId() = 0;
    // Two letters (ISO 3166), never null.
    virtual const char* getIpCountry() = 0;
    // Seconds since 1970.
    virtual uint32_t getServerRealTime() = 0;
};

class UserStats {
public:
    virtual ~UserStats() = default;
    // False when the request could not be made (try again later).
    virtual bool requestCurrentStats() = 0;
    virtual bool storeStats() = 0;
};

class Matchmaking {
public:
    virtual ~Matchmaking() = default;
    // Asks for a lobby's data; the answer is a lobby data update callback.
    // False when refused.
    virtual bool requestLobbyData(uint64_t lobby) = 0;
};

using CallbackFn = void (*)(void* context, const void* record);
// 0 is no registration.
using CallbackHandle = uint32_t;

class Client {
public:
    virtual ~Client() = default;
    // True when a client is running and the library could attach to it.
    virtual bool init() = 0;
    // The client's current game language name ("english", ...), or null.
    virtual const char* getCurrentGameLanguage() = 0;
    virtual void shutdown() = 0;
    // The running test of the client library.
    virtual bool isRunning() = 0;

    virtual User* user() = 0;
    virtual Friends* friends() = 0;
    virtual Utils* utils() = 0;
    virtual UserStats* userStats() = 0;
    virtual Matchmaking* matchmaking() = 0;

    // The pump: lets the back end work, then delivers every posted event to
    // its registrations, in posting order, on the calling thread.
    void runCallbacks();

    // Registrations by id. After unregister returns no delivery to it is
    // running (unless called from inside that delivery).
    CallbackHandle registerCallback(int32_t id, CallbackFn function, void* context);
    // One delivery for the call's result; the registration ends with it.
    CallbackHandle registerCallResult(uint64_t call, CallbackFn function, void* context);
    void unregister(CallbackHandle handle);

protected:
    // Back ends post here from any thread; delivered by the next pump.
    void postCallback(int32_t id, const void* record, uint32_t size);
    void postCallResult(uint64_t call, const void* record, uint32_t size);
    // The back end's own work at the start of each pump.
    virtual void pump() {}

private:
    struct Registration {
        CallbackHandle handle;
        bool callResult;
        uint64_t key; // callback id or call handle
        CallbackFn function;
        void* context;
    };
    struct Event {
        bool callResult;
        uint64_t key;
        std::vector<uint8_t> record;
    };
    void deliver(const Event& event);
    // Under mLock; never 0.
    CallbackHandle nextHandle();

    // Held through a whole delivery, so unregister waits for it.
    std::recursive_mutex mDeliveryLock;
    // Guards the registrations, the queue and the handle counter.
    std::mutex mLock;
    std::vector<Registration> mRegistrations;
    std::vector<Event> mQueue;
    CallbackHandle mNextHandle = 1;
};

constexpr uint32_t kMaxUsers = 4;

// The installed client of a local user: the null client unless one was
// installed. Indices past 3 answer the null client.
Client& client(uint32_t userIndex = 0);
// Not owned; the client must outlive its use. Null restores the null
// client. Start-up only: not synchronised with threads using the client.
void setClient(uint32_t userIndex, Client* client);

} // namespace platform::online
