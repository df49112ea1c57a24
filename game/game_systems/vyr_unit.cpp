#include "game/game_systems/vyr_unit.h"

#include "engine/framework/unit.h"
#include "game/chara/pl/player_system.h"

KX_DTI_DEFINE(sVyrUnit, sUnit, 0, 0)

sVyrUnit::sVyrUnit() : sVyrUnit(32) {}

sVyrUnit::sVyrUnit(uint32_t activeLines) : sUnit(activeLines, kGroupCount) {}

void sVyrUnit::moveLine(uint32_t line)
{
    if (sPlayer* players = sPlayer::mpInstance) {
        if (line == 6)
            players->beforeLine6();
        else if (line == 13)
            players->beforeLine13();
    }
    sUnit::moveLine(line);
}

bool sVyrUnit::moveUnitNow(cUnit* unit)
{
    // A unit past its life would be deleted by the pass.
    if (!unit || !unit->isActive() || unit->getMoveLine() != cUnit::kNoLine)
        return false;
    MoveLine& line = getLine(kNowLine);
    const bool parallel = line.getParallel();
    const bool paused = line.getPause();
    // Serial and running, whatever the line was left as.
    line.setParallel(false);
    line.setPause(false);
    if (!addBottom(kNowLine, unit, 0)) {
        line.setParallel(parallel);
        line.setPause(paused);
        return false;
    }
    // The unit moves now even when its owner holds its moves.
    const bool moving = unit->hasFlag(cUnit::FLAG_MOVE);
    unit->setMove(true);
    moveLine(kNowLine);
    moveLineVariant(kNowLine);
    unit->setMove(moving);
    removeUnit(unit);
    line.setParallel(parallel);
    line.setPause(paused);
    return true;
}
