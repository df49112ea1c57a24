#include "platform/steam.h"

namespace platform {

namespace {

// No client library: never attached, so the application neither asks for
// a language nor runs callbacks.
class NoSteamClient final : public SteamClient {
public:
    bool init() override { return false; }
    const char* getCurrentGameLanguage() override { return nullptr; }
    void runCallbacks() override {}
    void shutdown() override {}
};

NoSteamClient gStub;
SteamClient* gpClient = &gStub;

} // namespace

SteamClient& steamClient()
{
    return *gpClient;
}

void setSteamClient(SteamClient* client)
{
    gpClient = client ? client : &gStub;
}

} // namespace platform
