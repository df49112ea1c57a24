#pragma once
#include <atomic>
#include <initializer_list>
#include <string>

#include "engine/framework/main_system.h"
#include "game/game_systems/main_flags.h"
#include "game/game_systems/main_pause.h"
#include "game/game_systems/market_region.h"
#include "platform/online/online.h"

class cAIService;
class cStartInfo;
class sActionButton;
class sAdh;
class sAI;
class sAIZone;
class sArchiveMan;
class sAreaAttr;
class sBGLoad;
class sBrightZone;
class sCharaAppear;
class sCutscene;
class sDemoSoundPrepare;
class sDetectEnemySound;
class sEnemySound;
class sGrass;
class sInventory;
class sItemBox;
class sLoadMan;
class sManageSearchEnemy;
class sOccluderEx;
class sPathManager;
class sRaidTableManager;
class sRankPoint;
class sSavedata;
class sScrHide;
class sShadow;
class sSkyManager;
class sSmHide;
class sSyncPoint;
class sTableManager;
class sTreePathManager;
class sVyrAchievement;
class sVyrInstancing;
class sVyrPhysics;
class sVyrSoundMan;
class sVyrTool;
class sZone;
class sArea;
class sAreaHit;
class sCommonMenuIconMan;
class sFSMManager;
class sGuideManager;
class sLightLinker;
class sVyrResultManager;
class sCartridge;
class sDemo;
class sEnemy;
class sGameDataTableManager;
class sGameMan;
class sItem;
class sSaveInspector;
class sScenario;
class sSetModel;
class sShell;
class sTransition;
class sVyrStorage;
class uGUILoading;
class uGUISaving;
class sInfoMan;
class sNetworkManage;
class sPlayer;
class sRaidManager;
class sTimeManager;
class sResidentSystems;
class sSaveManager;
class sVyrGUI;
class sVyrSound;
class sBenchmark;
class sCamera;
class sCapture;
class sEffect;
class sGpuParticle;
class sKeyboard;
class sMouse;
class sPad;
class sPlatformUtil;
class sPrimitive;
class sRender;
class sResource;
class sVyrRender;
class sScene;
class sUnit;
class sVibration;
class sVyrCollision;
class sVyrEffect;

// The game's main system: the object the application's main thread builds
// from its type record, which creates every game system in one fixed order
// (each through the system factory), steps them in another and deletes them
// in a third. It keeps the main flag words, the operations on the numbered
// flags of the campaign record, the pause and the market region.
class sVyrMain : public sMain, public cMainFlags, public cMainPause {
    KX_DTI_DECLARE(sVyrMain)

public:
    sVyrMain();
    ~sVyrMain() override;

    // One frame: the frame timer, the pause switch, resume check and
    // delay, the region bit and the frame's seconds, then every system in
    // the frame's fixed order of call groups (pre-steps, render frame
    // begin, the input, save, network, area and player steps, the stop
    // mix, the mouse, the GUI, unit move and collision steps, the unit
    // passes, the collision post-step, the effect, camera and sound
    // steps, the scene, game manager, records and resident steps, the
    // render recording and frame end, the capture step).
    void move() override;
    // The systems' members, the frame's seconds, the stopwatch and its two
    // events, the pause words and the flag words.
    void registerProperties(KxPropertyList* list) override;
    // The start-up pass: slot 5 of the systems in their start-up order.
    void startup();
    void reset() override { startup(); }
    // The engine's release (job and delay-job threads), then what the
    // light linker, occluders, bullet marks, effects and stream player hold
    // for the frame's drawing.
    void release() override;

    // Loads the graphics, game and display settings and applies them: the
    // frame rate, texture detail, shadow and HDR emphasis (an item not
    // registered changes nothing), then the mouse clip.
    void applyConfig();
    // The highest frame rate again from "FrameRate".
    void reapplyFrameRate();
    // The graphics settings' defaults: 120 frames a second, texture detail
    // 0, motion blur, shadow 2, HDR emphasis 100, vertical sync, full
    // screen on the display mode there was, and the mouse clipped.
    void applyGraphicsDefaults();

