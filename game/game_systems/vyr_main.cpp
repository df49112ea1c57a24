#include "game/game_systems/vyr_main.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/ai/system/ai_system.h"
#include "engine/collision/system_initialize_param.h"
#include "engine/collision/zone/zone_system.h"
#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/registry.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/gpu_particle.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/framework/benchmark.h"
#include "engine/framework/capture.h"
#include "engine/framework/keyboard.h"
#include "engine/framework/platform_util.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/sync_point.h"
#include "engine/physics/vyr_physics.h"
#include "engine/render/grass_system.h"
#include "engine/render/primitive_system.h"
#include "engine/render/shadow_system.h"
#include "engine/savedata/savedata_system.h"
#include "game/achievement/action_button.h"
#include "game/achievement/area_attr.h"
#include "game/achievement/bright_zone.h"
#include "game/achievement/cutscene.h"
#include "game/achievement/demo_sound_prepare.h"
#include "game/achievement/detect_enemy_sound.h"
#include "game/achievement/enemy_sound.h"
#include "game/achievement/manage_search_enemy.h"
#include "game/achievement/path_manager.h"
#include "game/achievement/sky_manager.h"
#include "game/achievement/start_info.h"
#include "game/achievement/table_manager.h"
#include "game/achievement/tree_path_manager.h"
#include "game/achievement/vyr_achievement.h"
#include "game/achievement/vyr_keyboard.h"
#include "game/achievement/vyr_resource.h"
#include "game/ai/ai_zone.h"
#include "game/appear/chara_appear.h"
#include "game/area/install_area.h"
#include "game/area/load_man.h"
#include "game/area/show_boot_area.h"
#include "game/area/viewer_area.h"
#include "game/area/vyr_area.h"
#include "game/bgload/archive_man.h"
#include "game/bgload/bg_load.h"
#include "game/camera/vyr_camera.h"
#include "game/chara/em/enemy_system.h"
#include "game/chara/pl/player_system.h"
#include "game/chara/sm/set_model_system.h"
#include "game/effect/adh_system.h"
#include "game/effect/vyr_effect.h"
#include "game/fsm/fsm_manager.h"
#include "game/game_systems/demo_system.h"
#include "game/game_systems/game_data_table_manager.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/resident_systems.h"
#include "game/game_systems/save_inspector.h"
#include "game/game_systems/save_manager.h"
#include "game/game_systems/system_factory.h"
#include "game/game_systems/time_manager.h"
#include "game/game_systems/transition.h"
#include "game/game_systems/vyr_mouse.h"
#include "game/game_systems/vyr_pad.h"
#include "game/game_systems/vyr_render.h"
#include "game/game_systems/vyr_scene.h"
#include "game/game_systems/vyr_storage.h"
#include "game/game_systems/vyr_tool.h"
#include "game/game_systems/vyr_unit.h"
#include "game/game_systems/vyr_vibration.h"
#include "game/gui/common_menu_icon_man.h"
#include "game/gui/gui_loading.h"
#include "game/gui/gui_saving.h"
#include "game/gui/guide_manager.h"
#include "game/gui/vyr_gui.h"
#include "game/hit/area_hit_system.h"
#include "game/hit/vyr_collision.h"
#include "game/info/info_man.h"
#include "game/inventory/inventory_system.h"
#include "game/inventory/item_box.h"
#include "game/item/item_system.h"
#include "game/light/light_linker.h"
#include "game/light/occluder_ex.h"
#include "game/light/scr_hide.h"
#include "game/light/sm_hide.h"
#include "game/light/vyr_instancing.h"
#include "game/network/network_manage.h"
#include "game/raid/raid_manager.h"
#include "game/raid_table/raid_table_manager.h"
#include "game/rank_point/rank_point.h"
#include "game/result/vyr_result_manager.h"
#include "game/scenario/scenario_system.h"
#include "game/sound/vyr_sound.h"
#include "game/sound/vyr_sound_man.h"
#include "game/weapon/cartridge_system.h"
#include "game/weapon/shell_system.h"
#include "platform/film/film_reader_av.h"
#include "platform/online/online.h"
#include "platform/process.h"

KX_DTI_DEFINE(sVyrMain, sMain, 0, 0)

