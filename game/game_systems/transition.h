#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/math/vector.h"

class uGUIFade;

// The screen transition system: whole-screen fades from and to black that
// areas, menus, cut scenes and demos wait on around scene changes. Callers
// are ranked by a priority: a fade-out keeps its priority in force until a
// fade-in of at least that priority shows the picture again. Main thread;
// the lock guards the fade unit and the priority.
class sTransition : public cSystem {
    KX_DTI_DECLARE(sTransition)

public:
    // Opaque black.
    static constexpr KxVector4 kFadeColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Unit move line of the fade unit.
    static constexpr uint32_t kFadeLine = 45;
    // Views 0 and 1, for a view mask of -1.
    static constexpr uint32_t kDefaultViews = 3;

    sTransition();
    ~sTransition() override;

    // Shows the picture over frames (0: at once, dropping the fade unit);
    // ignored below the priority in force, which it leaves at 0.
    void fadeIn(uint32_t frames, int32_t viewMask, int32_t priority);
    // Hides the picture over frames (0: black at once); ignored below the
    // priority in force, which it otherwise takes. Always restarts the
    // frame timing.
    void fadeOut(uint32_t frames, int32_t viewMask, int32_t priority);
    void fadeInSec(float seconds, int32_t viewMask, int32_t priority);
    void fadeOutSec(float seconds, int32_t viewMask, int32_t priority);
    // Other callers' names of fadeOut and fadeIn.
    void fadeToColor(uint32_t frames, int32_t viewMask, int32_t priority) { fadeOut(frames, viewMask, priority); }
    void fadeFromColor(uint32_t frames, int32_t viewMask, int32_t priority) { fadeIn(frames, viewMask, priority); }

    // The start-up step: kills the fade unit; priority 0.
    void reset() override;
    // Forgets a fade unit that is no longer alive.
    void move() override;

    bool isFading();
    // During and after a fade-out, until a fade-in or a reset.
    bool isFadedOut();
    int32_t getPriority() const { return mPriority; }
    uGUIFade* getFadeUnit() const { return mpFade; }

    static sTransition* mpInstance;

private:
    // Creates the fade unit when there is none and sets its views; false
    // when it cannot be made.
    bool prepareFade(int32_t viewMask, int32_t priority);
    void killFade();
    static float getFrameRate();

    uGUIFade* mpFade = nullptr;
    int32_t mPriority = 0;
};
