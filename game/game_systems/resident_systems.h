#pragma once
#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"
#include "engine/framework/system.h"
#include "lib/tsl/unique_ptr.h"

class sAccountManager;
class sDoorHitZone;
class sGamePresence;
class sGuideManagerGUI;
class sLumoAccessManager;
class sLumoTextureManager;
class sNetworkErrorManage;
class sRankingManager;
class sRESTServerAccess;
class sSessionManager;
class sSessionManagerSub;
class sVoiceChatManager;

// The data of the whole game's lifetime; no members yet. Its holder calls
// its per-frame hook.
class cResidentData : public KxObject {
    KX_DTI_DECLARE(cResidentData)

public:
    virtual void step() {}
    virtual void move() {}
};

// The systems that live as long as the game: accounts, guide screens,
// presence, sessions, voice, rankings, the web service and the door zones.
// One instance, held by the main system; it creates them in a fixed order,
// steps them in that order and deletes them in the reverse one.
class sResidentSystems : public cSystem {
    KX_DTI_DECLARE(sResidentSystems)

public:
    // A second instance is a program error (assertion).
    sResidentSystems();
    // Shuts the session, sub-session and ranking managers down first.
    ~sResidentSystems() override;

    // The data's hook, then every system's step in table order.
    void move() override;

    static sResidentSystems* mpInstance;

private:
    tsl::unique_ptr<cResidentData> mpData;
    tsl::unique_ptr<sAccountManager> mpAccountManager;
    tsl::unique_ptr<sGuideManagerGUI> mpGuideManagerGUI;
    tsl::unique_ptr<sGamePresence> mpGamePresence;
    tsl::unique_ptr<sNetworkErrorManage> mpNetworkErrorManage;
    tsl::unique_ptr<sSessionManager> mpSessionManager;
    tsl::unique_ptr<sSessionManagerSub> mpSessionManagerSub;
    tsl::unique_ptr<sVoiceChatManager> mpVoiceChatManager;
    tsl::unique_ptr<sRankingManager> mpRankingManager;
    tsl::unique_ptr<sLumoAccessManager> mpLumoAccessManager;
    tsl::unique_ptr<sLumoTextureManager> mpLumoTextureManager;
    tsl::unique_ptr<sRESTServerAccess> mpRESTServerAccess;
    tsl::unique_ptr<sDoorHitZone> mpDoorHitZone;
};