namespace {

// The game's render system: linear output off, the rendering thread
// allowed; 24 MiB of command memory for the two frame halves; bytes of the
// dynamic vertex and index buffers.
constexpr sVyrRender::CreateParam kRenderParam{0x103, 24u << 20, 4u << 20, 4u << 20, 1u << 20, {1, 0, 0x22421E}};
// The primitive system's vertex pool and tag budget.
constexpr uint32_t kPrimitiveVertexMemory = 6u << 20;
constexpr uint32_t kPrimitiveTagMemory = 4u << 20;
// The GPU particle system's vertex and index bytes.
constexpr uint32_t kGpuParticleVertexMemory = 3u << 20;
constexpr uint32_t kGpuParticleIndexMemory = 1u << 20;
// The game's active move lines.
constexpr uint32_t kUnitLineCount = 49;
// Bytes of the sync points' call rings.
constexpr uint32_t kSyncPointMemory = 0x6000;

// Where the film runtime can be had, unless the settings name another page.
constexpr const char* kFilmRuntimePage = "https://www.microsoft.com/windows/windowsmedia/";

// The system bit (value 8) that marks region code 0.
constexpr uint32_t kRegionZeroBit = 28;

} // namespace

sVyrMain::sVyrMain() : cMainFlags(static_cast<cSystem&>(*this))
{
    mOverlayCallback = platform::online::client().registerCallback(
        platform::online::kCallbackGameOverlayActivated,
        [](void* self, const void* record) {
            static_cast<sVyrMain*>(self)->onOverlayActivated(
                *static_cast<const platform::online::GameOverlayActivated*>(record));
        },
        this);
    mShutdownCallback = platform::online::client().registerCallback(
        platform::online::kCallbackSteamShutdown,
        [](void* self, const void*) { static_cast<sVyrMain*>(self)->onSteamShutdown(); }, this);
    markSharedAllocators();
    mMarketRegion.decide(1);
    setMaxFps(getFps());
    mDeltaSec = 1.0f / getFps();
    createGameSystems();
    reapplyFrameRate();
    applyConfig();
    requestFirstArea();
    runStartupScene();
    checkFilmReader();
}

void sVyrMain::reapplyFrameRate()
{
    sApp* app = sApp::mpInstance;
    const int32_t n = app ? app->findItem("FrameRate", sApp::GROUP_GRAPHICS) : -1;
    if (n >= 0)
        setMaxFps(float(sVyrRender::getFrameRateLimit(app->getItem(uint32_t(n))->getIntValue())));
}

void sVyrMain::applyConfig()
{
    if (sApp* app = sApp::mpInstance) {
        app->loadConfig(sApp::GROUP_GRAPHICS | sApp::GROUP_GAME | sApp::GROUP_DISPLAY);
        auto value = [app](const char* name, int32_t& out) {
            const int32_t n = app->findItem(name, sApp::GROUP_GRAPHICS);
            if (n >= 0)
                out = app->getItem(uint32_t(n))->getIntValue();
            return n >= 0;
        };
        reapplyFrameRate();
        int32_t detail = 0, shadow = 0, emphasis = 0;
        if (mpScene && value("TextureDetail", detail))
            mpScene->setTextureDetail(uint32_t(detail));
        if (value("Shadow", shadow))
            mpRender->setShadowSize(shadow);
        if (value("HDREmphasisSize", emphasis))
            mpRender->setHDREmphasis(emphasis);
    }
    mpMouse->mClipRequest = 1;
}

void sVyrMain::applyGraphicsDefaults()
{
    constexpr int32_t kFrameRateMode = 2, kShadowSize = 2, kHDREmphasis = 100;
    mpRender->setFrameRateMode(kFrameRateMode);
    if (mpScene)
        mpScene->setTextureDetail(0);
    mpRender->setMotionBlur(true);
    mpRender->setShadowSize(kShadowSize);
    mpRender->setHDREmphasis(kHDREmphasis);
    mpRender->setPresentInterval(1);
    const int32_t mode = mpRender->getCurrentModeIndex();
    mpRender->setFullScreen(true);
    if (mode >= 0)
        mpRender->setModeByIndex(mode);
    mpMouse->mClipRequest = 1;
}

void sVyrMain::runStartupScene()
{
    char path[KxFile::kMaxPath];
    std::snprintf(path, sizeof(path), "%s\\%s", mpResource->getRootDirectory().getText(), "startup.qfw");
    if (!KxFile::exists(path))
        return;
    KxFile file;
    if (!file.tryOpen(path, KxFile::MODE_READ))
        return;
    KxFileStream stream(&file);
    startup();
    loadScene(&stream);
    stream.close();
    file.close();
}

