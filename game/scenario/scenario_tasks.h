#pragma once
#include <cstdint>

#include "game/scenario/scenario.h"

class cScenarioArg;

// The built-in tasks of the scenario kinds and of the entries the scenario
// system registers for game code. Tasks answer cScenario::TaskResult.
namespace nScenarioTask {

// The task of a kind (message, flag, checkpoint); null for the others and
// for kinds above 12.
cScenario::TaskFn kindTask(uint32_t kind);
// The detection task of a kind: item removal for kind 7, null otherwise.
cScenario::DetectTaskFn kindDetectTask(uint32_t kind);

int32_t checkpoint(cScenarioArg* arg);
// Once the players have left the area of a done entry: placed items inside
// it get their timer started, some classes of other items are killed.
int32_t removeItems(bool detected, cScenarioArg* arg);
int32_t flag(cScenarioArg* arg);
int32_t flagWriter(cScenarioArg* arg);
int32_t message(cScenarioArg* arg);
int32_t note(cScenarioArg* arg);
// The note is no longer shown.
void noteEnd(cScenarioArg* arg);
// Base arguments: the number in mSFree0, the switch in mSFree1.
int32_t setScenarioFlag(cScenarioArg* arg);
int32_t raiseSceNo(cScenarioArg* arg);
int32_t advanceSceNo(cScenarioArg* arg);

} // namespace nScenarioTask
