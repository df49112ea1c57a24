#pragma once
#include <cstdint>

#include "engine/network/platform/net_object.h"

class KxNetPlatform;
class KxNetServiceError;
class KxNetUserStats;
class KxNetUser;
class KxNetSocket;
class KxNetPeerLink;
class KxNetSession;
class KxNetStorage;
class KxNetRanking;

// Service kinds.
enum : int32_t { kNetServiceLan = 6, kNetServicePlatform = 22 };

// Optional start-up settings handed on by the network system.
struct KxNetCoreSettings {
    uintptr_t mWindowHandle = 0;
    uint8_t mTitleId[8] = {};
    int32_t mAchievementBase = 0;
    int32_t mAchievementCount = 0;
    const char* mpAchievementFormat = nullptr;
    const char* mpLeaderboardFormat = nullptr;
};

// The root of the low tier: starts the socket layer, owns the platform
// glue, the service error queue and the user-stats task object, advances
// the network clock once per frame and builds the service objects by
// service kind. One instance, published while it lives.
class KxNetCore : public KxNetObject {
public:
    static constexpr int32_t kTaskSlots = 4;
    static constexpr int32_t kAddressFamilyIpv4 = 2;

    explicit KxNetCore(const KxNetCoreSettings* settings = nullptr);
    ~KxNetCore() override;

    static KxNetCore* get();

    // Starts the socket layer (version 2.2) and, only then, the glue.
    void startUp(const KxNetCoreSettings* settings);
    // Once per frame on the main thread.
    void update();
    // The glue's record, then the core's.
    void clearFatalAll();

    // Service objects by kind (6 local network, 22 platform); null for
    // other kinds or when allocation fails.
    KxNetUser* createUser(int32_t userIndex, int32_t kind, int32_t option);
    // The local-network link (kind 6) or the platform link (kind 22).
    KxNetPeerLink* createPeerLink(KxNetObject* owner, int32_t kind, uint32_t userIndex = 0);
    // The local-network session (kind 6) or the lobby session (kind 22).
    KxNetSession* createSession(KxNetObject* owner, int32_t kind, uint32_t userIndex = 0);
    // A socket of the IPv4 family only.
    KxNetSocket* createSocket(int32_t family, int32_t kind, uint32_t flags);
    // The local storage of kinds 6 and 22 when flags bit 1 is set: title
    // storage with bit 3, the owner's user storage with bit 4; else null.
    KxNetStorage* createStorage(KxNetUser* owner, int32_t kind, uint32_t flags);
    // The leaderboard object of a user service; null without one.
    KxNetRanking* createRanking(KxNetUser* owner);

    // Platform user services register while they live.
    void addTask(KxNetUser* user);
    void removeTask(KxNetUser* user);
    KxNetUser* getCurrentTask();

    // As if the platform had delivered a join request for lobby.
    void joinLobby(uint64_t lobby);

    KxNetPlatform* getPlatform() const { return mpPlatform; }

private:
    KxNetUser* mpTasks[kTaskSlots] = {};
    KxNetUser* mpCurrentTask = nullptr;
    KxNetPlatform* mpPlatform = nullptr;
    KxNetServiceError* mpServiceError = nullptr;
    KxNetUserStats* mpUserStats = nullptr;
    bool mSocketsStarted = false;
};
