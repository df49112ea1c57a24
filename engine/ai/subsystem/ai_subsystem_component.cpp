#include "engine/ai/subsystem/ai_subsystem_component.h"

#include "engine/ai/subsystem/ai_subsystem.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAISubsystemComponent, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAISubsystemComponent::ComponentTag, "cAISubsystemComponent::ComponentTag", cAIObject, 0, 0,
                     KxDTIFor<cAISubsystemComponent::ComponentTag>)
KX_DTI_DEFINE_ABSTRACT(cAISubsystemFilter, cAIObject, 0, KxDTI::FLAG_ABSTRACT)

using P = KxProperty;

namespace {

void deleteInterfaces(cAISubsystemMessageInterface*& first, cAISubsystemMessageInterface*& last)
{
    for (cAISubsystemMessageInterface* i = first; i;) {
        cAISubsystemMessageInterface* next = i->mpNext;
        delete i;
        i = next;
    }
    first = last = nullptr;
}

void appendInterface(cAISubsystemMessageInterface*& first, cAISubsystemMessageInterface*& last,
                     cAISubsystemMessageInterface* added)
{
    if (!added)
        return;
    added->mpNext = nullptr;
    (last ? last->mpNext : first) = added;
    last = added;
}

} // namespace

cAISubsystemComponent::cAISubsystemComponent(uint32_t id) : mID(id) {}

cAISubsystemComponent::~cAISubsystemComponent()
{
    deleteInterfaces(mpFirstListener, mpLastListener);
    deleteInterfaces(mpFirstReplier, mpLastReplier);
}

void cAISubsystemComponent::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &cAISubsystemComponent::getActiveValue, &cAISubsystemComponent::setActiveValue>(
            this, "mIsActive"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cAISubsystemComponent::getSelectableValue,
                                  &cAISubsystemComponent::setSelectableValue>(this, "mIsSelectable"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mID", mID));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRno", mRno));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Reset", P::eventFunction<&cAISubsystemComponent::resetEvent>()));
}

const KxDTI* cAISubsystemComponent::getCommandType() const
{
    return &cAIPoolObject::DTI();
}

void cAISubsystemComponent::addListener(cAISubsystemMessageInterface* listener)
{
    appendInterface(mpFirstListener, mpLastListener, listener);
}

void cAISubsystemComponent::addReplier(cAISubsystemMessageInterface* replier)
{
    appendInterface(mpFirstReplier, mpLastReplier, replier);
}

bool cAISubsystemComponent::sendMessage(uint32_t targetId, cAISubsystemMessage* message)
{
    return mpSubsystem && mpSubsystem->postMessage(targetId, message, mID);
}

bool cAISubsystemComponent::requestMessage(uint32_t targetId, cAISubsystemMessage* message)
{
    return mpSubsystem && mpSubsystem->requestMessage(targetId, message, mID);
}

bool cAISubsystemComponent::sendToParent(cAISubsystemMessage* message)
{
    return mpParent && mpParent->handleListener(message);
}

void cAISubsystemComponent::runStep()
{
    if (mpStepCallback)
        mpStepCallback(this);
    else
        step();
}

void cAISubsystemComponent::ComponentTag::bind(uint32_t targetId, cAISubsystemComponent* owner)
{
    mpOwner = owner;
    if (owner && owner->mpSubsystem)
        mpTarget = owner->mpSubsystem->findComponentHashed(targetId);
}

bool cAISubsystemComponent::ComponentTag::send(cAISubsystemMessage* message) const
{
    return mpTarget && mpTarget->handleListener(message);
}

cAISubsystemFilter::~cAISubsystemFilter()
{
    delete mpNext;
}

void cAISubsystemFilter::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpNext", mpNext));
}

bool cAISubsystemFilter::evaluateChain(cAIObject* info, cAIObject* context)
{
    for (cAISubsystemFilter* f = this; f; f = f->mpNext)
        if (!f->filter(info, context))
            return false;
    return true;
}
