#include "game/gui/gui_fade.h"

#include "engine/framework/main_system.h"

KX_DTI_DEFINE(uGUIFade, cUnit, 0, 0)

bool uGUIFade::start(const KxVector4& from, const KxVector4& to, float seconds)
{
    if (seconds < 0.0f)
        return false;
    mFrom = from;
    mTo = to;
    mTime = seconds;
    mElapsed = 0.0f;
    mbFinished = seconds == 0.0f;
    return true;
}

void uGUIFade::move()
{
    step(mDeltaTime / (sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f));
}

void uGUIFade::step(float seconds)
{
    if (mbFinished)
        return;
    mElapsed += seconds;
    // Summed frame times fall a rounding short of a fade of whole frames.
    constexpr float kRounding = 1e-4f;
    if (mElapsed + kRounding >= mTime)
        mbFinished = true;
}

KxVector4 uGUIFade::getColor() const
{
    if (mbFinished)
        return mTo;
    const float t = mElapsed / mTime;
    return mFrom + (mTo - mFrom) * t;
}
