#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// A reflected record of the interpolator family: five words kept for its
// owners, with no behaviour of its own.
class cSmoothHoming : public KxObject {
    KX_DTI_DECLARE(cSmoothHoming)

public:
    cSmoothHoming() = default;
    ~cSmoothHoming() override = default;

    uint32_t mWork[5] = {};
};
