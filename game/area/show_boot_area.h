#pragma once
#include "engine/framework/area.h"

// The boot area shown at start once the game has been installed. So far a least form.
class aShowBoot : public cArea {
    KX_DTI_DECLARE(aShowBoot)
};
