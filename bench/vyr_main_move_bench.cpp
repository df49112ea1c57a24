// One frame of the game's main system over every system it holds, against
// a plain loop that makes the same per-frame calls on the same systems in
// the same order (virtual steps, the unit passes, the collision steps, the
// display check, the primitives' frame, the render frame begin, recording
// and end). The difference is the main
// system's own frame work: frame timer, pause, flags, region and
// stopwatch. Frames are not held to the nominal rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/effect/effect_system.h"
#include "engine/framework/area_system.h"
#include "engine/framework/benchmark.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/capture.h"
#include "engine/framework/keyboard.h"
#include "engine/framework/mouse.h"
#include "engine/framework/pad.h"
#include "engine/framework/platform_util.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/unit_system.h"
#include "engine/framework/vibration.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "game/achievement/action_button.h"
#include "game/chara/em/enemy_system.h"
#include "game/chara/pl/player_system.h"
#include "game/chara/sm/set_model_system.h"
#include "game/fsm/fsm_manager.h"
#include "game/game_systems/demo_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/resident_systems.h"
#include "game/game_systems/save_inspector.h"
#include "game/game_systems/save_manager.h"
#include "game/game_systems/transition.h"
#include "game/game_systems/vyr_main.h"
#include "game/game_systems/vyr_render.h"
#include "game/gui/common_menu_icon_man.h"
#include "game/gui/guide_manager.h"
#include "game/gui/vyr_gui.h"
#include "game/hit/area_hit_system.h"
#include "game/hit/vyr_collision.h"
#include "game/info/info_man.h"
#include "game/item/item_system.h"
#include "game/light/light_linker.h"
#include "game/network/network_manage.h"
#include "game/raid/raid_manager.h"
#include "game/result/vyr_result_manager.h"
#include "game/sound/vyr_sound.h"
#include "game/weapon/cartridge_system.h"
#include "game/weapon/shell_system.h"

namespace {

sVyrMain* makeGame()
{
    auto* game = new sVyrMain;
    game->setFrameWait(false);
    game->setMaxFps(1.0e6f);
    return game;
}

void BM_VyrMainMove(benchmark::State& state)
{
    sVyrMain* game = makeGame();
    for (auto _ : state)
        game->move();
    delete game;
}
BENCHMARK(BM_VyrMainMove)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopOfTheSameSteps(benchmark::State& state)
{
    sVyrMain* game = makeGame();
    sUnit* units = game->getUnitSystem();
    sVyrCollision* collision = game->getCollisionSystem();
    sRender* render = game->getRenderSystem();
    sPrimitive* primitives = sPrimitive::mpInstance;
    const std::vector<cSystem*> early = {
        game->getPlatformUtil(), game->getResourceSystem(), sVibration::mpInstance,     sPad::mpInstance,
        sKeyboard::mpInstance,   sSaveManager::mpInstance,  sSaveInspector::mpInstance, sGuideManager::mpInstance,
        sNetworkManage::get(),   sRaidManager::mpInstance,  game->getAreaSystem(),      sFSMManager::mpInstance,
        sPlayer::mpInstance,     sEnemy::mpInstance,        sSetModel::mpInstance,      sItem::mpInstance,
        sShell::mpInstance,      sCartridge::mpInstance,    sAreaHit::mpInstance,       sActionButton::mpInstance,
        sMouse::mpInstance,      sTransition::mpInstance};
    const std::vector<cSystem*> late = {sVyrResultManager::mpInstance,
                                        sVyrSound::mpInstance,
                                        game->getBenchmark(),
                                        sScene::mpInstance,
                                        sGameMan::mpInstance,
                                        sInfoMan::mpInstance,
                                        render,
                                        sResidentSystems::mpInstance};
    for (auto _ : state) {
        collision->updateBegin();
        primitives->resetFrame();
        render->updateDisplay();
        render->beginFrame();
        for (cSystem* system : early)
            system->move();
        sDemo::mpInstance->preMove();
        sVyrGUI::mpInstance->move();
        sCommonMenuIconMan::mpInstance->move();
        units->move();
        sDemo::mpInstance->move();
        collision->move();
        units->moveAllVariant();
        units->moveAllWithPost();
        collision->updateEnd();
        sLightLinker::mpInstance->move();
        game->getEffectSystem()->move();
        game->getCameraSystem()->update();
        for (cSystem* system : late)
            system->move();
        primitives->beforeEndFrame();
        render->endFrame();
        game->getCapture()->move();
    }
    delete game;
}
BENCHMARK(BM_PlainLoopOfTheSameSteps)->Unit(benchmark::kMicrosecond);

} // namespace
