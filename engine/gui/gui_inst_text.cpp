#include "engine/gui/gui_inst_text.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE(cGUIInstText, cGUIInstMessage, 0, 0)

void cGUIInstText::registerProperties(KxPropertyList* list)
{
    cGUIInstMessage::registerProperties(list);
    registerTypingProperties(list);
}

void cGUIInstText::registerEvents(KxPropertyList* list)
{
    cGUIInstMessage::registerEvents(list);
    list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT, "StayCancel",
                                            KxProperty::eventFunction<&cGUIInstText::stayCancelEvent>()));
    list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT, "NextPage",
                                            KxProperty::eventFunction<&cGUIInstText::nextPageEvent>()));
}

void cGUIInstText::notifyTypingState(uint32_t state, uint32_t old)
{
    if (mpOwner)
        mpOwner->onInstanceTypingState(this, state, old);
}

void cGUIInstText::notifyTyped(uint32_t count)
{
    if (mpOwner)
        mpOwner->onInstanceTyped(this, count);
}

void cGUIInstText::notifyCharTyped(uint32_t code)
{
    if (mpOwner)
        mpOwner->onInstanceCharTyped(this, code);
}
