#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

class cAISubsystemComponent;

// The base of every message between the components of one brain. Senders
// build messages on their stack; the receiver tells classes apart by their
// type record and answers by filling in fields of the same message.
class cAISubsystemMessage : public cAIObject {
    KX_DTI_DECLARE(cAISubsystemMessage)

public:
    // Set by the subsystem when it delivers by id; -1 for none.
    uint32_t mSenderID = 0xFFFFFFFFu;
};

// One listener or replier: the part of a component that understands one
// message class. Owned by the component that attached it.
class cAISubsystemMessageInterface : public cAIObject {
    KX_DTI_DECLARE(cAISubsystemMessageInterface)

public:
    ~cAISubsystemMessageInterface() override = default;
    // Does the interface's work on the owning component.
    virtual bool handleMessage(cAISubsystemComponent* component, cAISubsystemMessage* message);
    // The exact message class it handles.
    virtual const KxDTI* getMessageType() const;

    // Offers message to the interfaces of the list from first: the first
    // whose class is exactly the message's decides the result; false when
    // none does or for a null message.
    static bool dispatch(cAISubsystemMessageInterface* first, cAISubsystemComponent* component,
                         cAISubsystemMessage* message);

    cAISubsystemMessageInterface* mpNext = nullptr;
};
