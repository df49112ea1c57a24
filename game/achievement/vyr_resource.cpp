#include "game/achievement/vyr_resource.h"

KX_DTI_DEFINE(sVyrResource, sResource, 0, 0)
