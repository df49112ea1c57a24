#pragma once
#include <cstdint>

#include "engine/model/model_montage.h"

// The game's model-montage resource: what an actor model applies after its
// matrices of the frame are built. Applying changes nothing yet.
class rVyrModelMontage : public rModelMontage {
    KX_DTI_DECLARE(rVyrModelMontage)

public:
    void apply(uActorModel& model, uint32_t no) override;
};
