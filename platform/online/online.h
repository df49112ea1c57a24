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
    kCallbackGameOverlayActivated = 331,
    kCallbackSteamShutdown = 704,
    kCallbackLobbyJoinRequested = 333,
    kCallbackLobbyEnter = 504,
    kCallbackLobbyDataUpdate = 505,
    kCallbackLobbyChatUpdate = 506,
    kCallResultLobbyMatchList = 510,
    kCallResultLobbyCreated = 513,
    kCallbackUserStatsReceived = 1101,
    kCallbackUserStatsStored = 1102,
    kCallbackUserAchievementStored = 1103,
    kCallResultLeaderboardFind = 1104,
    kCallResultLeaderboardScoresDownloaded = 1105,
    kCallResultLeaderboardScoreUploaded = 1106,
    kCallResultLeaderboardUgcSet = 1111,
    kCallResultFileShare = 1307,
    kCallResultDownloadUgc = 1317,
    kCallbackValidateAuthTicket = 143,
    kCallbackP2PSessionRequest = 1202,
    kCallbackP2PSessionConnectFail = 1203,
};

// Records of the callbacks above.
// The platform's overlay opened (active 1) or closed (0).
struct GameOverlayActivated {
    uint8_t active = 0;
};
// The platform client is shutting down.
struct SteamShutdown {
    uint8_t unused = 0;
};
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

// Answers of a store: the stats (1102) and each achievement it stored
// (1103).
struct UserStatsStored {
    uint64_t gameId = 0;
    int32_t result = 0;
};
struct UserAchievementStored {
    uint64_t gameId = 0;
    char name[128] = {};
};

// Leaderboards: a find names the board by handle (found 0: no such
// board); a download names its entries, read one by one.
struct LeaderboardFindResult {
    uint64_t board = 0;
    uint8_t found = 0;
};
struct LeaderboardScoresDownloaded {
    uint64_t board = 0;
    uint64_t entries = 0;
    int32_t count = 0;
};
struct LeaderboardEntry {
    uint64_t user = 0;
    int32_t globalRank = 0;
    int32_t score = 0;
    // The entry's full detail count, also when fewer were copied.
    int32_t detailCount = 0;
    uint64_t ugc = 0; // attached file, 0 none
};
struct LeaderboardScoreUploaded {
    uint8_t success = 0;
    uint64_t board = 0;
    int32_t score = 0;
    uint8_t changed = 0;
    int32_t newRank = 0;
    int32_t previousRank = 0;
};
struct LeaderboardUgcSet {
    int32_t result = 0;
    uint64_t board = 0;
};
// Upload methods: keep the best score, or replace it.
constexpr int32_t kUploadKeepBest = 1;
constexpr int32_t kUploadForceUpdate = 2;
// Download requests.
constexpr int32_t kDownloadGlobal = 0;

// Remote storage: a shared file is named by its handle.
struct FileShareResult {
    int32_t result = 0;
    uint64_t file = 0;
};
struct DownloadUgcResult {
    int32_t result = 0;
    uint64_t file = 0;
    int32_t size = 0;
};

struct LobbyDataUpdate {
    uint64_t lobby = 0;
    uint64_t member = 0;
    bool success = false;
};

// Result codes of lobby calls.
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultFail = 2;
constexpr int32_t kResultNoMatch = 3;

struct LobbyCreated {
    int32_t result = 0;
    uint64_t lobby = 0;
};

// Response 1: entered; anything else: refused (2 lobby gone, 4 full).
struct LobbyEnter {
    uint64_t lobby = 0;
    uint32_t permissions = 0;
    bool locked = false;
    uint32_t response = 0;
};
constexpr uint32_t kLobbyEnterSuccess = 1;
constexpr uint32_t kLobbyEnterDoesntExist = 2;
constexpr uint32_t kLobbyEnterFull = 4;
constexpr uint32_t kLobbyEnterNotAllowed = 3;

// A member's change: entered 1, left 2, disconnected 4.
struct LobbyChatUpdate {
    uint64_t lobby = 0;
    uint64_t changed = 0;
    uint64_t madeBy = 0;
    uint32_t change = 0;
};
constexpr uint32_t kChatMemberEntered = 1;
constexpr uint32_t kChatMemberLeft = 2;
constexpr uint32_t kChatMemberDisconnected = 4;

struct LobbyMatchList {
    uint32_t count = 0;
};

enum class LobbyType : int32_t { Private = 0, FriendsOnly = 1, Public = 2, Invisible = 3 };
enum class LobbyComparison : int32_t {
    EqualOrLess = -2,
    LessThan = -1,
    Equal = 0,
    GreaterThan = 1,
    EqualOrGreater = 2,
    NotEqual = 3,
};
enum class LobbyDistance : int32_t { Close = 0, Default = 1, Far = 2, Worldwide = 3 };

