#pragma once
#include "engine/framework/area.h"

// The viewer area: what the main system requests at its end so that the
// running area ends. So far a least form.
class aViewer : public cArea {
    KX_DTI_DECLARE(aViewer)
};