void sVyrMain::startup()
{
    runSlot(&cSystem::reset, {mpPlatformUtil,
                              mpGpuParticle,
                              mpScenario,
                              mpLightLinker,
                              mpAdh,
                              mpArea,
                              mpCapture,
                              mpRender,
                              mpTransition,
                              mpDemo,
                              mpCamera,
                              mpResultMan,
                              mpPad,
                              mpMouse,
                              mVyrAchievement,
                              mpKeyboard,
                              mpEffect,
                              mpCollision,
                              mpResource,
                              mpScene,
                              mpLoadMan,
                              mpVyrSound,
                              mpVyrSoundMan,
                              mpGUI,
                              mpGrass,
                              mpOccluderEx,
                              mpVibration,
                              mpCutscene,
                              mpBenchmark,
                              mpAI,
                              mpZone,
                              mpUnit,
                              mpPhysics,
                              mpPlayer,
                              mpEnemy,
                              mpSetModel,
                              mpItem,
                              mpShell,
                              mpCartridge,
                              mpAreaHit,
                              mpActionButton,
                              GameSystems,
                              mpStorage,
                              mpSavedata,
                              mpSaveManager,
                              mpSaveInspector,
                              mpManageSearchEnemy,
                              mpDetectEnemySound,
                              mpEnemySound,
                              mpAreaAttr,
                              mpBrightZone,
                              mpDemoSoundPrepare,
                              mpShadow,
                              mpTool});
}

sEffect* sVyrMain::getEffectSystem() const
{
    return mpEffect;
}

void sVyrMain::release()
{
    sMain::release();
    if (mpLightLinker)
        mpLightLinker->releaseFrameResources();
    if (mpOccluderEx)
        mpOccluderEx->release();
    if (mpAdh)
        mpAdh->releaseFrameResources();
    if (mpEffect)
        mpEffect->releaseFrameResources();
    if (mpVyrSoundMan)
        mpVyrSoundMan->releaseFrameResources();
}

void sVyrMain::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    // The main system's own systems, read by tools and scene texts.
    constexpr uint16_t kSystemRef = 0x500;
    sMain::registerProperties(list);
    auto ref = [this, list](const char* name, auto*& member, uint16_t attr) {
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, name, member, attr));
    };
    ref("mpRender", mpRender, kSystemRef);
    ref("mpUnit", mpUnit, kSystemRef);
    ref("mpTool", mpTool, kSystemRef);
    ref("mpArea", mpArea, kSystemRef);
    ref("mpResource", mpResource, kSystemRef);
    ref("mpCamera", mpCamera, kSystemRef);
    ref("mpPad", mpPad, kSystemRef);
    ref("mpMouse", mpMouse, kSystemRef);
    ref("mpKeyboard", mpKeyboard, kSystemRef);
    ref("mpEffect", mpEffect, kSystemRef);
    ref("mpCollision", mpCollision, kSystemRef);
    ref("mpGpuParticle", mpGpuParticle, 0);
    ref("mpVyrSound", mpVyrSound, kSystemRef);
    ref("mpVyrSoundMan", mpVyrSoundMan, kSystemRef);
    ref("mpDemoSoundPrepare", mpDemoSoundPrepare, kSystemRef);
    ref("mpCapture", mpCapture, kSystemRef);
    ref("mpVibration", mpVibration, 0);
    ref("mpBenchmark", mpBenchmark, 0);
    ref("mpPhysics", mpPhysics, 0);
    ref("mpAI", mpAI, 0);
    ref("mpScene", mpScene, 0);
    ref("mpZone", mpZone, kSystemRef);
    ref("mpVyrInstancing", mpVyrInstancing, 0);
    ref("mpVyrBGLoad", mpVyrBGLoad, 0);
    ref("GameSystems", GameSystems, 0);
    ref("mpGuideManager", mpGuideManager, 0);
    ref("mpNetworkManage", mpNetworkManage, 0);
    ref("mpPrimitive", mpPrimitive, 0);
    ref("mpGrass", mpGrass, 0);
    ref("mpOccluderEx", mpOccluderEx, 0);
    ref("mpGUI", mpGUI, kSystemRef);
    ref("mpSyncPoint", mpSyncPoint, 0);
    ref("mpShadow", mpShadow, 0);
    ref("mpPlatformUtil", mpPlatformUtil, kSystemRef);
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaSec", mDeltaSec));
    list->addProperty(P::member<P::TYPE_F32>(this, "Timer(sec)", mTimerSec));
    constexpr uint16_t kEventAttr = 0xA;
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Split/Reset", P::eventFunction<&sVyrMain::onSplitReset>(), 0, kEventAttr));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Start/Stop", P::eventFunction<&sVyrMain::onStartStop>(), 0, kEventAttr));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPauseGameLoop", mPauseGameLoop));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSystemPauseFlag", mSystemPauseFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSystemPauseFlagWork", mSystemPauseFlagWork));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSystemFlag", mSystemFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatusFlag", mStatusFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStopFlag[STP_L_SYS]", mStopFlag[STP_L_SYS]));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStopFlag[STP_L_MES]", mStopFlag[STP_L_MES]));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStopFlag[STP_L_EVENT]", mStopFlag[STP_L_EVENT]));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStopFlag[STP_L_MIX]", mStopFlag[STP_L_MIX]));
    ref("mpGameMan", mpGameMan, kSystemRef);
    ref("mpInfoMan", mpInfoMan, kSystemRef);
    ref("mpLoadMan", mpLoadMan, kSystemRef);
    ref("mpPlayer", mpPlayer, kSystemRef);
    ref("mpEnemy", mpEnemy, kSystemRef);
    ref("mpSetModel", mpSetModel, kSystemRef);
    ref("mpItem", mpItem, kSystemRef);
    ref("mpCutscene", mpCutscene, 0);
    ref("mpDemo", mpDemo, kSystemRef);
    ref("mpArchiveMan", mpArchiveMan, 0);
    ref("mpAreaHit", mpAreaHit, 0);
    ref("mpActionButton", mpActionButton, 0);
    ref("mpScenario", mpScenario, 0);
    ref("mpLightLinker", mpLightLinker, 0);
    ref("mpAdh", mpAdh, 0);
    ref("mpShell", mpShell, 0);
    ref("mpCartridge", mpCartridge, 0);
    ref("mpManageSearchEnemy", mpManageSearchEnemy, 0);
    ref("mpEnemySound", mpEnemySound, 0);
    ref("mpDetectEnemySound", mpDetectEnemySound, 0);
    ref("mpTimeMngr", mpTimeMngr, 0);
    ref("mpSkyMngr", mpSkyMngr, 0);
    ref("mpPathMngr", mpPathMngr, 0);
    ref("mpTreePathMngr", mpTreePathMngr, 0);
    ref("mpResultMan", mpResultMan, 0);
    ref("mVyrAchievement", mVyrAchievement, 0);
    ref("mpScrHide", mpScrHide, 0);
    ref("mpSmHide", mpSmHide, 0);
    ref("mpTableManager", mpTableManager, 0);
    ref("mpInventory", mpInventory, 0);
    ref("mpItemBox", mpItemBox, 0);
    ref("mpAreaAttr", mpAreaAttr, 0);
    ref("mpBrightZone", mpBrightZone, 0);
    ref("mpRankPoint", mpRankPoint, 0);
    ref("mpGameDataTableManager", mpGameDataTableManager, 0);
    ref("mpFSM", mpFSM, 0);
    ref("mpRaidManager", mpRaidManager, 0);
    ref("mpRaidTableManager", mpRaidTableManager, 0);
}

