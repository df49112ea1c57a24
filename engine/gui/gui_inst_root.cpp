#include "engine/gui/gui_inst_root.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE(cGUIInstRoot, cGUIInstance, 0, 0)

namespace {

constexpr const char* kEventNames[cGUIInstRoot::kEventNum] = {
    "Event00", "Event01", "Event02", "Event03", "Event04", "Event05", "Event06", "Event07",
    "Event08", "Event09", "Event10", "Event11", "Event12", "Event13", "Event14", "Event15",
};

} // namespace

void cGUIInstRoot::registerProperties(KxPropertyList* list)
{
    cGUIInstance::registerProperties(list);
    // The root's switches stay out of layouts.
    for (const char* name : {"Mouse Reaction", "Play", "Priority", "Visible"})
        if (KxProperty* p = list->find(name))
            p->mAttr |= KX_PROP_READONLY;
    for (uint32_t i = 0; i < kEventNum; ++i)
        list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT32, kEventNames[i],
                                                KxProperty::eventFunction<&cGUIInstRoot::onEvent>(), i));
}

void cGUIInstRoot::onEvent(uint32_t number)
{
    if (!mpOwner)
        return;
    if (const rGUI::FlowItem* item = mpOwner->getCurrentFlowItem())
        mpOwner->onEvent(item->mId, number);
}

void cGUIInstRoot::calcMatrix(const KxMatrix44& parent)
{
    if (mFlags & FLAG_TRANSFORM_CHANGED)
        mWorld = parent;
}
