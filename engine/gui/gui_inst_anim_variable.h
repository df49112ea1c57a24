#pragma once
#include "engine/gui/gui_inst_animation.h"

class cGUIVariable;

// An animation instance whose frame follows a variable of its unit.
class cGUIInstAnimVariable : public cGUIInstAnimation {
    KX_DTI_DECLARE(cGUIInstAnimVariable)

public:
    cGUIInstAnimVariable() = default;

    void registerProperties(KxPropertyList* list) override;
    // Its frame follows the variable, so it never holds a sequence up.
    bool isEnd() override { return true; }
    void update(float frames) override;

    // Looks the variable up in the owning unit; null without one.
    virtual void setVariableId(uint32_t id);
    uint32_t getVariableId() const { return mVariableId; }
    cGUIVariable* getVariable() const { return mpVariable; }

protected:
    // The variable's value as a frame: an integer converted, a float as is.
    float variableValue() const;

    uint32_t mVariableId = kNoId;
    cGUIVariable* mpVariable = nullptr;
};
