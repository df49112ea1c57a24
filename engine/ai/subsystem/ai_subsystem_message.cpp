#include "engine/ai/subsystem/ai_subsystem_message.h"

KX_DTI_DEFINE(cAISubsystemMessage, cAIObject, 0, 0)
KX_DTI_DEFINE(cAISubsystemMessageInterface, cAIObject, 0, 0)

bool cAISubsystemMessageInterface::handleMessage(cAISubsystemComponent* /*component*/, cAISubsystemMessage* /*message*/)
{
    return false;
}

const KxDTI* cAISubsystemMessageInterface::getMessageType() const
{
    return &cAISubsystemMessage::DTI();
}

bool cAISubsystemMessageInterface::dispatch(cAISubsystemMessageInterface* first, cAISubsystemComponent* component,
                                            cAISubsystemMessage* message)
{
    if (!message)
        return false;
    const uint32_t id = message->getDTI()->getID() & 0x7FFFFFFF;
    for (cAISubsystemMessageInterface* i = first; i; i = i->mpNext) {
        const KxDTI* type = i->getMessageType();
        if (type && (type->getID() & 0x7FFFFFFF) == id)
            return i->handleMessage(component, message);
    }
    return false;
}