struct LobbyJoinRequested {
    uint64_t lobby = 0;
    uint64_t friendId = 0;
};

struct P2PSessionRequest {
    uint64_t remote = 0;
};

// error: 1 the peer runs no such program, 2 no rights, 3 not logged on,
// 4 timed out.
struct P2PSessionConnectFail {
    uint64_t remote = 0;
    uint8_t error = 0;
};
constexpr uint8_t kP2PErrorTimeout = 4;

struct P2PSessionState {
    uint8_t connectionActive = 0;
    uint8_t connecting = 0;
    uint8_t sessionError = 0;
    uint8_t usingRelay = 0;
    int32_t bytesQueued = 0;
    int32_t packetsQueued = 0;
    uint32_t remoteIp = 0;
    uint16_t remotePort = 0;
};

// Send types of peer packets.
constexpr int32_t kP2PSendUnreliable = 0;

// The platform's answer on a ticket an auth session was begun with:
// response 0 is valid.
struct ValidateAuthTicketResponse {
    uint64_t user = 0;
    int32_t response = 0;
    uint64_t owner = 0;
};
constexpr int32_t kAuthResponseOk = 0;
// Results of beginning an auth session.
constexpr int32_t kBeginAuthOk = 0;
constexpr int32_t kBeginAuthInvalidTicket = 1;
constexpr int32_t kBeginAuthDuplicate = 2;

// Relationship values and friend-list flags.
constexpr int32_t kRelationshipNone = 0;
constexpr int32_t kRelationshipFriend = 3;
constexpr int32_t kFriendFlagImmediate = 4;

// Results of the voice calls.
constexpr int32_t kVoiceOk = 0;
constexpr int32_t kVoiceNotRecording = 2;
constexpr int32_t kVoiceNoData = 3;
constexpr int32_t kVoiceBufferTooSmall = 4;
constexpr int32_t kVoiceDataCorrupted = 5;

class User {
public:
    virtual ~User() = default;
    virtual bool isLoggedOn() = 0;
    virtual uint64_t getId() = 0;
    virtual bool isBehindNat() = 0;
    // Writes a ticket proving this user (at most capacity bytes): its
    // handle, 0 when none was made.
    virtual uint32_t getAuthSessionTicket(void* out, uint32_t capacity, uint32_t* outSize) = 0;
    // Starts checking user's ticket: kBeginAuthOk (the platform's answer
    // follows as a validation callback) or a refusal.
    virtual int32_t beginAuthSession(const void* ticket, uint32_t size, uint64_t user) = 0;
    virtual void endAuthSession(uint64_t user) = 0;
    virtual void cancelAuthTicket(uint32_t handle) = 0;
    // Voice from the microphone, compressed, while recording.
    virtual void startVoiceRecording() = 0;
    virtual void stopVoiceRecording() = 0;
    // The bytes of compressed voice waiting.
    virtual int32_t getAvailableVoice(uint32_t* outCompressed) = 0;
    // Takes the waiting voice, at most capacity bytes.
    virtual int32_t getVoice(void* out, uint32_t capacity, uint32_t* outWritten) = 0;
    // Compressed voice to 16-bit mono samples at sampleRate; outWritten
    // counts bytes.
    virtual int32_t decompressVoice(const void* data, uint32_t size, void* out, uint32_t capacity, uint32_t* outWritten,
                                    uint32_t sampleRate) = 0;
};

class Friends {
public:
    virtual ~Friends() = default;
    virtual int32_t getFriendCount(int32_t flags) = 0;
    // 0 for an index out of range.
    virtual uint64_t getFriendByIndex(int32_t index, int32_t flags) = 0;
    virtual int32_t getRelationship(uint64_t user) = 0;
    // Never null.
    virtual const char* getPersonaName() = 0;
    virtual const char* getFriendPersonaName(uint64_t user) = 0;
    virtual void activateGameOverlayInviteDialog(uint64_t lobby) = 0;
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
    // Sends what changed; answered by the stored callbacks.
    virtual bool storeStats() = 0;
    // False for an unknown achievement name.
    virtual bool getAchievement(const char* name, bool* outAchieved) = 0;
    virtual bool setAchievement(const char* name) = 0;

    // Calls answered by call results; 0 when the call could not be made.
    virtual uint64_t findLeaderboard(const char* name) = 0;
    virtual int32_t getLeaderboardEntryCount(uint64_t board) = 0;
    // Ranks start to end (from 1) of the global list.
    virtual uint64_t downloadLeaderboardEntries(uint64_t board, int32_t request, int32_t start, int32_t end) = 0;
    virtual uint64_t downloadLeaderboardEntriesForUsers(uint64_t board, const uint64_t* users, int32_t count) = 0;
    // Entry index of a download with up to maxDetails detail words; false
    // for an unknown download or index.
    virtual bool getDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* out, int32_t* details,
                                               int32_t maxDetails) = 0;
    virtual uint64_t uploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                            int32_t detailCount) = 0;
    virtual uint64_t attachLeaderboardUgc(uint64_t board, uint64_t file) = 0;
};

