#pragma once
#include <cstdint>

#include "engine/network/session/net_system.h"

class uVyrModel;

// The game's network system. So far a least form with the offline
// answers: not online, the host, one member, no session.
class sNetworkManage : public sNetwork {
    KX_DTI_DECLARE(sNetworkManage)

public:
    sNetworkManage() = default;

    virtual bool isOnline() const { return false; }
    virtual bool isHost() const { return true; }
    virtual int32_t getMemberNum() const { return 1; }
    virtual bool isSessionKindA() const { return false; }
    virtual void quitToOffline(int32_t reason);
    // Sends a model's action change to the peers: nothing offline or for a
    // local change (mode bit 0); the sync objects that would carry it are
    // not kept yet.
    virtual void sendActionChange(uVyrModel*, uint32_t) {}
    // How long a silent peer is waited for, in milliseconds.
    void setLinkTimeOut(uint32_t ms) { mUnresponsiveLimit = ms; }
    uint32_t getLinkTimeOut() const { return mUnresponsiveLimit; }

    // The network system when it is the game's.
    static sNetworkManage* get();
};
