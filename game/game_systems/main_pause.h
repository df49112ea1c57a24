#pragma once
#include <cstdint>

// The main system's pause: the game-loop pause a player asks for (with
// its 0.2-second delay before another request and 0.2 seconds of pause
// before it can end), the system pause bits, and what starting and ending
// a pause does to sound, vibration, the move lines and the GUI's result.
// The frame step calls applyPauseChange, checkResume and runPauseDelay in
// that order; the other systems are reached through their instances, and a
// missing one gives the offline answer.
class cMainPause {
public:
    // Seconds between a pause's end and the next request, and of pause
    // before a game-loop pause may end.
    static constexpr float kPauseDelay = 0.2f;
    static constexpr float kMinPausedTime = 0.2f;
    // Move lines that keep running through a game-loop pause.
    static constexpr uint32_t kRunningLines[] = {45, 46, 48};
    // The session sub-manager keeps links this long through a system
    // pause, and after it.
    static constexpr uint32_t kPauseLinkTimeOutMs = 20000;

    virtual ~cMainPause() = default;

    // Refused while the delay runs, the game area forbids pauses, the
    // session sub-manager is busy or a request is pending.
    bool requestPause();
    // The same tests without the pending request and without asking.
    bool canRequestPause() const;
    // Drops the request and restarts the delay; true.
    bool cancelPauseRequest();
    bool isPauseRequested() const { return mPauseRequest; }
    bool isPauseGameLoop() const { return mPauseGameLoop; }
    bool isSystemPaused() const { return mSystemPauseFlag != 0; }
    // False while paused or asked to, unless two controllers play here.
    bool isLoopRunning() const;
    // Bits 0 and 1 only.
    void setSystemPause(uint32_t bit, bool on);
    void setSystemPause0(bool on) { setSystemPause(0, on); }

    // Frame step 2: starts or ends a pause when the request or the system
    // bits changed.
    void applyPauseChange();
    // Frame step 3: while paused, ends the request once the pause has
    // lasted long enough and nothing holds it.
    void checkResume(float deltaSec);
    // Frame step 4.
    void runPauseDelay(float deltaSec);

    // The session ended: back to a safe place, offline when this machine
    // led a session of two.
    virtual void onSessionLost();

    float getPausedTime() const { return mPausedTime; }
    float getPauseDelay() const { return mPauseDelay; }
    uint32_t getSystemPauseFlag() const { return mSystemPauseFlag; }
    uint32_t getSystemPauseFlagWork() const { return mSystemPauseFlagWork; }
    bool wasPauseShown() const { return mPauseShownOnce; }

protected:
    bool mPauseGameLoop = false;
    bool mPauseRequest = false;
    float mPausedTime = 0.0f;
    float mPauseDelay = 0.0f;
    uint32_t mSystemPauseFlag = 0;
    uint32_t mSystemPauseFlagWork = 0;
    bool mPauseShownOnce = false;

private:
    void startPause();
    void endPause();
    void actOnGuiResult();
    // The pad the resume check reads: trigger bits, or 0 without one.
    static uint32_t pauseScreenPadTrigger();
};
