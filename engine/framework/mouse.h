#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/core/base/rect.h"
#include "engine/framework/system.h"

// The mouse system: once a frame, the cursor in the renderer's screen
// space, the device's motion scaled by "MouseBaseSpeed" and eight buttons
// with edges and auto-repeat. While the program is active and a clip is
// asked for, the cursor is confined to the client area or the picture.
// The application marks it when the window loses the focus. One instance,
// reached through mpInstance; built and stepped on the main thread.
class sMouse : public cSystem {
    KX_DTI_DECLARE(sMouse)

public:
    static constexpr uint32_t kButtonNum = 8;
    // Clip modes.
    enum ClipMode : uint32_t { CLIP_CLIENT = 0, CLIP_PICTURE = 1 };

    sMouse();
    ~sMouse() override;
    void registerProperties(KxPropertyList* list) override;
    void move() override;

    // Position, motion and buttons of this frame.
    void readDevice();
    // The user-interface thread, at focus loss: the next read reports no
    // motion.
    void skipMotion() { mbSkipMotion.store(true, std::memory_order_release); }
    // Any thread: skipMotion on the instance, when one exists; safe while
    // the main thread builds or deletes it.
    static void skipMotionOfInstance();
    // What the renderer presents: the picture's rectangle in the client
    // area, the screen size the game draws in and whether it runs full
    // screen. Until the renderer gives it, the cursor stays in client space.
    void setPresentation(const KxRect& present, int32_t screenWidth, int32_t screenHeight, bool fullScreen);

    // Milliseconds: the main system's timer.
    virtual uint64_t getTime();

    static sMouse* mpInstance;
    // Guards mpInstance against the user-interface thread's calls.
    static std::mutex msInstanceLock;

    int32_t mX = 0;
    int32_t mY = 0;
    uint8_t mOutside = 1;
    uint8_t mClipRequest = 0;
    int32_t mDx = 0;
    int32_t mDy = 0;
    int32_t mWheel = 0;
    uint32_t mOn = 0;
    uint32_t mOld = 0;
    uint32_t mTrg = 0;
    uint32_t mRel = 0;
    uint32_t mChg = 0;
    uint32_t mRep = 0;
    bool mActive = true;
    uint32_t mRepeatStartTime = 500;
    uint32_t mRepeatTime = 100;
    float mMouseBaseSpeed = 2.0f;
    uint32_t mClipMode = CLIP_CLIENT;

private:
    void updateClip(bool active);

    uint64_t mStamps[kButtonNum] = {};
    uint8_t mLastOutside = 1;
    // Set by the user-interface thread.
    std::atomic<bool> mbSkipMotion{false};
    KxRect mPresentRect;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    bool mbFullScreen = false;
};
