#pragma once
#include "engine/framework/area.h"

// The game area: the area a game runs under, from the first stage to the
// return to the title. So far it holds the bytes the main system's pause
// reads: no pause allowed, an event running, a menu open.
class aGame : public cArea {
    KX_DTI_DECLARE(aGame)

public:
    bool mNoPause = false;
    bool mEvent = false;
    bool mMenu = false;
};
