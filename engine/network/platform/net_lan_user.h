#pragma once
#include "engine/network/platform/net_user.h"

// The local-network user service: no platform account; the player is the
// kind-1 unique id of this machine and process, available while the
// selected adapter's link is up.
class KxNetLanUser : public KxNetUser {
public:
    KxNetLanUser(int32_t userIndex, int32_t option);
    ~KxNetLanUser() override;

    void update() override;
    uint64_t getServerTime() override;

    // The report code of a start whose availability check failed.
    static constexpr int32_t kCodeUnavailable = 130;

protected:
    int32_t stepStart(KxNetTask& task) override;

private:
    static bool isAvailable();
};