void sVyrMain::requestFirstArea()
{
    constexpr uint32_t kInstalledBit = 0x2;
    if (mpArea)
        mpArea->requestArea(isSystemFlag(kInstalledBit) ? &aShowBoot::DTI() : &aInstall::DTI());
}

std::string sVyrMain::filmReaderMissingText(bool readerPresent, const char* country, const char* address)
{
    if (readerPresent)
        return {};
    if (std::string_view(country ? country : "") == "JP")
        return std::string("最新のWindows Media Playerを見つけることができませんでした。\n") + address;
    return std::string("The latest version of Windows Media Player could not be found.\nPlease download it from ") +
           address;
}

void sVyrMain::checkFilmReader()
{
    platform::online::Utils* utils = platform::online::client().utils();
    const KxString address = KxRegistry::getInstance().getString("ETC", "FilmRuntimePage", kFilmRuntimePage);
    const std::string text = filmReaderMissingText(platform::film::createAvReader() != nullptr,
                                                   utils ? utils->getIpCountry() : nullptr, address.getText());
    if (text.empty())
        return;
    // The caption of the message, then the message.
    platform::writeError("error \n" + text + "\n");
    quit();
}

void sVyrMain::setLoadingScreen(bool on, float)
{
    constexpr uint32_t kLoadingBit = 26; // system bit value 0x20
    constexpr uint32_t kLoadingRequestBit = 31;
    if (on) {
        if (mpGameMan && mpGameMan->getTwoPlayer() != 0)
            mpGameMan->setGameValue(0, true);
        if (isSystemFlag(bitMask(kLoadingBit)) || !mpUnit)
            return;
        mpLoadingScreen = new uGUILoading;
        if (!mpLoadingScreen)
            return;
        if (!mpUnit->addBottom(0, mpLoadingScreen, 0)) {
            delete mpLoadingScreen;
            mpLoadingScreen = nullptr;
            return;
        }
        mpLoadingScreen->setFix(true);
        mpLoadingScreen->mVisible = true;
        mpLoadingScreen->open(1);
        setRequestBit(kLoadingRequestBit);
        setSystemBit(kLoadingBit);
        return;
    }
    if (!isSystemFlag(bitMask(kLoadingBit)))
        return;
    if (mpLoadingScreen) {
        mpLoadingScreen->setFix(false);
        mpLoadingScreen->kill();
        mpLoadingScreen = nullptr;
    }
    clearRequestBit(kLoadingRequestBit);
    clearSystemBit(kLoadingBit);
}

