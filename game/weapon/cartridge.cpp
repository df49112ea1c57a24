#include "game/weapon/cartridge.h"

KX_DTI_DEFINE(uCartridge, uVyrModel, 0, 0)
