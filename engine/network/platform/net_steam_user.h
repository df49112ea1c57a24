#pragma once
#include "engine/network/platform/net_user.h"
#include "platform/online/online.h"

// The platform user service over the store client: sign-in state, the
// player's platform id (kind 15), the friends list, server time and region.
class KxNetSteamUser : public KxNetUser {
public:
    static constexpr int32_t kMaxFriends = 250;

    KxNetSteamUser(int32_t userIndex, int32_t option);
    ~KxNetSteamUser() override;

    void update() override;
    uint64_t getServerTime() override;

    // The region number of a two-letter country code; 1 when unknown.
    static int32_t regionOf(const char* country);

protected:
    int32_t stepStart(KxNetTask& task) override;

private:
    platform::online::Client& client() const;
    void rebuildFriends();
    int32_t currentSignIn();

    uint32_t mSeenFriendCounter = 0;
};
