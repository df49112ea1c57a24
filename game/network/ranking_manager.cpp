#include "game/network/ranking_manager.h"

KX_DTI_DEFINE(sRankingManager, cSystem, 0, 0)

void sRankingManager::start() {}

void sRankingManager::shutdown() {}
