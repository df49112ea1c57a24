#include "game/area/game_area.h"

KX_DTI_DEFINE(aGame, cArea, 0, 0)

void aGame::resume() {}

void aGame::onSessionLost() {}

void aGame::requestNetStage(int32_t, int32_t) {}

void aGame::returnToTitle(int32_t, int32_t) {}

void aGame::recordCheckpoint(int32_t)
{
    ++mCheckpointCount;
}