void sVyrMain::setLoadingScreenOption(uint8_t value)
{
    if (mpLoadingScreen)
        mpLoadingScreen->mOption = value;
}

void sVyrMain::setSavingScreen(bool on, float, bool kind, uint8_t option)
{
    constexpr uint32_t kSavingLine = 48;
    if (on) {
        if (mpSavingScreen || !mpUnit)
            return;
        mpSavingScreen = new uGUISaving;
        if (!mpSavingScreen)
            return;
        mpSavingScreen->setFix(true);
        mpSavingScreen->mVisible = true;
        mpSavingScreen->mOption = option;
        mpSavingScreen->mKind = kind ? 1 : 0;
        if (!mpUnit->addBottom(kSavingLine, mpSavingScreen, 0)) {
            delete mpSavingScreen;
            mpSavingScreen = nullptr;
            return;
        }
        mpSavingScreen->open(1);
        return;
    }
    if (mpSavingScreen) {
        mpSavingScreen->setFix(false);
        mpSavingScreen->kill();
        mpSavingScreen = nullptr;
    }
}

void sVyrMain::onOverlayActivated(const platform::online::GameOverlayActivated& record)
{
    const bool active = record.active != 0;
    if (!mOverlayActive.exchange(active, std::memory_order_acq_rel) || active)
        return;
    mOverlayClosed.store(true, std::memory_order_release);
}

void sVyrMain::onSteamShutdown()
{
    mShutdownRequested.store(true, std::memory_order_release);
}

void sVyrMain::updateWindowState()
{
    // The application keeps it from its main window's messages; without one
    // the game is shown in front.
    const sApp* app = sApp::mpInstance;
    const bool active = !app || app->isActive();
    mWindowBecameActive = active && !mWindowActive;
    mWindowActive = active;
}

void sVyrMain::onStartStop()
{
    mStopwatchRunning = !mStopwatchRunning;
}

void sVyrMain::onSplitReset()
{
    if (!mStopwatchRunning) {
        if (mSplitShown)
            mSplitShown = false;
        else
            mStopwatchTime = 0.0f;
        return;
    }
    mSplitShown = !mSplitShown;
    if (mSplitShown)
        mSplitTime = mStopwatchTime;
}

