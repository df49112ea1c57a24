#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/ai/system/ai_system.h"
#include "engine/collision/zone/zone_system.h"
#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/framework/area_system.h"
#include "engine/framework/mouse.h"
#include "engine/framework/platform_util.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/sync_point.h"
#include "engine/framework/unit_system.h"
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
#include "game/achievement/table_manager.h"
#include "game/achievement/tree_path_manager.h"
#include "game/achievement/vyr_achievement.h"
#include "game/achievement/vyr_resource.h"
#include "game/ai/ai_zone.h"
#include "game/appear/chara_appear.h"
#include "game/area/install_area.h"
#include "game/area/load_man.h"
#include "game/area/show_boot_area.h"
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
#include "game/game_systems/vyr_main.h"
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
#include "platform/online/online_fake.h"
#include "system_log_fixture.h"

namespace {

using namespace system_log;

// A game system of the main system that writes down its start, steps and
// deletion and otherwise does what its class does.
template <class Base>
class Recording : public Base {
public:
    template <class... Args>
    explicit Recording(const Args&... args) : Base(args...)
    {}
    ~Recording() override { note(this, "delete"); }
    void reset() override
    {
        note(this, "reset");
        Base::reset();
    }
    void move() override
    {
        note(this, "move");
        Base::move();
    }
    static void* operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* p) { ::operator delete(p); }
};

// A system that also gives back what the frame's drawing held.
template <class Base>
class RecordingRelease : public Recording<Base> {
public:
    void releaseFrameResources() override { note(this, "release"); }
};

class RecordingOccluder : public Recording<sOccluderEx> {
public:
    void release() override { note(this, "release"); }
};

class RecordingDemo : public Recording<sDemo> {
public:
    void preMove() override { note(this, "preMove"); }
};

class RecordingUnit : public Recording<sVyrUnit> {
public:
    RecordingUnit() : Recording<sVyrUnit>(49u) {}
    void moveAllVariant() override
    {
        note(this, "moveAllVariant");
        sVyrUnit::moveAllVariant();
    }
    void moveAllWithPost() override
    {
        note(this, "moveAllWithPost");
        sVyrUnit::moveAllWithPost();
    }
};

// The folder the resource system is given as its root; null leaves its own.
const char* gResourceRoot = nullptr;

