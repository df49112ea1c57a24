// Loads arbitrary bytes as an "sce" scenario resource, registers it with the
// scenario system under the current stage and steps the system once with a
// player inside every area. A load may fail; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/system.h"
#include "game/achievement/action_button.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/main_flags.h"
#include "game/hit/area_hit.h"
#include "game/hit/area_hit_system.h"
#include "game/info/info_man.h"
#include "game/scenario/scenario_resource.h"
#include "game/scenario/scenario_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* resource = new rScenario;
    if (!resource->load(&stream)) {
        resource->release();
        return 0;
    }
    sInfoMan info;
    info.getGameInfo().mTempData.mBase.mStageNo = 1008;
    cSystem lock;
    cMainFlags flags(lock);
    flags.setGameInfo(&info.getGameInfo());
    sPlayer players;
    uPlayer player;
    players.setPlayer(0, &player);
    sAreaHit areaHits;
    sActionButton buttons;
    {
        sScenario scenario;
        const sScenario::Key stage{-1, 1008, -1, -1};
        // Each kind's path once, so that every kind's setup meets the data.
        static const char* const kPaths[] = {"st_sce",    "st_mes",  "st_flag",  "st_chp",    "st_noitem",
                                             "st_smstop", "st_crow", "st_block", "st_zombie", "st_sanagi"};
        for (const char* path : kPaths) {
            resource->setPath(path);
            scenario.registerResource(stage, resource);
        }
        areaHits.move();
        scenario.step(1.0f / 60.0f);
        for (uint32_t p = 0; p < buttons.getCount(); ++p)
            buttons.press(buttons.getEntry(p));
        scenario.step(1.0f / 60.0f);
    }
    players.setPlayer(0, nullptr);
    resource->release();
    return 0;
}
