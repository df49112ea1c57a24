#pragma once
#include <cstdint>

#include "engine/framework/area.h"

// The game area: the area a game runs under, from the first stage to the
// return to the title. So far a least form: the bytes the main system's
// pause reads (no pause allowed, an event running, a menu open) and the
// steps a pause's end and a lost session ask of it, its readiness and the
// checkpoint's restart point.
class aGame : public cArea {
    KX_DTI_DECLARE(aGame)

public:
    // A pause screen closed asking to play on.
    virtual void resume();
    // The session ended under a game stage.
    virtual void onSessionLost();
    virtual void requestNetStage(int32_t kind, int32_t value);
    virtual void returnToTitle(int32_t reason, int32_t value);
    // Stores the live states as the restart point (mode 0 after a
    // checkpoint).
    virtual void recordCheckpoint(int32_t mode);
    bool isReady() const { return mbReady; }
    void setReady(bool on) { mbReady = on; }
    uint32_t getCheckpointCount() const { return mCheckpointCount; }

    // Whether the game is in its play state.
    bool isPlaying() const { return mbPlaying; }
    void setPlaying(bool on) { mbPlaying = on; }

    bool mNoPause = false;
    bool mEvent = false;
    bool mMenu = false;
    // Holds generated enemies' slots while set.
    bool mHold = false;

private:
    bool mbReady = false;
    bool mbPlaying = false;
    uint32_t mCheckpointCount = 0;
};