void sVyrMain::createGameSystems()
{
    using nSystemFactory::create;
    mpResource = create<sVyrResource>();
    // Shared: one made before stays in use.
    mpPlatformUtil = sPlatformUtil::mpInstance ? sPlatformUtil::mpInstance : create<sPlatformUtil>();
    setSystemFlagWord(0);
    setStatusFlagWord(0);
    clearStopFlags();
    clearScenarioFlagChanged();
    mpUnit = create<sVyrUnit>(kUnitLineCount);
    mpUnit->mDrawCommandCacheEnable = false;
    mpRender = create<sVyrRender>(kRenderParam);
    // After the render system: the screen rectangle comes from it.
    mpCamera = create<sVyrCamera>();
    mpResultMan = create<sVyrResultManager>();
    mpTool = create<sVyrTool>();
    mpPad = create<sVyrPad>();
    mpMouse = create<sVyrMouse>();
    mpKeyboard = create<sVyrKeyboard>();
    mpScene = create<sVyrScene>();
    mpGUI = create<sVyrGUI>();
    mpCommonMenuIconMan = create<sCommonMenuIconMan>();
    mpPlayer = create<sPlayer>();
    mpEnemy = create<sEnemy>();
    mpSetModel = create<sSetModel>();
    mpItem = create<sItem>();
    mpShell = create<sShell>();
    mpCartridge = create<sCartridge>();
    mpScenario = create<sScenario>();
    mpAdh = create<sAdh>();
    mpTransition = create<sTransition>();
    mpDemo = create<sDemo>();
    mpAIZone = create<sAIZone>();
    // After the render system: its screen size is the effects' default.
    mpEffect = create<sVyrEffect>();
    mpEffect->mDefaultScreenSize[0] = 1270;
    mpEffect->mDefaultScreenSize[1] = 720;
    // Collision group 0 holds the stage: its trees get node pools.
    sCollision::cSystemInitializeParam collision;
    collision.setStaticTreeNodes(300, 0);
    collision.setMovingTreeNodes(300, 0);
    collision.setStillTreeNodes(300, 0);
    collision.setStillPartTreeNodes(50, 0);
    collision.setMovingPartTreeNodes(50, 0);
    mpCollision = create<sVyrCollision>(&collision);
    mpCollision->reset();
    mpCapture = create<sCapture>();
    mpArea = create<sVyrArea>();
    mpFSM = create<sFSMManager>();
    mpAreaHit = create<sAreaHit>();
    mpActionButton = create<sActionButton>();
    // Replaced: its buffers are this render system's device buffers.
    delete sGpuParticle::mpInstance;
    mpGpuParticle = create<sGpuParticle>(kGpuParticleVertexMemory, kGpuParticleIndexMemory);
    mpVyrSound = create<sVyrSound>();
    mpVyrSoundMan = create<sVyrSoundMan>();
    mpVibration = create<sVyrVibration>();
    mpCutscene = create<sCutscene>();
    mpArchiveMan = create<sArchiveMan>();
    mpBenchmark = create<sBenchmark>();
    mpGuideManager = create<sGuideManager>();
    mpNetworkManage = create<sNetworkManage>();
    // Its first step at once: the sessions' start is not a frame late.
    mpNetworkManage->move();
    mpSavedata = create<sSavedata>();
    GameSystems = create<sResidentSystems>();
    mpStorage = create<sVyrStorage>();
    mpSaveManager = create<sSaveManager>();
    mpSaveInspector = create<sSaveInspector>();
    mVyrAchievement = create<sVyrAchievement>();
    mpGameMan = create<sGameMan>();
    mpInfoMan = create<sInfoMan>();
    setGameInfo(&mpInfoMan->getGameInfo());
    mpLoadMan = create<sLoadMan>();
    mpPhysics = create<sVyrPhysics>();
    mpAI = create<sAI>();
    mpVyrBGLoad = create<sBGLoad>();
    mpVyrInstancing = create<sVyrInstancing>();
    mpManageSearchEnemy = sManageSearchEnemy::createInstance();
    mpDetectEnemySound = sDetectEnemySound::createInstance();
    mpEnemySound = sEnemySound::createInstance();
    mpTimeMngr = create<sTimeManager>();
    mpSkyMngr = create<sSkyManager>();
    mpPathMngr = create<sPathManager>();
    mpTreePathMngr = create<sTreePathManager>();
    mpPathMngr->createPathFindingServices();
    mpTreePathMngr->createPathFindingServices();
    mpScrHide = create<sScrHide>();
    mpSmHide = create<sSmHide>();
    mpCharaAppear = create<sCharaAppear>();
    createAIServices();
    mpDemoSoundPrepare = create<sDemoSoundPrepare>();
    mpRankPoint = create<sRankPoint>();
    mpGameDataTableManager = create<sGameDataTableManager>();
    mpRaidManager = create<sRaidManager>();
    mpRaidManager->reset();
    mpRaidTableManager = create<sRaidTableManager>(0);
    mpTableManager = create<sTableManager>();
    mpInventory = create<sInventory>();
    mpItemBox = create<sItemBox>();
    mpZone = create<sZone>();
    mpAreaAttr = create<sAreaAttr>();
    mpBrightZone = create<sBrightZone>();
    // Shared: one made before stays in use.
    mpGrass = sGrass::mpInstance ? sGrass::mpInstance : create<sGrass>();
    // Replaced, like the GPU particles: its shader input follows the render
    // system's capabilities.
    delete sPrimitive::mpInstance;
    mpPrimitive = create<sPrimitive>(kPrimitiveVertexMemory, kPrimitiveTagMemory);
    mpPrimitive->mPrimAlphaClip = 0.0005f;
    mpPrimitive->mSceneClampRange = 0.005f;
    mpPrimitive->mParallaxMaxLoop = 20;
    mpPrimitive->mParallaxFadeStart = 3500.0f;
    mpPrimitive->mParallaxFadeEnd = 5000.0f;
    mpPrimitive->mPrimModelLtNum = 4;
    mpPrimitive->mVolumeEnable = true;
    mpOccluderEx = create<sOccluderEx>();
    mpSyncPoint = createSyncPoint(kSyncPointMemory);
    mpShadow = sShadow::mpInstance ? sShadow::mpInstance : create<sShadow>();
    mpLightLinker = create<sLightLinker>();
    mpStartInfo = create<cStartInfo>();
}

void sVyrMain::createAIServices()
{
    // Made by name: the classes must be linked in.
    static_cast<void>(cAISvWayPathFinding::DTI());
    mpAI->createService("cAISvWayPathFinding", "WayIdArrow");
    mpAI->createService("cAISvWayPathFinding", "WayTree");
    addAIService(new cAISvBeaconManager, "VisibleBeacon");
    addAIService(new nAISubsystem::cAISvFOVScanScheduler, "FOVScanScheduler");
}

void sVyrMain::addAIService(cAIService* service, const char* name)
{
    // Refused (a service of that class and name is there): ours goes.
    if (service && mpAI->addService(service, name) == 0 && !mpAI->hasService(service))
        delete service;
}

