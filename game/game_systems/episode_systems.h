#pragma once
#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"
#include "engine/framework/system.h"
#include "lib/tsl/unique_ptr.h"

// The data of one episode; no members yet. Its holder calls its per-frame hook.
class cEpisodeData : public KxObject {
    KX_DTI_DECLARE(cEpisodeData)

public:
    virtual void step() {}
    virtual void move() {}
};

// The holder of what lives for one episode: created and deleted by the
// episode areas. One instance at a time.
class sEpisodeSystems : public cSystem {
    KX_DTI_DECLARE(sEpisodeSystems)

public:
    // A second instance is a program error (assertion).
    sEpisodeSystems();
    ~sEpisodeSystems() override;

    // The data's hook.
    void move() override;

    static sEpisodeSystems* mpInstance;

private:
    tsl::unique_ptr<cEpisodeData> mpData;
};
