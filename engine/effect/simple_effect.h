#pragma once
#include "engine/framework/coord.h"

// uSimpleEffect: the cheap effect unit that plays one element of an effect list as particles at the vertices of a
// vertices resource. Created through its type record or the effect system's factory and owned by the unit system. So
// far only its type record and constructor exist; playing is not built yet.
class uSimpleEffect : public uCoord {
    KX_DTI_DECLARE(uSimpleEffect)

public:
    uSimpleEffect();
    ~uSimpleEffect() override;
};
