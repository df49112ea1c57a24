#include "engine/framework/mouse.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/input_edges.h"
#include "engine/framework/main_system.h"
#include "platform/input/input_devices.h"

KX_DTI_DEFINE(sMouse, cSystem, 0, 0)

sMouse* sMouse::mpInstance = nullptr;
std::mutex sMouse::msInstanceLock;

sMouse::sMouse()
{
    {
        std::lock_guard<std::mutex> guard(msInstanceLock);
        mpInstance = this;
    }
    if (sApp::mpInstance) {
        sApp::mpInstance->addRealItem(sApp::GROUP_GAME,
                                      KxProperty::member<KxProperty::TYPE_F32>(this, "MouseBaseSpeed", mMouseBaseSpeed),
                                      0.1f, 8.0f, nullptr);
    }
}

sMouse::~sMouse()
{
    if (platform::InputDevices* devices = platform::getInputDevices())
        devices->clipCursor(nullptr);
    std::lock_guard<std::mutex> guard(msInstanceLock);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sMouse::skipMotionOfInstance()
{
    std::lock_guard<std::mutex> guard(msInstanceLock);
    if (mpInstance)
        mpInstance->skipMotion();
}

void sMouse::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mRepeatStartTime", mRepeatStartTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRepeatTime", mRepeatTime));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mActive", mActive));
}

uint64_t sMouse::getTime()
{
    return sMain::mpInstance ? sMain::mpInstance->getTimer() : 0;
}

void sMouse::setPresentation(const KxRect& present, int32_t screenWidth, int32_t screenHeight, bool fullScreen)
{
    mPresentRect = present;
    mScreenWidth = screenWidth;
    mScreenHeight = screenHeight;
    mbFullScreen = fullScreen;
}

void sMouse::move()
{
    mOld = mOn;
    mOn = 0;
    mDx = mDy = mWheel = 0;

    platform::InputDevices* devices = platform::getInputDevices();
    platform::InputRect client;
    int32_t x = 0;
    int32_t y = 0;
    if (devices && devices->getClientRect(client) && devices->getCursorPos(x, y)) {
        // The right and bottom edges count as inside.
        if (x < client.left || x > client.right || y < client.top || y > client.bottom)
            mOutside = 1;
    }
    if (mOutside != mLastOutside) {
        mLastOutside = mOutside;
        if (sApp::mpInstance)
            sApp::mpInstance->setCursorVisible(mOutside != 0);
    }

    const bool appActive = !sApp::mpInstance || sApp::mpInstance->isActive();
    updateClip(sApp::mpInstance && appActive);
    if (appActive && mActive)
        readDevice();

    nInputEdges::update(&mOn, &mOld, &mTrg, &mRel, &mChg, &mRep, 1);
    nInputEdges::repeat(&mOn, &mRep, mStamps, kButtonNum, getTime(), mRepeatStartTime, mRepeatTime);
}

void sMouse::updateClip(bool active)
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (!devices)
        return;
    platform::InputRect client;
    if (!active || !mActive || !mClipRequest || !devices->getClientRect(client)) {
        devices->clipCursor(nullptr);
        return;
    }
    platform::InputRect area = client;
    if (mClipMode == CLIP_PICTURE) {
        const int32_t width = client.right - client.left;
        const int32_t height = client.bottom - client.top;
        const int32_t presentWidth = mPresentRect.right - mPresentRect.left;
        const int32_t presentHeight = mPresentRect.bottom - mPresentRect.top;
        // Without a picture size the whole client area is the picture.
        const int32_t w = presentWidth > 0 ? std::min(presentWidth, width) : width;
        const int32_t h = presentHeight > 0 ? std::min(presentHeight, height) : height;
        const int32_t cx = client.left + width / 2;
        const int32_t cy = client.top + height / 2;
        area = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    }
    devices->clientToScreen(area.left, area.top);
    devices->clientToScreen(area.right, area.bottom);
    devices->clipCursor(&area);
}

void sMouse::readDevice()
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (!devices)
        return;
    int32_t x = 0;
    int32_t y = 0;
    platform::InputRect client;
    if (devices->getCursorPos(x, y) && devices->getClientRect(client)) {
        if (mbFullScreen)
            client = {0, 0, mScreenWidth, mScreenHeight};
        const int64_t presentWidth = int64_t(mPresentRect.right) - mPresentRect.left;
        const int64_t presentHeight = int64_t(mPresentRect.bottom) - mPresentRect.top;
        if (presentWidth == 0 || presentHeight == 0 || client.right == client.left || client.bottom == client.top) {
            mX = x;
            mY = y;
        } else {
            mX = int32_t((int64_t(x) - mPresentRect.left) * mScreenWidth / presentWidth);
            mY = int32_t((int64_t(y) - mPresentRect.top) * mScreenHeight / presentHeight);
        }
    }

    if (!devices->hasMouse())
        return;
    if (devices->pollMouse() != platform::DeviceResult::Ok) {
        // Bounded: a device that stays lost gives an empty frame.
        if (platform::acquireBounded([&] { return devices->acquireMouse(); }) != platform::DeviceResult::Ok)
            return;
    }
    platform::MouseState state;
    if (devices->readMouse(state) != platform::DeviceResult::Ok)
        return;
    if (mbSkipMotion.exchange(false, std::memory_order_acq_rel)) {
        mDx = mDy = mWheel = 0;
    } else {
        mDx = int32_t(float(state.dx) * mMouseBaseSpeed);
        mDy = int32_t(float(state.dy) * mMouseBaseSpeed);
        mWheel = int32_t(float(state.wheel) * mMouseBaseSpeed);
    }
    for (uint32_t b = 0; b < kButtonNum; ++b) {
        if (state.buttons[b])
            mOn |= 1u << b;
    }
}
