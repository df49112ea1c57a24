#pragma once
#include "engine/gui/gui_unit.h"

// A GUI unit steered from outside: each write of "FlowId" jumps its flow
// program to that item and holds it there. It plays as soon as it has a
// layout.
class uGUIScheduler : public uGUI {
    KX_DTI_DECLARE(uGUIScheduler)

public:
    uGUIScheduler() = default;

    void registerProperties(KxPropertyList* list) override;
    // The base set-up, then play and a first step at once.
    void setResource(rGUI* layout) override;

    // The current flow item's id; -1 without one.
    uint32_t getFlowId() const;
    // While playing: jumps to the first item with the id and sets Wait; an
    // unknown id changes nothing.
    void setFlowId(uint32_t id);
};