// The player's files on the platform and the files others shared.
class RemoteStorage {
public:
    virtual ~RemoteStorage() = default;
    virtual bool fileWrite(const char* name, const void* data, int32_t size) = 0;
    // Answered by a share call result naming the shared file.
    virtual uint64_t fileShare(const char* name) = 0;
    // Answered by a download call result with the file's size.
    virtual uint64_t ugcDownload(uint64_t file, uint32_t priority) = 0;
    // Copies up to size bytes of a downloaded file from offset; the count.
    virtual int32_t ugcRead(uint64_t file, void* data, int32_t size, uint32_t offset) = 0;
};

class Matchmaking {
public:
    virtual ~Matchmaking() = default;
    // Asks for a lobby's data; the answer is a lobby data update callback.
    // False when refused.
    virtual bool requestLobbyData(uint64_t lobby) = 0;

    // Calls answered by a call result (created 513) or a callback (enter
    // 504); 0 when the call could not be made.
    virtual uint64_t createLobby(LobbyType type, int32_t maxMembers) = 0;
    virtual uint64_t joinLobby(uint64_t lobby) = 0;
    virtual void leaveLobby(uint64_t lobby) = 0;
    virtual uint64_t getLobbyOwner(uint64_t lobby) = 0;
    // Only the owner may hand the lobby to another member.
    virtual bool setLobbyOwner(uint64_t lobby, uint64_t owner) = 0;
    // Copies the value (terminated, cut at capacity) and returns its full
    // length; an unknown key or lobby gives "" and 0.
    virtual uint32_t getLobbyData(uint64_t lobby, const char* key, char* out, uint32_t capacity) = 0;
    // Only the owner writes lobby data.
    virtual bool setLobbyData(uint64_t lobby, const char* key, const char* value) = 0;
    virtual bool setLobbyType(uint64_t lobby, LobbyType type) = 0;
    virtual bool setLobbyJoinable(uint64_t lobby, bool joinable) = 0;
    virtual int32_t getNumLobbyMembers(uint64_t lobby) = 0;
    // 0 for an index out of range.
    virtual uint64_t getLobbyMemberByIndex(uint64_t lobby, int32_t index) = 0;
    virtual int32_t getLobbyMemberLimit(uint64_t lobby) = 0;

    // Filters of the next list request; the request takes and clears them.
    virtual void addRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison) = 0;
    virtual void addRequestLobbyListNumericalFilter(const char* key, int32_t value, LobbyComparison comparison) = 0;
    virtual void addRequestLobbyListDistanceFilter(LobbyDistance distance) = 0;
    virtual void addRequestLobbyListResultCountFilter(int32_t count) = 0;
    // Answered by a match-list call result (510) with the count found.
    virtual uint64_t requestLobbyList() = 0;
    // A lobby of the last list; 0 for an index out of range.
    virtual uint64_t getLobbyByIndex(int32_t index) = 0;
};

// Peer-to-peer packets between users, by channel. A first send to a peer
// opens a session that the peer must accept (its request callback 1202);
// a session that cannot open reports 1203 to the sender.
class Networking {
public:
    virtual ~Networking() = default;
    virtual bool sendP2PPacket(uint64_t to, const void* data, uint32_t size, int32_t sendType, int32_t channel) = 0;
    virtual bool isP2PPacketAvailable(uint32_t* outSize, int32_t channel) = 0;
    // Copies the next packet of the channel (cut at capacity); false when
    // none waits.
    virtual bool readP2PPacket(void* out, uint32_t capacity, uint32_t* outSize, uint64_t* outSender,
                               int32_t channel) = 0;
    virtual bool acceptP2PSessionWithUser(uint64_t user) = 0;
    virtual bool closeP2PSessionWithUser(uint64_t user) = 0;
    virtual bool closeP2PChannelWithUser(uint64_t user, int32_t channel) = 0;
    // False when there is no session with the user.
    virtual bool getP2PSessionState(uint64_t user, P2PSessionState* out) = 0;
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
    virtual Networking* networking() = 0;
    virtual RemoteStorage* remoteStorage() = 0;

    // The pump: lets the back end work, then delivers every posted event to
    // its registrations, in posting order, on the calling thread.
    void runCallbacks();

    // Registrations by id. After unregister returns no delivery to it is
    // running (unless called from inside that delivery).
    CallbackHandle registerCallback(int32_t id, CallbackFn function, void* context);
    // One delivery for the call's result (also when it arrived before the
    // registration); the registration ends with it.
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
    // Guards the registrations, the queues and the handle counter.
    std::mutex mLock;
    std::vector<Registration> mRegistrations;
    std::vector<Event> mQueue;
    // Call results delivered before their registration.
    std::vector<Event> mUnclaimed;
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