// Every system the main system asks for is written down as it is made;
// what the systems made ask for while they are made is theirs, not the
// main system's.
KxObject* recordingHook(const nSystemFactory::Request& request, void*)
{
    static int depth = 0;
    if (depth == 0 && gLog)
        gLog->push_back(std::string(request.record().getName()) + " new");
    const Maker makers[] = {
        make<RecordingUnit>,
        make<Recording<sVyrCamera>>,
        make<Recording<sVyrPad>>,
        make<Recording<sVyrMouse>>,
        make<Recording<sVyrScene>>,
        make<Recording<sVyrGUI>>,
        make<Recording<sPlayer>>,
        make<Recording<sEnemy>>,
        make<Recording<sSetModel>>,
        make<Recording<sItem>>,
        make<Recording<sShell>>,
        make<Recording<sCartridge>>,
        make<Recording<sTransition>>,
        make<RecordingDemo>,
        make<Recording<sVyrArea>>,
        make<Recording<sVyrSound>>,
        make<Recording<sVyrVibration>>,
        make<Recording<sNetworkManage>>,
        make<Recording<sResidentSystems>>,
        make<Recording<sVyrStorage>>,
        make<Recording<sSaveManager>>,
        make<Recording<sSaveInspector>>,
        make<Recording<sGameMan>>,
        make<Recording<sInfoMan>>,
        make<Recording<sRaidManager>>,
        make<Recording<sGameDataTableManager>>,
        make<Recording<sScenario>>,
        make<Recording<sTimeManager>>,
        make<Recording<sVyrResultManager>>,
        make<Recording<sCommonMenuIconMan>>,
        make<Recording<sFSMManager>>,
        make<Recording<sAreaHit>>,
        make<Recording<sActionButton>>,
        make<Recording<sGuideManager>>,
        make<RecordingRelease<sLightLinker>>,
        make<Recording<sVyrTool>>,
        make<RecordingRelease<sAdh>>,
        make<Recording<sAIZone>>,
        make<RecordingRelease<sVyrEffect>>,
        make<RecordingRelease<sVyrSoundMan>>,
        make<Recording<sCutscene>>,
        make<Recording<sArchiveMan>>,
        make<Recording<sSavedata>>,
        make<Recording<sVyrAchievement>>,
        make<Recording<sLoadMan>>,
        make<Recording<sVyrPhysics>>,
        make<Recording<sAI>>,
        make<Recording<sBGLoad>>,
        make<Recording<sVyrInstancing>>,
        make<Recording<sManageSearchEnemy>>,
        make<Recording<sDetectEnemySound>>,
        make<Recording<sEnemySound>>,
        make<Recording<sSkyManager>>,
        make<Recording<sPathManager>>,
        make<Recording<sTreePathManager>>,
        make<Recording<sScrHide>>,
        make<Recording<sSmHide>>,
        make<Recording<sCharaAppear>>,
        make<Recording<sDemoSoundPrepare>>,
        make<Recording<sRankPoint>>,
        make<Recording<sRaidTableManager>>,
        make<Recording<sTableManager>>,
        make<Recording<sInventory>>,
        make<Recording<sItemBox>>,
        make<Recording<sZone>>,
        make<Recording<sAreaAttr>>,
        make<Recording<sBrightZone>>,
        make<Recording<sGrass>>,
        make<RecordingOccluder>,
        make<Recording<sSyncPoint>>,
        make<Recording<sShadow>>,
    };
    ++depth;
    if (gResourceRoot && &request.record() == &sVyrResource::DTI()) {
        auto* resources = static_cast<sResource*>(request.makeDefault());
        resources->setRootDirectory(gResourceRoot);
        --depth;
        return resources;
    }
    KxObject* object = makeFirst(request, makers);
    if (!object)
        object = request.makeDefault();
    --depth;
    return object;
}

class VyrMainFrame : public Fixture<recordingHook> {};

