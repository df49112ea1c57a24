#include "game/game_systems/vyr_tool.h"

KX_DTI_DEFINE(sVyrTool, sTool, 0, 0)
