#pragma once
#include "engine/core/object/object.h"

// The empty base of the camera, player and partner parameter classes.
class cParam : public KxObject {
    KX_DTI_DECLARE(cParam)

public:
    cParam() = default;
    ~cParam() override = default;
};
