#include "game/lumo/lumo_texture_manager.h"

KX_DTI_DEFINE(sLumoTextureManager, cSystem, 0, 0)

void sLumoTextureManager::startup() {}