TEST_F(VyrMainFrame, GameSystemsAreMadeSteppedAndDeletedInTheirOrders)
{
    auto* game = new sVyrMain;
    EXPECT_EQ(mLog, (std::vector<std::string>{
                        "sVyrResource new",
                        "sPlatformUtil new",
                        "sVyrUnit new",
                        "sVyrRender new",
                        "sVyrCamera new",
                        "sVyrResultManager new",
                        "sVyrTool new",
                        "sVyrPad new",
                        "sVyrMouse new",
                        "sVyrKeyboard new",
                        "sVyrScene new",
                        "sVyrGUI new",
                        "sCommonMenuIconMan new",
                        "sPlayer new",
                        "sEnemy new",
                        "sSetModel new",
                        "sItem new",
                        "sShell new",
                        "sCartridge new",
                        "sScenario new",
                        "sAdh new",
                        "sTransition new",
                        "sDemo new",
                        "sAIZone new",
                        "sVyrEffect new",
                        "sVyrCollision new",
                        "sCapture new",
                        "sVyrArea new",
                        "sFSMManager new",
                        "sAreaHit new",
                        "sActionButton new",
                        "sGpuParticle new",
                        "sVyrSound new",
                        "sVyrSoundMan new",
                        "sVyrVibration new",
                        "sCutscene new",
                        "sArchiveMan new",
                        "sBenchmark new",
                        "sGuideManager new",
                        "sNetworkManage new",
                        "sNetworkManage move",
                        "sSavedata new",
                        "sResidentSystems new",
                        "sVyrStorage new",
                        "sSaveManager new",
                        "sSaveInspector new",
                        "sVyrAchievement new",
                        "sGameMan new",
                        "sInfoMan new",
                        "sLoadMan new",
                        "sVyrPhysics new",
                        "sAI new",
                        "sBGLoad new",
                        "sVyrInstancing new",
                        "sManageSearchEnemy new",
                        "sDetectEnemySound new",
                        "sEnemySound new",
                        "sTimeManager new",
                        "sSkyManager new",
                        "sPathManager new",
                        "sTreePathManager new",
                        "sScrHide new",
                        "sSmHide new",
                        "sCharaAppear new",
                        "sDemoSoundPrepare new",
                        "sRankPoint new",
                        "sGameDataTableManager new",
                        "sRaidManager new",
                        "sRaidManager reset",
                        "sRaidTableManager new",
                        "sTableManager new",
                        "sInventory new",
                        "sItemBox new",
                        "sZone new",
                        "sAreaAttr new",
                        "sBrightZone new",
                        "sGrass new",
                        "sPrimitive new",
                        "sOccluderEx new",
                        "sSyncPoint new",
                        "sShadow new",
                        "sLightLinker new",
                        "cStartInfo new",
                    }));
    mLog.clear();
    game->move();
    // The viewports' draw clears the occluder views every frame.
    std::erase(mLog, "sOccluderEx reset");
    const std::vector<std::string> frame{
        // Input, saves, guide, sessions, raids, occluders, areas, scripts and the
        // model systems.
        "sTimeManager move",
        "sSkyManager move",
        "sVyrVibration move",
        "sVyrPad move",
        "sSavedata move",
        "sSaveManager move",
        "sSaveInspector move",
        "sGuideManager move",
        "sNetworkManage move",
        "sRaidManager move",
        "sOccluderEx move",
        "sVyrArea move",
        "sFSMManager move",
        "sPlayer move",
        "sEnemy move",
        "sSetModel move",
        "sItem move",
        "sShell move",
        "sCartridge move",
        // Area triggers and prompts.
        "sAreaHit move",
        "sActionButton move",
        "sScenario move",
        // AI zones, the mouse, the fades, zones, AI and the stage helpers.
        "sAIZone move",
        "sVyrMouse move",
        "sTransition move",
        "sZone move",
        "sAI move",
        "sBGLoad move",
        "sPathManager move",
        "sTreePathManager move",
        "sAreaAttr move",
        "sBrightZone move",
        "sVyrInstancing move",
        "sManageSearchEnemy move",
        "sDetectEnemySound move",
        "sEnemySound move",
        // The demo's pre-step, the GUI, menu icons, units and demos.
        "sDemo preMove",
        "sVyrGUI move",
        "sCommonMenuIconMan move",
        "sVyrUnit move",
        "sDemo move",
        // The unit passes.
        "sVyrUnit moveAllVariant",
        "sVyrUnit moveAllWithPost",
        // Lights, marks, effects, results, hiding, loads, physics and sound.
        "sLightLinker move",
        "sAdh move",
        "sVyrEffect move",
        "sVyrResultManager move",
        "sVyrAchievement move",
        "sScrHide move",
        "sSmHide move",
        "sLoadMan move",
        "sVyrPhysics move",
        "sVyrSoundMan move",
        "sVyrSound move",
        "sDemoSoundPrepare move",
        "sCutscene move",
        "sRankPoint move",
        // Scene, shadows, tool, game manager, records, inventory, residents.
        "sVyrScene move",
        "sShadow move",
        "sVyrTool move",
        "sGameMan move",
        "sInfoMan move",
        "sInventory move",
        "sResidentSystems move",
    };
    EXPECT_EQ(mLog, frame);
    mLog.clear();
    delete game;
    std::erase(mLog, "sOccluderEx reset");
    // Eight frames run to end the running area before anything goes.
    constexpr size_t kClosingFrames = 8;
    ASSERT_GE(mLog.size(), kClosingFrames * frame.size());
    for (size_t i = 0; i < kClosingFrames; ++i) {
        const auto begin = mLog.begin() + ptrdiff_t(i * frame.size());
        EXPECT_EQ(std::vector<std::string>(begin, begin + ptrdiff_t(frame.size())), frame) << "closing frame " << i;
    }
    mLog.erase(mLog.begin(), mLog.begin() + ptrdiff_t(kClosingFrames * frame.size()));
    // The frame resources go, the AI system stops, then the systems go.
    EXPECT_EQ(mLog, (std::vector<std::string>{
                        "sLightLinker release",
                        "sOccluderEx release",
                        "sAdh release",
                        "sVyrEffect release",
                        "sVyrSoundMan release",
                        "sAI reset",
                        "sSyncPoint delete",
                        "sBGLoad delete",
                        "sArchiveMan delete",
                        "sCutscene delete",
                        "sResidentSystems delete",
                        "sVyrStorage delete",
                        "sSavedata delete",
                        "sSaveManager delete",
                        "sSaveInspector delete",
                        "sGuideManager delete",
                        "sNetworkManage delete",
                        "sFSMManager delete",
                        "sVyrArea delete",
                        "sVyrVibration delete",
                        "sVyrPad delete",
                        "sVyrMouse delete",
                        "sVyrTool delete",
                        "sVyrCamera delete",
                        "sVyrResultManager delete",
                        "sTransition delete",
                        "sVyrAchievement delete",
                        "sDemo delete",
                        "sPlayer delete",
                        "sEnemy delete",
                        "sSetModel delete",
                        "sItem delete",
                        "sShell delete",
                        "sCartridge delete",
                        "sScenario delete",
                        "sLightLinker delete",
                        "sOccluderEx delete",
                        "sAdh delete",
                        "sDemoSoundPrepare delete",
                        "sVyrUnit delete",
                        "sAreaHit delete",
                        "sActionButton delete",
                        "sAIZone delete",
                        "sPathManager delete",
                        "sTreePathManager delete",
                        "sSkyManager delete",
                        "sTimeManager delete",
                        "sVyrInstancing delete",
                        "sManageSearchEnemy delete",
                        "sDetectEnemySound delete",
                        "sEnemySound delete",
                        "sScrHide delete",
                        "sCharaAppear delete",
                        "sSmHide delete",
                        "sTableManager delete",
                        "sInventory delete",
                        "sItemBox delete",
                        "sAreaAttr delete",
                        "sBrightZone delete",
                        "sGrass delete",
                        "sShadow delete",
                        "sGameMan delete",
                        "sInfoMan delete",
                        "sLoadMan delete",
                        "sVyrGUI delete",
                        "sCommonMenuIconMan delete",
                        "sVyrEffect delete",
                        "sRankPoint delete",
                        "sGameDataTableManager delete",
                        "sRaidManager delete",
                        "sRaidTableManager delete",
                        "sVyrSoundMan delete",
                        "sVyrSound delete",
                        "sVyrScene delete",
                        "sVyrPhysics delete",
                        "sAI delete",
                        "sZone delete",
                    }));
    EXPECT_EQ(sGameMan::mpInstance, nullptr);
    EXPECT_EQ(sInfoMan::mpInstance, nullptr);
}

