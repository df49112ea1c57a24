#pragma once
#include "engine/framework/main_system.h"

class sArea;
class sVyrCollision;
class sKeyboard;
class sRender;
class sScene;
class sUnit;

// The game's main system: the object the application's main thread builds
// from its type record, which owns and steps every game system. So far it
// holds the input, vibration, unit and area systems, so a frame is the
// engine main system's frame timer, the keyboard, vibration and pad steps,
// the area step, the units' three passes and the mouse step, capped at the
// nominal 60 frames a second until the game's frame-rate setting exists.
class sVyrMain : public sMain {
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

    // The frame timer, the collision pre-step, the area step, the unit
    // system's move pass, the collision step, the second and third passes,
    // the collision post-step, then the render system's recording and
    // frame end (its frame begin comes after the frame timer).
    void move() override;

    sUnit* getUnitSystem() const { return mpUnit; }
    sArea* getAreaSystem() const { return mpArea; }
    sVyrCollision* getCollisionSystem() const { return mpCollision; }
    sRender* getRenderSystem() const { return mpRender; }

private:
    sKeyboard* mpKeyboard = nullptr;
    sVibration* mpVibration = nullptr;
    sPad* mpPad = nullptr;
    sMouse* mpMouse = nullptr;
    sUnit* mpUnit = nullptr;
    sArea* mpArea = nullptr;
    sKeyboard* mpKeyboard = nullptr;
    sScene* mpScene = nullptr;
    sRender* mpRender = nullptr;
    sVyrCollision* mpCollision = nullptr;
};
