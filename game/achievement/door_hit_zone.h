#pragma once

#include "engine/framework/system.h"

// The zones in front of doors. So far a least form: the main system's
// resident holder creates and steps it.
class sDoorHitZone : public cSystem {
    KX_DTI_DECLARE(sDoorHitZone)
};
