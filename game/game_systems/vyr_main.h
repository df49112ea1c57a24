#pragma once
#include "engine/framework/main_system.h"
#include "game/game_systems/main_flags.h"
#include "game/game_systems/main_pause.h"
#include "game/game_systems/market_region.h"

class sArea;
class sBenchmark;
class sCamera;
class sCapture;
class sEffect;
class sKeyboard;
class sMouse;
class sPad;
class sPlatformUtil;
class sPrimitive;
class sRender;
class sScene;
class sUnit;
class sVibration;
class sVyrCollision;

// The game's main system: the object the application's main thread builds
// from its type record, which owns and steps every game system. So far it
// holds the platform services, input, vibration, unit, area, camera,
// collision, scene, primitive, render, effect, benchmark and screen capture
// systems, capped at the nominal 60 frames a second until the game's
// frame-rate setting exists. It keeps the main flag words, the operations
// on the numbered flags of the campaign record, the pause and the market
// region.
class sVyrMain : public sMain, public cMainFlags, public cMainPause {
    KX_DTI_DECLARE(sVyrMain)

public:
    // The game's move lines and unit groups.
    static constexpr uint32_t kUnitLineCount = 49;
    static constexpr uint32_t kUnitGroupCount = 64;
    // The render size of the headless device.
    static constexpr uint32_t kRenderWidth = 1280;
    static constexpr uint32_t kRenderHeight = 720;

    sVyrMain();
    ~sVyrMain() override;

    // The frame timer, the pause switch, resume check and delay, the
    // region bit, the frame's seconds, the platform services' step, the Alt+Enter
    // window-mode switch, the render system's display check and frame
    // begin, the keyboard, vibration and pad steps, the collision pre-step,
    // the area step, the unit system's move pass, the collision step, the
    // second and third passes, the effect step, the camera update, the collision post-step,
    // the benchmark step, the scene step, the mouse step, the render
    // system's recording and frame end, then the capture step.
    void move() override;

    sUnit* getUnitSystem() const { return mpUnit; }
    sArea* getAreaSystem() const { return mpArea; }
    sCamera* getCameraSystem() const { return mpCamera; }
    sVyrCollision* getCollisionSystem() const { return mpCollision; }
    sRender* getRenderSystem() const { return mpRender; }
    sPlatformUtil* getPlatformUtil() const { return mpPlatformUtil; }
    sBenchmark* getBenchmark() const { return mpBenchmark; }
    sCapture* getCapture() const { return mpCapture; }
    sEffect* getEffectSystem() const { return mpEffect; }
    const cMarketRegion& getMarketRegion() const { return mMarketRegion; }
    // This frame's delta time in seconds (never below a hundredth of a
    // nominal frame).
    float getDeltaSec() const { return mDeltaSec; }

private:
    cMarketRegion mMarketRegion;
    float mDeltaSec = 0.0f;
    sPlatformUtil* mpPlatformUtil = nullptr;
    sKeyboard* mpKeyboard = nullptr;
    sVibration* mpVibration = nullptr;
    sPad* mpPad = nullptr;
    sMouse* mpMouse = nullptr;
    sUnit* mpUnit = nullptr;
    sArea* mpArea = nullptr;
    sCamera* mpCamera = nullptr;
    sScene* mpScene = nullptr;
    sPrimitive* mpPrimitive = nullptr;
    sRender* mpRender = nullptr;
    sVyrCollision* mpCollision = nullptr;
    sCapture* mpCapture = nullptr;
    sBenchmark* mpBenchmark = nullptr;
    sEffect* mpEffect = nullptr;
};
