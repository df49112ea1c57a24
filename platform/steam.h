#pragma once

namespace platform {

// The game-store client as the application uses it: initialisation, the
// player's game language, the per-loop callbacks and the closing call. The
// game ships without the client library, so the installed client is a stub
// that answers "no client"; tests install a fake in its place.
class SteamClient {
public:
    virtual ~SteamClient() = default;
    // True when a client is running and the library could attach to it.
    virtual bool init() = 0;
    // The client's current game language name ("english", ...), or null.
    virtual const char* getCurrentGameLanguage() = 0;
    virtual void runCallbacks() = 0;
    virtual void shutdown() = 0;
};

// The installed client: the stub unless a test installed another.
SteamClient& steamClient();
// Not owned; the client must outlive its use. Null restores the stub.
// Start-up only: not synchronised with threads using the client.
void setSteamClient(SteamClient* client);

} // namespace platform