// The rows' arguments reach the systems: the tool's work memory (the same
// when its type record makes it), the raid tables' argument, the physics
// capacities, the sync points' pool, and the AI services by name.
TEST_F(VyrMainFrame, RowsPassTheirArguments)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    ASSERT_NE(sToolBase::mpInstance, nullptr);
    EXPECT_EQ(sToolBase::mpInstance->getSize(), 0x10000u);
    EXPECT_EQ(sRaidTableManager::mpInstance->getParam(), 0);
    const nPhysics::System::InitParam& physics = nPhysics::System::mpInstance->getInitParam();
    EXPECT_EQ(physics.mBodyCapacity, 2700u);
    EXPECT_EQ(physics.mPairCapacity, 4000u);
    EXPECT_EQ(physics.mReserveCount, 1500u);
    EXPECT_EQ(physics.mConstraintCapacity, 3200u);
    EXPECT_EQ(physics.mWorldHalfSize.y, 200000.0f);
    ASSERT_NE(sSyncPoint::mpInstance, nullptr);
    EXPECT_GT(sSyncPoint::mpInstance->getEntriesPerPoint(), 0u);
    const struct {
        const char* name;
        const KxDTI* type;
    } services[] = {
        // The first path finding brings the dynamic one.
        {"DynamicPathFinding", &cAISvDynamicPathFinding::DTI()},
        {"WayIdArrow", &cAISvWayPathFinding::DTI()},
        {"WayTree", &cAISvWayPathFinding::DTI()},
        {"VisibleBeacon", &cAISvBeaconManager::DTI()},
        {"FOVScanScheduler", &nAISubsystem::cAISvFOVScanScheduler::DTI()},
    };
    EXPECT_EQ(sAI::mpInstance->getServiceNum(), std::size(services));
    for (const auto& service : services) {
        const cAIService* found = sAI::mpInstance->findServiceByName(service.name);
        ASSERT_NE(found, nullptr) << service.name;
        EXPECT_EQ(found->getDTI(), service.type) << service.name;
    }
    delete game;

    KxObject* tool = sVyrTool::DTI().createInstance();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(static_cast<sVyrTool*>(tool)->getSize(), 0x10000u);
    delete tool;
}

