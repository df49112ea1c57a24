#include "engine/gui/gui_obj_text.h"

#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE(cGUIObjText, cGUIObjMessage, 0, 0)

void cGUIObjText::registerProperties(KxPropertyList* list)
{
    cGUIObjMessage::registerProperties(list);
    registerTypingProperties(list);
}

void cGUIObjText::update(float delta)
{
    TypingCore::update(std::fabs(delta));
}

void cGUIObjText::notifyTypingState(uint32_t state, uint32_t old)
{
    if (mpOwner)
        mpOwner->onObjectTypingState(this, state, old);
}

void cGUIObjText::notifyTyped(uint32_t count)
{
    if (mpOwner)
        mpOwner->onObjectTyped(this, count);
}

void cGUIObjText::notifyCharTyped(uint32_t code)
{
    if (mpOwner)
        mpOwner->onObjectCharTyped(this, code);
}
