#pragma once
#include <cstdint>

#include "engine/core/object/object_game.h"

class uVyrModel;

// One action of a unit: a begin step, a per-frame step and an end step run
// by the unit's action manager. Reference counted: the manager's list holds
// one reference, the running slot another; release deletes at zero.
class cAction : public KxObject_Game<KxMemoryAllocator::SYSTEM> {
    KX_DTI_DECLARE(cAction)

public:
    cAction() = default;
    explicit cAction(int32_t type) : mType(type) {}
    ~cAction() override = default;

    virtual void setOwner(KxObject* sender, uint32_t param);
    virtual void begin() {}
    virtual void move() {}
    virtual void end() {}
    // Drops one reference; deletes the action at zero or below.
    virtual void release();

    // Whether the sender still counts: any non-unit sender does, a unit
    // only while it is in state 1 or 2.
    bool hasSender() const;

    int32_t mRefCount = 0;
    uVyrModel* mpOwner = nullptr;
    KxObject* mpSender = nullptr;
    uint32_t mParam = 0;
    int32_t mStep = 0;
    int32_t mType = 0;
    int32_t mWork = 0;
};