// Platform utilities, grass, shadows and sync points made before stay in
// use (the main system deletes them at the end); GPU particles and
// primitives are made anew.
TEST_F(VyrMainFrame, SharedSystemsMadeBeforeStayInUse)
{
    auto* util = new sPlatformUtil;
    auto* grass = new sGrass;
    auto* shadow = new sShadow;
    auto* points = new sSyncPoint;
    sSyncPoint::mpInstance = points;
    auto* primitives = new sPrimitive(1u << 20, 1u << 20);
    auto* game = new sVyrMain;
    for (const char* made : {"sPlatformUtil new", "sGrass new", "sShadow new", "sSyncPoint new"})
        EXPECT_EQ(std::count(mLog.begin(), mLog.end(), made), 0) << made;
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "sPrimitive new"), 1);
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "sGpuParticle new"), 1);
    EXPECT_EQ(game->getPlatformUtil(), util);
    EXPECT_EQ(sGrass::mpInstance, grass);
    EXPECT_EQ(sShadow::mpInstance, shadow);
    EXPECT_EQ(sSyncPoint::mpInstance, points);
    EXPECT_NE(sPrimitive::mpInstance, primitives);
    delete game;
    EXPECT_EQ(sGrass::mpInstance, nullptr);
    EXPECT_EQ(sShadow::mpInstance, nullptr);
    EXPECT_EQ(sSyncPoint::mpInstance, nullptr);
}

// The start-up pass and the scene text run only when the resource root holds
// a start-up scene: the systems start in their start-up order, then the
// scene's values reach the main system's registered members (here the
// installed bit, which no game operation sets).
TEST_F(VyrMainFrame, StartupSceneRunsTheStartupPassAndLoadsItsValues)
{
    const std::string root = testing::TempDir() + "vyr_main_startup";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    gResourceRoot = root.c_str();
    auto* game = new sVyrMain;
    auto isReset = [](const std::string& entry) { return entry.ends_with(" reset"); };
    EXPECT_EQ(std::count_if(mLog.begin(), mLog.end(), isReset), 1) << "only the raid manager's own start";
    EXPECT_FALSE(game->isSystemFlag(0x2));
    game->setSystemFlagWord(0x2);
    {
        KxFile file;
        ASSERT_TRUE(file.tryOpen((root + "/startup.qfw").c_str(), KxFile::MODE_WRITE_NEW));
        KxFileStream stream(&file);
        ASSERT_TRUE(game->saveScene(&stream));
        stream.close();
        file.close();
    }
    delete game;

    mLog.clear();
    game = new sVyrMain;
    std::vector<std::string> resets;
    std::copy_if(mLog.begin(), mLog.end(), std::back_inserter(resets), isReset);
    EXPECT_EQ(resets, (std::vector<std::string>{
                          "sRaidManager reset",
                          "sScenario reset",
                          "sLightLinker reset",
                          "sAdh reset",
                          "sVyrArea reset",
                          "sTransition reset",
                          "sDemo reset",
                          "sVyrCamera reset",
                          "sVyrResultManager reset",
                          "sVyrPad reset",
                          "sVyrMouse reset",
                          "sVyrAchievement reset",
                          "sVyrEffect reset",
                          "sVyrScene reset",
                          "sLoadMan reset",
                          "sVyrSound reset",
                          "sVyrSoundMan reset",
                          "sVyrGUI reset",
                          "sGrass reset",
                          "sOccluderEx reset",
                          "sVyrVibration reset",
                          "sCutscene reset",
                          "sAI reset",
                          "sZone reset",
                          "sVyrUnit reset",
                          "sVyrPhysics reset",
                          "sPlayer reset",
                          "sEnemy reset",
                          "sSetModel reset",
                          "sItem reset",
                          "sShell reset",
                          "sCartridge reset",
                          "sAreaHit reset",
                          "sActionButton reset",
                          "sResidentSystems reset",
                          "sVyrStorage reset",
                          "sSavedata reset",
                          "sSaveManager reset",
                          "sSaveInspector reset",
                          "sManageSearchEnemy reset",
                          "sDetectEnemySound reset",
                          "sEnemySound reset",
                          "sAreaAttr reset",
                          "sBrightZone reset",
                          "sDemoSoundPrepare reset",
                          "sShadow reset",
                          "sVyrTool reset",
                      }));
    EXPECT_TRUE(game->isSystemFlag(0x2)) << "the scene's installed bit";
    delete game;
    gResourceRoot = nullptr;
    std::filesystem::remove_all(root);
}

