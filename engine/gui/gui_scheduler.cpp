#include "engine/gui/gui_scheduler.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uGUIScheduler, uGUI, 0, 0)

void uGUIScheduler::registerProperties(KxPropertyList* list)
{
    uGUI::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U32, &uGUIScheduler::getFlowId, &uGUIScheduler::setFlowId>(this, "FlowId"));
}

void uGUIScheduler::setResource(rGUI* layout)
{
    uGUI::setResource(layout);
    if (getResource()) {
        play(true);
        advanceFrame(0.0f);
    }
}

uint32_t uGUIScheduler::getFlowId() const
{
    const rGUI::FlowItem* item = getCurrentFlowItem();
    return item ? item->mId : 0xFFFFFFFF;
}

void uGUIScheduler::setFlowId(uint32_t id)
{
    if (!isPlaying() || !getResource())
        return;
    const rGUI::FlowItem* item = findLayoutEntry(id);
    if (!item)
        return;
    setStateFlag(STATE_WAIT, false);
    jumpTo(item, true);
    setStateFlag(STATE_WAIT, true);
}
