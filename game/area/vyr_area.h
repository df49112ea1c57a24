#pragma once
#include <cstdint>

#include "engine/framework/area_system.h"

class aGame;

// The game's area system. So far the engine's, with the game's queries on
// the running areas.
class sVyrArea : public sArea {
    KX_DTI_DECLARE(sVyrArea)

public:
    // The top live area when it is the game area; none without an area
    // system.
    static aGame* getGameArea();
    // The value a network stage request carries; 0 without the game's
    // area system.
    static int32_t getRequestValue();

    int32_t mRequestValue = 0;
};