// The flags reach the records owner's campaign record; without a market
// (offline) the region code is 0 and every frame marks it; the game
// manager's timers run on the frame's seconds.
TEST_F(VyrMainFrame, FlagsRegionAndSecondsOfTheFrame)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    sInfoMan::mpInstance->getGameInfo().mTempData.mBase.mStageNo = 1001;
    game->setScenarioFlag(3);
    EXPECT_TRUE(game->isScenarioFlag(1001003));
    EXPECT_TRUE(game->isScenarioFlagChanged());
    EXPECT_FALSE(game->isSystemFlag(8));
    game->setStopBit(0, cMainFlags::STP_L_EVENT);
    sGameMan::mpInstance->startTimer(0, 0.001f);
    game->move();
    EXPECT_FALSE(game->isScenarioFlagChanged()) << "cleared after the scenario step";
    EXPECT_TRUE(game->isSystemFlag(8));
    EXPECT_EQ(game->getStopFlag(cMainFlags::STP_L_MIX), 0x80000000u);
    EXPECT_GT(game->getDeltaSec(), 0.0f);
    game->move();
    EXPECT_FALSE(sGameMan::mpInstance->getTimer(0).active);
    delete game;
}

// A game-loop pause requested through the main system stops the move lines
// on the next frame and ends on its own once 0.2 seconds have passed.
TEST_F(VyrMainFrame, PauseRunsInTheFrame)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    ASSERT_TRUE(game->requestPause());
    game->move();
    EXPECT_TRUE(game->isPauseGameLoop());
    EXPECT_TRUE(game->getUnitSystem()->getLine(0).getPause());
    EXPECT_FALSE(game->getUnitSystem()->getLine(48).getPause());
    for (int i = 0; i < 200 && game->isPauseGameLoop(); ++i)
        game->move();
    EXPECT_FALSE(game->isPauseGameLoop());
    EXPECT_GE(game->getPausedTime(), 0.2f);
    EXPECT_FALSE(game->getUnitSystem()->getLine(0).getPause());
    delete game;
}

// While the game loop pauses no prompt is taken: the action-button system
// alone is not stepped.
TEST_F(VyrMainFrame, ActionButtonsRestDuringAGameLoopPause)
{
    auto* game = new sVyrMain;
    mLog.clear();
    game->move();
    const std::vector<std::string> running = mLog;
    ASSERT_TRUE(game->requestPause());
    mLog.clear();
    game->move();
    ASSERT_TRUE(game->isPauseGameLoop());
    std::vector<std::string> paused = running;
    std::erase(paused, "sActionButton move");
    EXPECT_NE(paused, running);
    EXPECT_EQ(mLog, paused);
    delete game;
}

// The first area is the installation on a fresh start and the boot area
// once the installed bit is set (here by a system made before the request).
TEST_F(VyrMainFrame, FirstAreaFollowsTheInstalledBit)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    EXPECT_EQ(game->getAreaSystem()->getRequest(), &aInstall::DTI());
    delete game;

    nSystemFactory::setCreateHook(
        [](const nSystemFactory::Request& request, void*) -> KxObject* {
            if (&request.record() == &sVyrGUI::DTI())
                static_cast<sVyrMain*>(sMain::mpInstance)->setSystemBit(30);
            return request.makeDefault();
        },
        nullptr);
    game = new sVyrMain;
    EXPECT_EQ(game->getAreaSystem()->getRequest(), &aShowBoot::DTI());
    delete game;
}

