#pragma once
#include "engine/physics/system.h"

// The game's physics system: the engine's, made with the game's capacities.
// So far a least form: the frame protocol and the start-up are the engine's.
class sVyrPhysics : public nPhysics::System {
    KX_DTI_DECLARE(sVyrPhysics)

public:
    // Room for every body and pair of the largest stages.
    static nPhysics::System::InitParam gameParam();

    sVyrPhysics() : nPhysics::System(gameParam()) {}
    explicit sVyrPhysics(const InitParam& param) : nPhysics::System(param) {}

    void reset() override { startup(); }
};