    sUnit* getUnitSystem() const { return mpUnit; }
    sArea* getAreaSystem() const { return mpArea; }
    sCamera* getCameraSystem() const { return mpCamera; }
    sVyrCollision* getCollisionSystem() const { return mpCollision; }
    sVyrRender* getRenderSystem() const { return mpRender; }
    sResource* getResourceSystem() const { return mpResource; }
    sPlatformUtil* getPlatformUtil() const { return mpPlatformUtil; }
    sBenchmark* getBenchmark() const { return mpBenchmark; }
    sCapture* getCapture() const { return mpCapture; }
    sEffect* getEffectSystem() const;
    sGpuParticle* getGpuParticleSystem() const { return mpGpuParticle; }
    const cMarketRegion& getMarketRegion() const { return mMarketRegion; }
    // The stopwatch: start or stop; with it stopped, clear a shown split
    // or else the time; with it running, show or hide a split.
    void onStartStop();
    void onSplitReset();
    // The seconds shown: the split while one is shown, else the time.
    float getTimerSec() const { return mTimerSec; }
    uint32_t getStopwatchFrames() const { return mStopwatchFrames; }

    // The loading screen: on shows it once (system bit value 0x20 and
    // status bit value 1 mark it), off takes it away. The seconds are not
    // used.
    void setLoadingScreen(bool on, float seconds);
    void showLoadingScreen() { setLoadingScreen(true, 3.0f); }
    void setLoadingScreenOption(uint8_t value);
    // The saving screen on move line 48; kind true marks the second kind.
    void setSavingScreen(bool on, float seconds, bool kind, uint8_t option);
    uGUILoading* getLoadingScreen() const { return mpLoadingScreen; }
    uGUISaving* getSavingScreen() const { return mpSavingScreen; }

    // The platform overlay opened or closed (user-interface thread): only
    // stored; the next frame closes an open modal screen when it closed.
    void onOverlayActivated(const platform::online::GameOverlayActivated& record);
    bool isOverlayActive() const { return mOverlayActive.load(std::memory_order_acquire); }
    // The platform client shuts down (user-interface thread): only stored;
    // the next frame marks the shared allocators again.
    void onSteamShutdown();

    // The main window is not minimised and has the focus; became active in
    // this frame.
    bool isWindowActive() const { return mWindowActive; }
    bool hasWindowBecomeActive() const { return mWindowBecameActive; }

    // The text shown when no film reader is there (empty when one is),
    // for a player whose IP country is country; address is where the
    // runtime can be had.
    static std::string filmReaderMissingText(bool readerPresent, const char* country, const char* address);

    // This frame's delta time in seconds (never below a hundredth of a
    // nominal frame).
    float getDeltaSec() const { return mDeltaSec; }

private:
    // The game's own systems in their order of construction.
    void createGameSystems();
    // The slot (start-up or step) of each system made, in the order given.
    static void runSlot(void (cSystem::*slot)(), std::initializer_list<cSystem*> systems);
    // The AI system's path-finding, beacon and scan services.
    void createAIServices();
    void addAIService(cAIService* service, const char* name);
    // The shared sync points with a pool of bytes: the one made before, or
    // a new one; null when its pool cannot be had.
    sSyncPoint* createSyncPoint(uint32_t bytes);

    // The start-up scene of the resource root, when there is one: the
    // start-up pass, then the scene text onto the systems.
    void runStartupScene();
    // The first area: the boot area once installed (system bit value 2),
    // else the installation.
    void requestFirstArea();
    // Without a film reader the player is told so and the game ends.
    void checkFilmReader();
    void updateWindowState();

