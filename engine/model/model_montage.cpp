#include "engine/model/model_montage.h"

KX_DTI_DEFINE_ABSTRACT(rModelMontage, cResource, 0, 0)
