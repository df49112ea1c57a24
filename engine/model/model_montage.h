#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

class uActorModel;

// A montage: adjusts an actor model once its matrices of the frame are
// built. The game's montage resources derive from it; the actor model only
// calls apply.
class rModelMontage : public cResource {
    KX_DTI_DECLARE(rModelMontage)

public:
    // Applies montage number no to the model.
    virtual void apply(uActorModel& model, uint32_t no) = 0;
};
