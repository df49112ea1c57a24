#pragma once
#include "engine/core/object/object.h"

// The empty base of the enemy families' parameter classes; its type record
// makes a bare instance.
class cEmParam : public KxObject {
    KX_DTI_DECLARE(cEmParam)

public:
    cEmParam() = default;
    ~cEmParam() override = default;
};
