#pragma once
#include <memory>
#include <string>

#include "game/achievement/action_button.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/hit/area_hit.h"
#include "game/hit/area_hit_system.h"
#include "game/scenario/scenario.h"
#include "game/scenario/scenario_param.h"
#include "game/scenario/scenario_system.h"
#include "tests/game/game_records_fixture.h"

// The records, flags, players, area hits, prompts and the scenario system
// the entries reach through their global instances; players are made on
// demand, the stage is 1008.
struct ScenarioWorld : GameRecordsFixture {
    static constexpr float kFrame = 1.0f / 60.0f;

    ScenarioWorld() { base().mStageNo = 1008; }
    ~ScenarioWorld()
    {
        for (uint32_t p = 0; p < sPlayer::kSlotCount; ++p)
            mPlayers.setPlayer(p, nullptr);
    }

    uPlayer& player(uint32_t slot)
    {
        if (!mUnits[slot])
            mUnits[slot] = std::make_unique<uPlayer>();
        mPlayers.setPlayer(slot, mUnits[slot].get());
        return *mUnits[slot];
    }

    // A custom entry of the current stage with an area hit and the given
    // boot type whose task and end count their runs.
    cScenario* entry(uint32_t bootType, uint32_t priority = 4)
    {
        cScenario* e = mScenario.createEntry(sScenario::currentStageKey(), priority);
        e->setKind(8);
        e->createAreaHit();
        e->getParam()->mBootType = bootType;
        return e;
    }

    void contact(cScenario* e, uint32_t bits) { e->getAreaHit()->setContactBits(bits); }
    void frame() { mScenario.step(kFrame); }

    sPlayer mPlayers;
    std::unique_ptr<uPlayer> mUnits[sPlayer::kSlotCount];
    sAreaHit mAreaHits;
    sActionButton mButtons;
    sScenario mScenario;
};
