#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_buffer_pool.h"
#include "engine/framework/area_system.h"
#include "engine/framework/keyboard.h"
#include "engine/framework/mouse.h"
#include "engine/framework/pad.h"
#include "engine/framework/unit_system.h"
#include "engine/framework/vibration.h"
#include "engine/render/render_system.h"
#include "game/game_systems/vyr_main.h"
#include "game/game_systems/vyr_render.h"
#include "game/hit/vyr_collision.h"
#include "platform/input/input_headless.h"

namespace {

class PassUnit : public cUnit {
public:
    explicit PassUnit(std::vector<std::string>* log) : mpLog(log) {}
    void move() override { mpLog->push_back("move"); }
    void postMove() override { mpLog->push_back("post"); }
    void lateUpdate() override { mpLog->push_back("late"); }
    std::vector<std::string>* mpLog;
};

// The game's main system with its unit system: true when it is built with
// the game's values, the area and input systems exist and one frame runs
// the three passes.
bool unitSystemRunsInTheGamesFrame()
{
    auto* game = new sVyrMain;
    sUnit* units = game->getUnitSystem();
    if (!units || sUnit::mpInstance != units || units->getLineCount() != 49 || units->getGroupCount() != 64 ||
        units->mDrawCommandCacheEnable || !game->getAreaSystem() || sArea::mpInstance != game->getAreaSystem())
        return false;
    if (!sKeyboard::mpInstance || !sPad::mpInstance || !sMouse::mpInstance || !sVibration::mpInstance)
        return false;
    std::vector<std::string> log;
    units->getLine(48).setParallel(false);
    units->addBottom(48, new PassUnit(&log), 0);
    game->move();
    const bool passes = log == std::vector<std::string>{"move", "post", "late"};
    delete game;
    return passes && !sUnit::mpInstance && !sArea::mpInstance && !sKeyboard::mpInstance && !sPad::mpInstance &&
           !sMouse::mpInstance && !sVibration::mpInstance;
}

// In a fresh process: the heap set-up test of this binary ends by taking
// every category heap down.
TEST(VyrMain, BuildsTheGamesUnitSystemAndRunsItsThreePassesEachFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(unitSystemRunsInTheGamesFrame() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Moves a static body through a queued request during its move.
class MovingUnit : public cUnit {
public:
    explicit MovingUnit(uint32_t slot) : mSlot(slot) {}
    void move() override
    {
        KxMatrix44 m;
        m.m[3][0] = 3.0f;
        queued = sCollision::mpInstance->reserveMoveSbc(mSlot, m, false);
    }
    uint32_t mSlot;
    bool queued = false;
};

// The game's collision system: built with the game's tree pools, its lock
// on, and a move queued by a unit during the frame applied in that frame.
bool collisionSystemStepsInTheGamesFrame()
{
    auto* game = new sVyrMain;
    sVyrCollision* collision = game->getCollisionSystem();
    if (!collision || sCollision::mpInstance != collision || !collision->isLockEnabled())
        return false;
    const sCollision::cSbcArrayBP& bodies = collision->getSbcArray();
    if (bodies.mStaticTree[0].getReservedNum() != 300 || bodies.mStillTree[0].getReservedNum() != 300 ||
        bodies.mMovingPartsTree[0].getReservedNum() != 50 || bodies.mStaticTree[1].getReservedNum() != 3)
        return false;
    // The system takes its own reference; the test's goes at once.
    auto* resource = new rCollision;
    const uint32_t slot = collision->registerSbc(resource, 1, 0);
    resource->release();
    auto* unit = new MovingUnit(slot);
    game->getUnitSystem()->getLine(48).setParallel(false);
    game->getUnitSystem()->addBottom(48, unit, 0);
    game->move();
    const sCollision::Sbc* body = bodies.getSbc(slot);
    const bool moved = unit->queued && body->mMoveMatrix.mFlgValid && body->mMoveMatrix.getMatrix(0)->m[3][0] == 3.0f;
    delete game;
    return moved && !sCollision::mpInstance;
}

TEST(VyrMain, BuildsTheGamesCollisionSystemAndStepsItEachFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(collisionSystemStepsInTheGamesFrame() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Alt with Enter, read by the keyboard step, switches the renderer to full
// screen at the next frame and back at the next press.
bool altEnterSwitchesTheWindowMode()
{
    platform::HeadlessInputDevices devices;
    platform::setInputDevices(&devices);
    auto* game = new sVyrMain;
    sRender* render = game->getRenderSystem();
    if (!render)
        return false;
    render->setFullScreenAllowed(true);
    const bool windowed = !render->isFullScreen();
    constexpr uint32_t kScanLeftAlt = 0x38, kScanEnter = 0x1C;
    devices.setKey(kScanLeftAlt, true);
    devices.setKey(kScanEnter, true);
    game->move(); // the keyboard sees the press
    game->move(); // the switch
    const bool full = render->isFullScreen();
    game->move(); // Enter still held: no new press
    const bool held = render->isFullScreen();
    devices.setKey(kScanEnter, false);
    game->move();
    devices.setKey(kScanEnter, true);
    game->move();
    game->move();
    const bool back = !render->isFullScreen();
    delete game;
    platform::setInputDevices(nullptr);
    return windowed && full && held && back;
}

TEST(VyrMain, AltEnterSwitchesTheWindowMode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(altEnterSwitchesTheWindowMode() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace

// The game's effect system: built with the game (the render system's screen
// size as its default), the global instance while it lives, and stepped
// once per frame.
bool effectSystemStepsInTheGamesFrame()
{
    auto* game = new sVyrMain;
    sEffect* effect = game->getEffectSystem();
    if (!effect || sEffect::mpInstance != effect || effect->mDefaultScreenSize[0] != 1270 ||
        effect->mDefaultScreenSize[1] != 720)
        return false;
    game->move();
    game->move();
    const bool stepped = effect->getFrameCounter() == 2;
    delete game;
    return stepped && !sEffect::mpInstance;
}

TEST(VyrMain, BuildsTheEffectSystemAndStepsItEachFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(effectSystemStepsInTheGamesFrame() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The GPU particle system: built with the game's totals, the global
// instance while it lives, its buffer pair flipped by each frame's begin
// and end, deleted with the game.
bool gpuParticleSystemRunsInTheGamesFrame()
{
    auto* game = new sVyrMain;
    sGpuParticle* particles = game->getGpuParticleSystem();
    if (!particles || sGpuParticle::mpInstance != particles || particles->getVBSize() != 2097152 ||
        particles->getIBSize() != 699050 || !particles->getPool())
        return false;
    game->move();
    const bool flipped = particles->getPool()->getVertexBufferIndex() == 1;
    // Reservations work inside a frame: the pair was locked at its begin.
    particles->beginFrame();
    uint32_t offset = 0;
    const bool reserved = particles->allocFrameVertices(32, &offset) != nullptr;
    particles->endFrame();
    game->move();
    const bool again = particles->getPool()->getVertexBufferIndex() == 1;
    delete game;
    return flipped && reserved && again && !sGpuParticle::mpInstance;
}

TEST(VyrMain, BuildsTheGpuParticleSystemAndFramesItsBuffers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(gpuParticleSystemRunsInTheGamesFrame() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
