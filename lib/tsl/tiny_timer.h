#pragma once
#include <cstdint>
#include <cstdio>

#include "engine/framework/main_system.h"
#include "engine/framework/unit.h"

namespace tsl {

// A count-down timer. Every update answers true when the timer is not
// running or has expired and false while it keeps counting; updateRaw
// counts frames, update and updateUnit seconds.
class tiny_timer {
public:
    enum Flag : uint32_t { RUNNING = 1, EXPIRED = 2, PAUSED = 4 };

    // Starts counting down from time.
    void start(float time)
    {
        time_ = time;
        flags_ = RUNNING;
    }
    void pause(bool on) { flags_ = on ? (flags_ | PAUSED) : (flags_ & ~uint32_t(PAUSED)); }

    bool updateRaw() { return count(frameDelta()); }
    bool update() { return count(secondsOf(frameDelta())); }
    // The unit's own delta when a unit is given.
    bool updateUnit(const cUnit* unit) { return count(secondsOf(unit ? unit->mDeltaTime : frameDelta())); }

    // One step of the count; a negative step is reported and counted all
    // the same.
    bool count(float step)
    {
        if (step < 0.0f)
            std::fprintf(stderr, "%s(%d): %s\n", "lib\\tsl/tiny_timer", 204, "update time is illegal");
        if (!(flags_ & RUNNING) || (flags_ & EXPIRED))
            return true;
        if (flags_ & PAUSED)
            return false;
        time_ -= step;
        if (time_ > 0.0f)
            return false;
        time_ = 0.0f;
        flags_ |= EXPIRED;
        return true;
    }

    float time() const { return time_; }
    bool isRunning() const { return (flags_ & RUNNING) != 0; }
    bool isExpired() const { return (flags_ & EXPIRED) != 0; }
    bool isPaused() const { return (flags_ & PAUSED) != 0; }

private:
    static float frameDelta() { return sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 0.0f; }
    static float secondsOf(float frames)
    {
        const float fps = sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
        return 1.0f / fps * frames;
    }

    float time_ = 0.0f;
    uint32_t flags_ = 0;
};

} // namespace tsl
