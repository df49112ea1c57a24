#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/online/online.h"

// The lobby side of the simulated service, shared by the fake clients of
// several simulated users in one process: lobbies with members, owner and
// data, owner hand-over when the owner leaves, member-change updates (506)
// to the remaining members, and lobby lists filtered on the service's side.
// Clients reach it through FakeClient::useLobbies; thread-safe.
namespace platform::online {

class FakeClient;

class FakeLobbies {
public:
    struct Filter {
        enum class Kind { String, Numeric };
        Kind kind = Kind::Numeric;
        std::string key;
        std::string text;
        int32_t number = 0;
        LobbyComparison comparison = LobbyComparison::Equal;
    };
    struct ListRequest {
        std::vector<Filter> filters;
        // -1: no result-count filter.
        int32_t maxResults = -1;
        LobbyDistance distance = LobbyDistance::Default;
    };

    void attach(FakeClient& client);
    void detach(FakeClient& client);

    // Creates the lobby with by as owner and only member: its id, 0 when
    // refused.
    uint64_t create(uint64_t by, LobbyType type, int32_t maxMembers);
    // An enter response (kLobbyEnter...).
    uint32_t join(uint64_t by, uint64_t lobby);
    void leave(uint64_t by, uint64_t lobby);
    uint64_t getOwner(uint64_t lobby);
    bool setOwner(uint64_t by, uint64_t lobby, uint64_t owner);
    uint32_t getData(uint64_t lobby, const char* key, char* out, uint32_t capacity);
    bool setData(uint64_t by, uint64_t lobby, const char* key, const char* value);
    bool setType(uint64_t by, uint64_t lobby, LobbyType type);
    bool setJoinable(uint64_t by, uint64_t lobby, bool joinable);
    int32_t getMemberCount(uint64_t lobby);
    uint64_t getMember(uint64_t lobby, int32_t index);
    int32_t getMemberLimit(uint64_t lobby);
    // Public, joinable lobbies that pass every filter, oldest first.
    std::vector<uint64_t> list(const ListRequest& request);

    // Test view: the keys of a lobby in the order first written, and every
    // write in order.
    std::vector<std::pair<std::string, std::string>> getWrites(uint64_t lobby);
    // A lobby's type and joinable flag; false for an unknown lobby.
    bool getVisibility(uint64_t lobby, LobbyType* outType, bool* outJoinable);
    // The next count creates are refused.
    void refuseCreates(uint32_t count);

private:
    struct Lobby {
        uint64_t id = 0;
        uint64_t owner = 0;
        LobbyType type = LobbyType::Public;
        bool joinable = true;
        int32_t limit = 0;
        std::vector<uint64_t> members;
        std::vector<std::pair<std::string, std::string>> data;
        std::vector<std::pair<std::string, std::string>> writes;
    };
    // Under mLock.
    Lobby* find(uint64_t lobby);
    // Under mLock: posts a member change to every member of the lobby.
    void notify(const Lobby& lobby, uint64_t changed, uint32_t change);

    // Guards the lobbies, the clients and the counters.
    std::mutex mLock;
    std::vector<Lobby> mLobbies;
    std::vector<FakeClient*> mClients;
    uint32_t mNextLobby = 1;
    uint32_t mRefuseCreates = 0;
};

} // namespace platform::online
