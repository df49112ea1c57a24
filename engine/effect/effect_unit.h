#pragma once
#include "engine/framework/coord.h"

// uEffect: the unit that plays one effect list in the world, one particle manager per usable element. Created through
// its type record or the effect system's factory and owned by the unit system. So far only its type record and
// constructor exist; playing is not built yet.
class uEffect : public uCoord {
    KX_DTI_DECLARE(uEffect)

public:
    uEffect();
    ~uEffect() override;
};
