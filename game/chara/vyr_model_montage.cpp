#include "game/chara/vyr_model_montage.h"

KX_DTI_DEFINE(rVyrModelMontage, rModelMontage, 0, 0)

void rVyrModelMontage::apply(uActorModel&, uint32_t) {}
