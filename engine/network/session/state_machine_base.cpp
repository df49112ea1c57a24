#include "engine/network/session/state_machine_base.h"

#include <algorithm>

#include "engine/framework/main_system.h"

KX_DTI_DEFINE_RECORD(cStateMachineBase::StateBase, "cStateMachineBase::StateBase", KxObject, 0, 0,
                     KxDTIFor<cStateMachineBase::StateBase>)

void cStateMachineBase::addState(uint32_t index, KxObject* state)
{
    auto& slot = mStates[index];
    if (slot != state)
        delete slot;
    slot = state;
}

void cStateMachineBase::destroyStates()
{
    mStack.clear();
    for (auto& [index, state] : mStates)
        delete state;
    mStates.clear();
}

cStateMachineBase::StateBase* cStateMachineBase::changeState(uint32_t index, float blendTime)
{
    const auto found = mStates.find(index);
    if (found == mStates.end() || !found->second || !found->second->isKindOf(&StateBase::DTI()))
        return nullptr;
    auto* next = static_cast<StateBase*>(found->second);
    next->mIndex = index;
    mChanging = true;
    StateBase* current = getCurrentState();
    if (current) {
        if (current->identity() == next->identity())
            return nullptr;
        mStack.erase(mStack.begin());
        if (blendTime <= 0.0f) {
            current->mpNext = next;
            current->exit();
            current->mActive = 0;
        }
    }
    next->mpOwner = mpOwner;
    next->mpMachine = this;
    next->mTime = 0.0f;
    next->mActive = blendTime <= 0.0f || !current ? 1 : 0;
    next->mPaused = 0;
    next->mpPrevious = current;
    mStack.insert(mStack.begin(), next);
    if (next->enter() || !current) {
        next->mpPrevious = nullptr;
        return next;
    }
    // Refused: the old state is current again.
    mStack.erase(mStack.begin());
    mStack.insert(mStack.begin(), current);
    return nullptr;
}

void cStateMachineBase::step()
{
    const sMain* main = sMain::mpInstance;
    const float delta = main ? main->getDeltaTime() : 0.0f;
    const uint32_t frame = main ? main->getFrameTimer() : 0;
    mTotalTime += delta;
    const std::vector<StateBase*> active = mStack;
    for (StateBase* state : active) {
        if (state->mPaused)
            continue;
        if (state->mLastFrame != frame) {
            state->mTime += delta;
            state->mLastFrame = frame;
        }
        state->update();
    }
}

bool cStateMachineBase::dispatch(uint32_t a, uint32_t b)
{
    mChanging = false;
    const std::vector<StateBase*> active = mStack;
    for (StateBase* state : active) {
        if (state->onMessage(a, b, 0))
            return !mChanging;
        if (mChanging)
            return false;
    }
    return false;
}