    cMarketRegion mMarketRegion;
    float mDeltaSec = 0.0f;
    bool mStopwatchRunning = false;
    float mStopwatchTime = 0.0f;
    bool mSplitShown = false;
    float mSplitTime = 0.0f;
    float mTimerSec = 0.0f;
    uint32_t mStopwatchFrames = 0;
    platform::online::CallbackHandle mOverlayCallback = 0;
    std::atomic<bool> mOverlayActive{false};
    std::atomic<bool> mOverlayClosed{false};
    platform::online::CallbackHandle mShutdownCallback = 0;
    std::atomic<bool> mShutdownRequested{false};
    bool mWindowActive = false;
    bool mWindowBecameActive = false;
    uGUILoading* mpLoadingScreen = nullptr;
    uGUISaving* mpSavingScreen = nullptr;
    // The systems, in their order of construction.
    sResource* mpResource = nullptr;
    sPlatformUtil* mpPlatformUtil = nullptr;
    sUnit* mpUnit = nullptr;
    sVyrRender* mpRender = nullptr;
    sCamera* mpCamera = nullptr;
    sVyrResultManager* mpResultMan = nullptr;
    sVyrTool* mpTool = nullptr;
    sPad* mpPad = nullptr;
    sMouse* mpMouse = nullptr;
    sKeyboard* mpKeyboard = nullptr;
    sScene* mpScene = nullptr;
    sVyrGUI* mpGUI = nullptr;
    sCommonMenuIconMan* mpCommonMenuIconMan = nullptr;
    sPlayer* mpPlayer = nullptr;
    sEnemy* mpEnemy = nullptr;
    sSetModel* mpSetModel = nullptr;
    sItem* mpItem = nullptr;
    sShell* mpShell = nullptr;
    sCartridge* mpCartridge = nullptr;
    sScenario* mpScenario = nullptr;
    sAdh* mpAdh = nullptr;
    sTransition* mpTransition = nullptr;
    sDemo* mpDemo = nullptr;
    sAIZone* mpAIZone = nullptr;
    sVyrEffect* mpEffect = nullptr;
    sVyrCollision* mpCollision = nullptr;
    sCapture* mpCapture = nullptr;
    sArea* mpArea = nullptr;
    sFSMManager* mpFSM = nullptr;
    sAreaHit* mpAreaHit = nullptr;
    sActionButton* mpActionButton = nullptr;
    sGpuParticle* mpGpuParticle = nullptr;
    sVyrSound* mpVyrSound = nullptr;
    sVyrSoundMan* mpVyrSoundMan = nullptr;
    sVibration* mpVibration = nullptr;
    sCutscene* mpCutscene = nullptr;
    sArchiveMan* mpArchiveMan = nullptr;
    sBenchmark* mpBenchmark = nullptr;
    sGuideManager* mpGuideManager = nullptr;
    sNetworkManage* mpNetworkManage = nullptr;
    sSavedata* mpSavedata = nullptr;
    sResidentSystems* GameSystems = nullptr;
    sVyrStorage* mpStorage = nullptr;
    sSaveManager* mpSaveManager = nullptr;
    sSaveInspector* mpSaveInspector = nullptr;
    sVyrAchievement* mVyrAchievement = nullptr;
    sGameMan* mpGameMan = nullptr;
    sInfoMan* mpInfoMan = nullptr;
    sLoadMan* mpLoadMan = nullptr;
    sVyrPhysics* mpPhysics = nullptr;
    sAI* mpAI = nullptr;
    sBGLoad* mpVyrBGLoad = nullptr;
    sVyrInstancing* mpVyrInstancing = nullptr;
    sManageSearchEnemy* mpManageSearchEnemy = nullptr;
    sDetectEnemySound* mpDetectEnemySound = nullptr;
    sEnemySound* mpEnemySound = nullptr;
    sTimeManager* mpTimeMngr = nullptr;
    sSkyManager* mpSkyMngr = nullptr;
    sPathManager* mpPathMngr = nullptr;
    sTreePathManager* mpTreePathMngr = nullptr;
    sScrHide* mpScrHide = nullptr;
    sSmHide* mpSmHide = nullptr;
    sCharaAppear* mpCharaAppear = nullptr;
    sDemoSoundPrepare* mpDemoSoundPrepare = nullptr;
    sRankPoint* mpRankPoint = nullptr;
    sGameDataTableManager* mpGameDataTableManager = nullptr;
    sRaidManager* mpRaidManager = nullptr;
    sRaidTableManager* mpRaidTableManager = nullptr;
    sTableManager* mpTableManager = nullptr;
    sInventory* mpInventory = nullptr;
    sItemBox* mpItemBox = nullptr;
    sZone* mpZone = nullptr;
    sAreaAttr* mpAreaAttr = nullptr;
    sBrightZone* mpBrightZone = nullptr;
    sGrass* mpGrass = nullptr;
    sPrimitive* mpPrimitive = nullptr;
    sOccluderEx* mpOccluderEx = nullptr;
    sSyncPoint* mpSyncPoint = nullptr;
    sShadow* mpShadow = nullptr;
    sLightLinker* mpLightLinker = nullptr;
    cStartInfo* mpStartInfo = nullptr;
};