TEST_F(VyrMainFrame, StopwatchRunsSplitsAndResets)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    game->move();
    EXPECT_EQ(game->getTimerSec(), 0.0f) << "stopped";
    const uint32_t frames = game->getStopwatchFrames();
    game->onStartStop();
    game->move();
    game->move();
    const float running = game->getTimerSec();
    EXPECT_GT(running, 0.0f);
    EXPECT_EQ(game->getStopwatchFrames(), frames + 2);
    game->onSplitReset();
    game->move();
    EXPECT_EQ(game->getTimerSec(), running) << "the split taken at the request";
    const float split = running;
    game->move();
    EXPECT_EQ(game->getTimerSec(), split) << "the split stays while shown";
    game->onStartStop();
    game->onSplitReset();
    game->move();
    EXPECT_GT(game->getTimerSec(), split) << "split cleared: the time shows";
    game->onSplitReset();
    game->move();
    EXPECT_EQ(game->getTimerSec(), 0.0f) << "stopped without a split: reset";
    delete game;
}

// The loading screen is made once and marked in both words; off kills it
// and clears the marks. The saving screen sits on line 48 with its kind.
TEST_F(VyrMainFrame, LoadingAndSavingScreensAndTheirBits)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    sUnit* units = game->getUnitSystem();
    const uint32_t before = units->getLine(0).getUnitNum();
    game->showLoadingScreen();
    uGUILoading* loading = game->getLoadingScreen();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->getFix());
    EXPECT_TRUE(loading->mVisible);
    EXPECT_EQ(loading->mOpenMode, 1);
    EXPECT_TRUE(game->isSystemFlag(0x20));
    EXPECT_TRUE(game->isStatusFlag(0x1));
    game->setLoadingScreen(true, 1.0f);
    EXPECT_EQ(game->getLoadingScreen(), loading) << "shown once";
    game->setLoadingScreenOption(4);
    EXPECT_EQ(loading->mOption, 4);
    game->move();
    EXPECT_EQ(units->getLine(0).getUnitNum(), before + 1);
    game->setLoadingScreen(false, 0.0f);
    EXPECT_EQ(game->getLoadingScreen(), nullptr);
    EXPECT_FALSE(game->isSystemFlag(0x20));
    EXPECT_FALSE(game->isStatusFlag(0x1));
    game->move();
    game->move();
    EXPECT_EQ(units->getLine(0).getUnitNum(), before);

    game->setSavingScreen(true, 0.0f, true, 7);
    uGUISaving* saving = game->getSavingScreen();
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->mKind, 1);
    EXPECT_EQ(saving->mOption, 7);
    EXPECT_EQ(saving->mOpenMode, 1);
    game->setSavingScreen(true, 0.0f, false, 0);
    EXPECT_EQ(game->getSavingScreen(), saving);
    game->move();
    EXPECT_EQ(units->getLine(48).getUnitNum(), 1u);
    game->setSavingScreen(false, 0.0f, false, 0);
    EXPECT_EQ(game->getSavingScreen(), nullptr);
    game->move();
    game->move();
    EXPECT_EQ(units->getLine(48).getUnitNum(), 0u);
    delete game;
}

// The overlay's callback only stores; the frame after it closed shuts an
// open modal screen.
TEST_F(VyrMainFrame, OverlayClosingClosesTheModalScreenOnTheNextFrame)
{
    gLog = nullptr;
    platform::online::FakeClient client("english");
    platform::online::setClient(0, &client);
    auto* game = new sVyrMain;
    sVyrGUI::mpInstance->mModalOpen = true;
    client.post(platform::online::kCallbackGameOverlayActivated, platform::online::GameOverlayActivated{1});
    client.runCallbacks();
    EXPECT_TRUE(game->isOverlayActive());
    game->move();
    EXPECT_TRUE(sVyrGUI::mpInstance->isModalScreenOpen()) << "opening the overlay closes nothing";
    client.post(platform::online::kCallbackGameOverlayActivated, platform::online::GameOverlayActivated{0});
    client.runCallbacks();
    EXPECT_FALSE(game->isOverlayActive());
    EXPECT_TRUE(sVyrGUI::mpInstance->isModalScreenOpen()) << "the callback only stores";
    game->move();
    EXPECT_FALSE(sVyrGUI::mpInstance->isModalScreenOpen());
    delete game;
    platform::online::setClient(0, nullptr);
}

