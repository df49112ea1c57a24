#include "game/lumo/lumo_access_manager.h"

KX_DTI_DEFINE(sLumoAccessManager, cSystem, 0, 0)
