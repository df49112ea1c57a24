#include "platform/online/online.h"

namespace platform::online {

namespace {

// No client library: never attached, not running, every group absent.
class NullClient final : public Client {
public:
    bool init() override { return false; }
    const char* getCurrentGameLanguage() override { return nullptr; }
    void shutdown() override {}
    bool isRunning() override { return false; }
    User* user() override { return nullptr; }
    Friends* friends() override { return nullptr; }
    Utils* utils() override { return nullptr; }
    UserStats* userStats() override { return nullptr; }
    Matchmaking* matchmaking() override { return nullptr; }
    Networking* networking() override { return nullptr; }
    RemoteStorage* remoteStorage() override { return nullptr; }
};

NullClient gNull[kMaxUsers];
Client* gpClients[kMaxUsers] = {&gNull[0], &gNull[1], &gNull[2], &gNull[3]};

} // namespace

Client& client(uint32_t userIndex)
{
    return userIndex < kMaxUsers ? *gpClients[userIndex] : gNull[0];
}

void setClient(uint32_t userIndex, Client* installed)
{
    if (userIndex < kMaxUsers)
        gpClients[userIndex] = installed ? installed : &gNull[userIndex];
}

} // namespace platform::online
