#pragma once
#include "engine/core/object/object.h"

// A node of a GUI unit's instance tree. This form is the family's root
// type, whose classes the GUI system's instance property cache covers.
class cGUIInstance : public KxObject {
    KX_DTI_DECLARE(cGUIInstance)

public:
    cGUIInstance() = default;
};
