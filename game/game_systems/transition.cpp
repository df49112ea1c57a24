#include "game/game_systems/transition.h"

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "game/gui/gui_fade.h"

KX_DTI_DEFINE(sTransition, cSystem, 0, 0)

sTransition* sTransition::mpInstance = nullptr;

namespace {

constexpr KxVector4 kClearColor{0.0f, 0.0f, 0.0f, 0.0f};

void resetFrameTiming()
{
    if (sMain* main = sMain::mpInstance)
        main->resetFrame();
}

} // namespace

sTransition::sTransition()
{
    mpInstance = this;
}

sTransition::~sTransition()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

float sTransition::getFrameRate()
{
    return sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
}

bool sTransition::prepareFade(int32_t viewMask, int32_t priority)
{
    if (!mpFade) {
        sUnit* units = sUnit::mpInstance;
        if (!units)
            return false;
        auto* fade = new uGUIFade;
        fade->mOption = 0;
        fade->setFix(true);
        if (!units->addBottom(kFadeLine, fade, 0)) {
            delete fade;
            return false;
        }
        mpFade = fade;
    }
    mpFade->setDrawView(viewMask == -1 ? kDefaultViews : uint32_t(viewMask));
    mPriority = priority;
    return true;
}

void sTransition::killFade()
{
    if (!mpFade)
        return;
    mpFade->setFix(false);
    mpFade->kill();
    mpFade = nullptr;
}

void sTransition::fadeIn(uint32_t frames, int32_t viewMask, int32_t priority)
{
    ScopedLock hold(*this);
    if (priority < mPriority)
        return;
    if (frames == 0) {
        killFade();
        mPriority = 0;
        return;
    }
    resetFrameTiming();
    if (prepareFade(viewMask, priority))
        mpFade->start(kFadeColor, kClearColor, float(frames) / getFrameRate());
    mPriority = 0;
}

void sTransition::fadeOut(uint32_t frames, int32_t viewMask, int32_t priority)
{
    ScopedLock hold(*this);
    resetFrameTiming();
    if (priority < mPriority)
        return;
    if (prepareFade(viewMask, priority))
        mpFade->start(kClearColor, kFadeColor, float(frames) / getFrameRate());
}

void sTransition::fadeInSec(float seconds, int32_t viewMask, int32_t priority)
{
    fadeIn(uint32_t(getFrameRate() * seconds), viewMask, priority);
}

void sTransition::fadeOutSec(float seconds, int32_t viewMask, int32_t priority)
{
    fadeOut(uint32_t(getFrameRate() * seconds), viewMask, priority);
}

void sTransition::reset()
{
    ScopedLock hold(*this);
    killFade();
    mPriority = 0;
}

void sTransition::move()
{
    ScopedLock hold(*this);
    if (mpFade && mpFade->getState() != cUnit::STATE_INIT && mpFade->getState() != cUnit::STATE_ACTIVE)
        mpFade = nullptr;
}

bool sTransition::isFading()
{
    ScopedLock hold(*this);
    return mpFade && !mpFade->isFinished();
}

bool sTransition::isFadedOut()
{
    ScopedLock hold(*this);
    if (!mpFade || !mpFade->hasFlag(cUnit::FLAG_MOVE))
        return false;
    const KxVector4& end = mpFade->getEndColor();
    return end.x == kFadeColor.x && end.y == kFadeColor.y && end.z == kFadeColor.z && end.w == kFadeColor.w;
}
