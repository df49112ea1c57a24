#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/object/object.h"

// The engine's generic state machine: registered states by index, a stack
// of active states (front = current), an owner handed to every state it
// enters and the time it has run. Owns its registered states.
class cStateMachineBase {
public:
    class StateBase : public KxObject {
        KX_DTI_DECLARE(StateBase)

    public:
        // A message the state may handle (false: not handled).
        virtual bool onMessage(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) { return false; }
        virtual void update() {}
        // Whether the state accepts being entered; the base refuses.
        virtual bool enter() { return false; }
        virtual void exit() {}
        virtual uint32_t identity() const { return mIndex; }

        void* mpOwner = nullptr;
        cStateMachineBase* mpMachine = nullptr;
        uint32_t mIndex = 0;
        int32_t mPaused = 0;
        // Frames at the nominal rate since the state was entered.
        float mTime = 0.0f;
        // 1 fully entered, 0 blending in.
        int32_t mActive = 0;
        uint32_t mLastFrame = 0;
        StateBase* mpPrevious = nullptr;
        StateBase* mpNext = nullptr;
    };

    explicit cStateMachineBase(void* owner = nullptr) : mpOwner(owner) {}
    ~cStateMachineBase() { destroyStates(); }
    cStateMachineBase(const cStateMachineBase&) = delete;
    cStateMachineBase& operator=(const cStateMachineBase&) = delete;

    // The machine owns the state from now on.
    void addState(uint32_t index, KxObject* state);
    // Changes to the state of index; the new state, or null when nothing
    // changed (unknown index, not a state, already current, or refused
    // while another state was current).
    StateBase* changeState(uint32_t index, float blendTime);
    StateBase* getCurrentState() const { return mStack.empty() ? nullptr : mStack.front(); }
    // Adds the frame's delta time and updates every active, unpaused state.
    void step();
    // Offers the message to the active states front to back: true at the
    // first that handles it; false when none does or a handler changed
    // the state.
    bool dispatch(uint32_t a, uint32_t b);
    void destroyStates();
    float getTotalTime() const { return mTotalTime; }

private:
    std::map<uint32_t, KxObject*> mStates;
    std::vector<StateBase*> mStack;
    void* mpOwner;
    bool mChanging = false;
    float mTotalTime = 0.0f;
};
