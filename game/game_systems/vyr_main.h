#pragma once
#include "engine/framework/main_system.h"

// The game's main system: the object the application's main thread builds
// from its type record, which will own and step every game system. For now
// it holds none, so a frame is the engine main system's frame timer alone,
// capped at the nominal 60 frames a second until the game's frame-rate
// setting exists.
class sVyrMain : public sMain {
    KX_DTI_DECLARE(sVyrMain)

public:
    sVyrMain();
    ~sVyrMain() override;
};