sSyncPoint* sVyrMain::createSyncPoint(uint32_t bytes)
{
    // Shared: one made before stays in use.
    if (sSyncPoint::mpInstance)
        return sSyncPoint::mpInstance;
    sSyncPoint* points = nSystemFactory::create<sSyncPoint>();
    if (!points->createPool(bytes)) {
        delete points;
        return nullptr;
    }
    sSyncPoint::mpInstance = points;
    return points;
}

sVyrMain::~sVyrMain()
{
    // The running area ends first, over eight more frames.
    mpArea->requestArea(&aViewer::DTI());
    constexpr int kClosingFrames = 8;
    for (int i = 0; i < kClosingFrames; ++i)
        move();
    release();
    mpRender->reset();
    mpResource->stopLoadThread();
    // The shared systems first.
    delete mpPlatformUtil;
    mpAI->reset();
    delete mpSyncPoint;
    delete mpPrimitive;
    delete mpVyrBGLoad;
    delete mpArchiveMan;
    delete mpCutscene;
    delete GameSystems;
    delete mpStorage;
    delete mpSavedata;
    delete mpSaveManager;
    delete mpSaveInspector;
    delete mpGuideManager;
    delete mpNetworkManage;
    delete mpBenchmark;
    delete mpFSM;
    delete mpArea;
    delete mpVibration;
    // Before the camera and render systems: a running capture puts their
    // settings back.
    delete mpCapture;
    delete mpCollision;
    delete mpPad;
    delete mpMouse;
    delete mpKeyboard;
    delete mpTool;
    delete mpCamera;
    delete mpResultMan;
    delete mpTransition;
    delete mVyrAchievement;
    delete mpDemo;
    delete mpPlayer;
    delete mpEnemy;
    delete mpSetModel;
    delete mpItem;
    delete mpShell;
    delete mpCartridge;
    delete mpScenario;
    delete mpLightLinker;
    delete mpOccluderEx;
    delete mpAdh;
    delete mpDemoSoundPrepare;
    delete mpUnit;
    delete mpAreaHit;
    delete mpActionButton;
    delete mpAIZone;
    delete mpPathMngr;
    delete mpTreePathMngr;
    delete mpSkyMngr;
    delete mpTimeMngr;
    delete mpVyrInstancing;
    sManageSearchEnemy::releaseInstance();
    sDetectEnemySound::releaseInstance();
    sEnemySound::releaseInstance();
    delete mpScrHide;
    delete mpCharaAppear;
    delete mpSmHide;
    delete mpTableManager;
    delete mpInventory;
    delete mpItemBox;
    delete mpAreaAttr;
    delete mpBrightZone;
    delete mpGrass;
    // An occluder system another made after ours.
    delete sOccluder::mpInstance;
    delete mpShadow;
    delete mpStartInfo;
    setGameInfo(nullptr);
    delete mpGameMan;
    delete mpInfoMan;
    delete mpLoadMan;
    delete mpGUI;
    delete mpCommonMenuIconMan;
    delete mpEffect;
    delete mpRankPoint;
    delete mpGameDataTableManager;
    delete mpRaidManager;
    delete mpRaidTableManager;
    delete mpVyrSoundMan;
    delete mpVyrSound;
    // Before the render system, which defers its buffers' deletion.
    delete mpGpuParticle;
    delete mpScene;
    // Late: units and areas may still hand draw resources back.
    delete mpRender;
    delete mpPhysics;
    delete mpAI;
    delete mpZone;
    delete mpResource;
    KxString::setAllocator(nullptr);
    platform::online::client().unregister(mOverlayCallback);
    platform::online::client().unregister(mShutdownCallback);
}

void sVyrMain::runSlot(void (cSystem::*slot)(), std::initializer_list<cSystem*> systems)
{
    for (cSystem* system : systems) {
        if (system)
            (system->*slot)();
    }
}

