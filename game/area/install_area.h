#pragma once
#include "engine/framework/area.h"

// The installation area: the first area of a fresh start. So far a least form.
class aInstall : public cArea {
    KX_DTI_DECLARE(aInstall)
};
