#pragma once
#include "engine/framework/coord.h"

// uEffect2D: the unit that plays a 2D effect on the screen plane or into render targets. Created through its type
// record or the effect system's factory and owned by the unit system. So far only its type record and constructor
// exist; playing is not built yet.
class uEffect2D : public uCoord {
    KX_DTI_DECLARE(uEffect2D)

public:
    uEffect2D();
    ~uEffect2D() override;
};