void sVyrMain::move()
{
    sMain::move();
    // The pause steps count the last frame's seconds.
    applyPauseChange();
    checkResume(mDeltaSec);
    runPauseDelay(mDeltaSec);
    updateWindowState();
    if (sInfoMan::getRegion() == 0)
        setSystemBit(kRegionZeroBit);
    // A frame of no time would stop every timer that divides by it.
    constexpr float kMinDeltaFrames = 0.01f;
    mDeltaSec = std::max(getDeltaTime(), kMinDeltaFrames) / getFps();
    if (mStopwatchRunning)
        mStopwatchTime += mDeltaSec;
    mTimerSec = mSplitShown ? mSplitTime : mStopwatchTime;
    ++mStopwatchFrames;

    if (mShutdownRequested.exchange(false, std::memory_order_acq_rel))
        markSharedAllocators();
    if (mOverlayClosed.exchange(false, std::memory_order_acq_rel) && mpGUI && mpGUI->isModalScreenOpen())
        mpGUI->closeModalScreen();
    if (mpPlatformUtil)
        mpPlatformUtil->move();
    if (mpResource)
        mpResource->move();
    // Pre-steps; the physics worker runs from here to the frame's end.
    if (mpCollision)
        mpCollision->updateBegin();
    if (mpPhysics) {
        mpPhysics->preStep();
        mpPhysics->startStep();
    }
    if (mpPrimitive)
        mpPrimitive->resetFrame();
    // Alt with Enter switches between window and full screen, by the keys
    // of the last keyboard step, before the display check carries it out.
    constexpr uint32_t kLeftAlt = 0xA4, kRightAlt = 0xA5, kEnter = 0x0D;
    if (mpRender && mpKeyboard && (mpKeyboard->isOn(kLeftAlt) || mpKeyboard->isOn(kRightAlt)) &&
        mpKeyboard->isTrg(kEnter))
        mpRender->resetDevice(!mpRender->isFullScreen(), mpRender->getBackBufferSize(), false);
    if (mpRender)
        mpRender->updateDisplay();
    // After the display check: a device reset has restored its buffers.
    if (mpGpuParticle)
        mpGpuParticle->beginFrame();
    if (mpRender)
        mpRender->beginFrame();
    // The pad mixes in the levels the vibration step produced.
    runSlot(&cSystem::move,
            {mpTimeMngr,      mpSkyMngr,      mpVibration,     mpPad,         mpKeyboard,   mpSavedata, mpSaveManager,
             mpSaveInspector, mpGuideManager, mpNetworkManage, mpRaidManager, mpOccluderEx, mpArea,     mpFSM,
             mpPlayer,        mpEnemy,        mpSetModel,      mpItem,        mpShell,      mpCartridge});
    updateStopMix();
    if (mpAreaHit)
        mpAreaHit->move();
    // No prompt is taken while the game loop pauses.
    if (mpActionButton && !isPauseGameLoop())
        mpActionButton->move();
    if (mpScenario)
        mpScenario->move();
    // The scenario step is the last reader of this frame's changes.
    clearScenarioFlagChanged();
    if (mpAIZone)
        mpAIZone->move();
    if (mpMouse) {
        // The cursor is measured in the picture the renderer presents.
        if (mpRender) {
            const sRender::Rect present = mpRender->getPresentRect();
            const sRender::Size screen = mpRender->getScreenSize();
            mpMouse->setPresentation({present.left, present.top, present.right, present.bottom}, int32_t(screen.width),
                                     int32_t(screen.height), mpRender->isFullScreen());
        }
        mpMouse->move();
    }
    runSlot(&cSystem::move, {mpTransition, mpZone, mpAI, mpVyrBGLoad, mpPathMngr, mpTreePathMngr, mpAreaAttr,
                             mpBrightZone, mpVyrInstancing, mpManageSearchEnemy, mpDetectEnemySound, mpEnemySound});
    if (mpDemo)
        mpDemo->preMove();
    if (mpGUI)
        mpGUI->move();
    if (mpCommonMenuIconMan)
        mpCommonMenuIconMan->move();
    if (mpUnit)
        mpUnit->move();
    if (mpDemo)
        mpDemo->move();
    if (mpCollision)
        mpCollision->move();
    if (mpUnit) {
        mpUnit->moveAllVariant();
        mpUnit->moveAllWithPost();
    }
    if (mpAI)
        mpAI->updateRequestedServices();
    if (mpCollision)
        mpCollision->updateEnd();
    runSlot(&cSystem::move, {mpLightLinker, mpAdh, mpEffect});
    // The cameras' matrices of this frame, after their third pass.
    if (mpCamera)
        mpCamera->update();
    runSlot(&cSystem::move,
            {mpResultMan, mVyrAchievement,    mpScrHide,  mpSmHide,    mpLoadMan,   mpPhysics,  mpVyrSoundMan,
             mpVyrSound,  mpDemoSoundPrepare, mpCutscene, mpRankPoint, mpBenchmark, mpScene,    mpShadow,
             mpTool,      mpGameMan,          mpInfoMan,  mpInventory, mpRender,    GameSystems});
    if (mpGpuParticle)
        mpGpuParticle->endFrame();
    if (mpRender) {
        if (mpPrimitive)
            mpPrimitive->beforeEndFrame();
        mpRender->endFrame();
    }
    if (mpPhysics)
        mpPhysics->endStep();
    // After the frame end: it reads back the image just presented.
    if (mpCapture)
        mpCapture->move();
}