// The allocators other threads share are marked at construction; the
// platform's shutdown callback only stores, and the next frame marks them
// again.
TEST_F(VyrMainFrame, SharedAllocatorsAreMarkedAtStartAndAfterThePlatformShutdown)
{
    gLog = nullptr;
    platform::online::FakeClient client("english");
    platform::online::setClient(0, &client);
    KxAllocator* temporary = KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
    const uint16_t before = temporary->getAttr();
    temporary->setAttr(before & ~KxAllocator::ATTR_LOCK);
    auto* game = new sVyrMain;
    EXPECT_TRUE(temporary->getAttr() & KxAllocator::ATTR_LOCK);
    temporary->setAttr(before & ~KxAllocator::ATTR_LOCK);
    client.post(platform::online::kCallbackSteamShutdown, platform::online::SteamShutdown{});
    client.runCallbacks();
    EXPECT_FALSE(temporary->getAttr() & KxAllocator::ATTR_LOCK) << "the callback only stores";
    game->move();
    EXPECT_TRUE(temporary->getAttr() & KxAllocator::ATTR_LOCK);
    delete game;
    temporary->setAttr(before);
    platform::online::setClient(0, nullptr);
}

// Without an application window the game counts as shown in front: active
// from the first frame, which alone is the one it became active in.
TEST_F(VyrMainFrame, WindowBecomesActiveOnTheFirstFrameWithoutAnApplication)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    EXPECT_FALSE(game->isWindowActive());
    game->move();
    EXPECT_TRUE(game->isWindowActive());
    EXPECT_TRUE(game->hasWindowBecomeActive());
    game->move();
    EXPECT_TRUE(game->isWindowActive());
    EXPECT_FALSE(game->hasWindowBecomeActive());
    delete game;
}

TEST_F(VyrMainFrame, GraphicsDefaults)
{
    gLog = nullptr;
    auto* game = new sVyrMain;
    sVyrRender* render = game->getRenderSystem();
    render->setFrameRateMode(0);
    render->setShadowSize(0);
    render->setPresentInterval(0);
    game->applyGraphicsDefaults();
    EXPECT_EQ(render->getFrameRateMode(), 2);
    EXPECT_EQ(game->getMaxFps(), 120.0f);
    EXPECT_EQ(render->getShadowSize(), 2);
    EXPECT_EQ(render->getHDREmphasis(), 100);
    EXPECT_TRUE(render->getMotionBlur());
    EXPECT_EQ(render->getPresentInterval(), 1u) << "vertical sync";
    EXPECT_TRUE(render->isFullScreen());
    EXPECT_EQ(sMouse::mpInstance->mClipRequest, 1);
    delete game;
}

TEST(VyrMainFilmReader, MissingReaderTextByCountry)
{
    const char* address = "https://example.invalid/films";
    EXPECT_EQ(sVyrMain::filmReaderMissingText(true, "JP", address), "");
    EXPECT_EQ(sVyrMain::filmReaderMissingText(false, "JP", address),
              std::string("最新のWindows Media Playerを見つけることができませんでした。\n") + address);
    for (const char* country : {"US", "DE", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(sVyrMain::filmReaderMissingText(false, country, address),
                  std::string("The latest version of Windows Media Player could not be found.\nPlease download it "
                              "from ") +
                      address);
}

TEST(VyrMainFrameDeath, ASystemNotCreatedIsAFatalErrorNamingItsClass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            nSystemFactory::setCreateHook(
                [](const nSystemFactory::Request& request, void*) -> KxObject* {
                    return &request.record() == &sGameMan::DTI() ? nullptr : request.makeDefault();
                },
                nullptr);
            new sVyrMain;
        },
        testing::ExitedWithCode(1), "The system sGameMan could not be created.");
}

} // namespace
