#pragma once
#include "engine/framework/system.h"

// The AI zone system: the zones the partner and NPC AI reason about. So
// far a least form.
class sAIZone : public cSystem {
    KX_DTI_DECLARE(sAIZone)

public:
    sAIZone();
    ~sAIZone() override;

    static sAIZone* mpInstance;
};
