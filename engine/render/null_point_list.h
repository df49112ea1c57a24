#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"

// A resource listing null points, each a placement matrix (position,
// rotation and scale). The effects' nulls resource is one; instancing
// places an instance at each point.
class cNullPointList : public cResource {
    KX_DTI_DECLARE(cNullPointList)

public:
    virtual uint32_t getNullNum() const = 0;
    // The identity past the end.
    virtual KxMatrix44 getNullMatrix(uint32_t i) const = 0;
};
