#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/object/object.h"
#include "platform/critical_section.h"

class cAction;
class cEventAct;
class uVyrModel;

// Runs a unit's actions: one action object per row of the owner's action
// table, exactly one running at a time, switched on request. An outside
// action made by someone else can be handed in and runs under the reserved
// number kOutsideAction. Embedded in its owning model; main thread only,
// except setOutsideAction, which job threads may call.
class cActionManager : public KxObject {
    KX_DTI_DECLARE(cActionManager)

public:
    static constexpr int32_t kNoAction = -1;
    static constexpr int32_t kOutsideAction = INT32_MIN;
    // Bit 0 of a request's mode: the change is not sent to the session.
    static constexpr uint32_t kModeLocal = 1;

    // One row of an owner's action table; a null type gives an empty entry.
    struct ActionRow {
        const KxDTI* mpType;
        uint32_t mParam;
    };

    cActionManager() : cActionManager(nullptr) {}
    explicit cActionManager(uVyrModel* owner);
    ~cActionManager() override;
    cActionManager(const cActionManager&) = delete;
    cActionManager& operator=(const cActionManager&) = delete;

    // Accepts or refuses a switch to action number; the last request
    // accepted in a frame is the one that runs after the next move.
    virtual bool requestAction(int32_t number, uint32_t mode, KxObject* sender, int32_t priority, uint32_t spare);
    // Makes an action of the type and hands it in as outside action: the
    // new outside serial, 0 when refused or not created.
    virtual uint32_t requestOutsideActionByType(const KxDTI* type, KxObject* sender, uint32_t param, uint32_t spare,
                                                bool force, bool resetHits);
    // Hands in an outside action (taking it over): the new outside serial,
    // or 0 when refused (an unforced one while the lock is set is deleted).
    virtual uint32_t setOutsideAction(cAction* action, uint32_t spare, bool force, bool resetHits);
    // The per-frame step with the main system's frame time.
    virtual void move();
    // Called after an event action's per-frame step left it running.
    virtual void onEventStepped(cEventAct*) {}

    // The per-frame step with deltaSec seconds of frame time.
    void step(float deltaSec);
    // One action per row, replacing any list there was.
    void setActionList(const ActionRow* rows, uint32_t count);
    // Ends and releases the running action and deletes the whole list.
    void clearActions();
    // Forgets the action numbers and ends the running action.
    void resetActions();
    // Clears senders that are gone; false when the running action lost its.
    bool checkSenders();

    cAction* getAction(int32_t number) const;
    uint32_t getActionCount() const { return mActionList.getLength(); }
    bool isOutsideActionOf(const KxDTI* type) const;
    bool isPendingOutsideActionOf(const KxDTI* type) const;
    // Whether unit asked for the running or else the pending outside action;
    // a sender that is no game model counts as none.
    bool isActionSender(const uVyrModel* unit) const;

    uVyrModel* mpOwner;
    KxArray mActionList;
    int32_t mActionNo = kNoAction;
    int32_t mPrevActionNo = kNoAction;
    int32_t mPriorityFloor = -1;
    bool mChangeRequest = false;
    float mActionTime = 0.0f;
    cAction* mpAction = nullptr;
    cAction* mpOutsideAction = nullptr;
    bool mOutsideLock = false;
    uint32_t mOutsideSerial = 1;

private:
    // The first request's number: the owner's placement may name another
    // one, a random one or leave it to an enemy's intelligence.
    int32_t applyFirstActionRule(int32_t number);
    // Ends the running action and begins the target of mActionNo; false
    // (nothing changed) when there is no target.
    bool switchToPending();
    // Releases the running action and clears the slot, without ending it.
    void dropRunning();

    // Guards the outside hand-in against the owner's step on another
    // thread.
    platform::CriticalSection mLock;
};
