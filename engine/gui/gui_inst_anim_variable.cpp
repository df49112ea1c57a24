#include "engine/gui/gui_inst_anim_variable.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_unit.h"
#include "engine/gui/gui_variable.h"

KX_DTI_DEFINE(cGUIInstAnimVariable, cGUIInstAnimation, 0, 0)

void cGUIInstAnimVariable::registerProperties(KxPropertyList* list)
{
    cGUIInstAnimation::registerProperties(list);
    using P = KxProperty;
    list->addProperty(
        P::accessor<P::TYPE_U32, &cGUIInstAnimVariable::getVariableId, &cGUIInstAnimVariable::setVariableId>(
            this, "Variable"));
}

void cGUIInstAnimVariable::setVariableId(uint32_t id)
{
    mVariableId = id;
    mpVariable = mpOwner ? mpOwner->getVariable(id) : nullptr;
}

float cGUIInstAnimVariable::variableValue() const
{
    if (mpVariable->getDTI()->isKindOf(&cGUIVarFloat::DTI()))
        return static_cast<const cGUIVarFloat*>(mpVariable)->getValue();
    return float(mpVariable->getValueAsInt());
}

void cGUIInstAnimVariable::update(float)
{
    if (!mpTree || !mpVariable)
        return;
    float target = variableValue();
    if (target < 0.0f)
        target = 0.0f;
    if (target != mFrame) {
        mFrame = target;
        applyFrameToTree(target, false);
    }
    mpTree->update(0.0f);
}
