#include "engine/ai/subsystem/ai_subsystem.h"

#include "engine/ai/subsystem/ai_component_controller.h"
#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(cAISubsystem, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAISubsystem::HashTag, "cAISubsystem::HashTag", cAIObject, 0, 0, KxDTIFor<cAISubsystem::HashTag>)
KX_DTI_DEFINE_RECORD(cAISubsystem::ReferenceWatcher, "cAISubsystem::ReferenceWatcher", cAIObject, 0, 0,
                     KxDTIFor<cAISubsystem::ReferenceWatcher>)

using P = KxProperty;

void cAISubsystem::HashTag::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mComponentNum", mComponentNum));
}

cAISubsystem::cAISubsystem(KxObject* owner)
    : mpRootController(new cAISubsystemComponentControllerMultiProcess), mpOwner(owner)
{}

cAISubsystem::~cAISubsystem()
{
    for (cAISubsystemComponent* c = mpFirstComponent; c; c = c->mpNext)
        c->detach();
    for (HashTag& bucket : mHashTable) {
        bucket.mpHead = bucket.mpTail = nullptr;
        bucket.mReserved = bucket.mComponentNum = 0;
    }
    for (cAISubsystemComponent* c = mpFirstComponent; c;) {
        cAISubsystemComponent* next = c->mpNext;
        delete c;
        c = next;
    }
    mpFirstComponent = mpLastComponent = nullptr;
    for (ReferenceWatcher* w = mpFirstWatcher; w;) {
        ReferenceWatcher* next = w->mpNext;
        delete w;
        w = next;
    }
    mpFirstWatcher = mpLastWatcher = nullptr;
    delete mpRootController;
    mpRootController = nullptr;
    if (!mbAuxObjectNotOwned)
        delete mpAuxObject;
    mpAuxObject = nullptr;
    mOwnerQueryA = mOwnerQueryB = mOwnerQueryC = OwnerQuery{};
}

void cAISubsystem::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAISubsystem::getComponentObject, nullptr, &cAISubsystem::getComponentCount>(
            this, "mComponentList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTime", mDeltaTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTimeStep", mTimeStep));
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &cAISubsystem::getHashTagObject, nullptr, &cAISubsystem::getHashTagCount>(
            this, "mHashTable", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRootController", mpRootController));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Reset", P::eventFunction<&cAISubsystem::resetEvent>()));
}

KxObject* cAISubsystem::getComponentObject(uint32_t i)
{
    return nAI::linkedAt(mpFirstComponent, &cAISubsystemComponent::mpNext, i);
}

uint32_t cAISubsystem::getComponentCount()
{
    return nAI::linkedCount(mpFirstComponent, &cAISubsystemComponent::mpNext);
}

void cAISubsystem::start()
{
    mpRootController->initAll();
    mpRootController->resetAll();
}

void cAISubsystem::update()
{
    for (ReferenceWatcher* w = mpFirstWatcher; w; w = w->mpNext)
        w->validate();
    for (cAISubsystemComponent* c = mpFirstComponent; c; c = c->mpNext)
        c->update();
    if (mbDeltaTimeFromSystem)
        mDeltaTime = sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
    mbDeltaTimeFromSystem = true;
    mLogManager.mCurrentStep = mTimeStep;
}

void cAISubsystem::step()
{
    mpRootController->stepAll();
    ++mTimeStep;
}

void cAISubsystem::postStep()
{
    if (mpRootController)
        mpRootController->postStepAll();
}

void cAISubsystem::reset()
{
    mpRootController->resetAll();
    mTimeStep = 0;
}

void cAISubsystem::addComponent(cAISubsystemComponent* component)
{
    if (!component)
        return;
    component->mpPrev = mpLastComponent;
    component->mpNext = nullptr;
    (mpLastComponent ? mpLastComponent->mpNext : mpFirstComponent) = component;
    mpLastComponent = component;
    component->mpSubsystem = this;

    HashTag& bucket = mHashTable[component->mID & (kBucketNum - 1)];
    component->mpBucketNext = nullptr;
    (bucket.mpTail ? bucket.mpTail->mpBucketNext : bucket.mpHead) = component;
    bucket.mpTail = component;
    ++bucket.mComponentNum;
}

void cAISubsystem::addComponentUnique(cAISubsystemComponent* component)
{
    if (component && !findComponent(component->mID))
        addComponent(component);
}

void cAISubsystem::registerComponent(cAISubsystemComponent* component)
{
    if (!component)
        return;
    addComponent(component);
    mpRootController->add(component);
}

cAISubsystemComponent* cAISubsystem::findComponent(uint32_t id) const
{
    for (cAISubsystemComponent* c = mpFirstComponent; c; c = c->mpNext)
        if (c->mID == id)
            return c;
    return nullptr;
}

cAISubsystemComponent* cAISubsystem::findComponentHashed(uint32_t id) const
{
    for (cAISubsystemComponent* c = mHashTable[id & (kBucketNum - 1)].mpHead; c; c = c->mpBucketNext)
        if (c->mID == id)
            return c;
    return nullptr;
}

bool cAISubsystem::postMessage(uint32_t targetId, cAISubsystemMessage* message, uint32_t senderId)
{
    cAISubsystemComponent* target = findComponentHashed(targetId);
    if (!target)
        return false;
    if (message)
        message->mSenderID = senderId;
    return target->handleListener(message);
}

bool cAISubsystem::requestMessage(uint32_t targetId, cAISubsystemMessage* message, uint32_t senderId)
{
    cAISubsystemComponent* target = findComponentHashed(targetId);
    if (!target)
        return false;
    if (message)
        message->mSenderID = senderId;
    return target->handleReplier(message);
}

void cAISubsystem::addReferenceWatcher(ReferenceWatcher* watcher)
{
    if (!watcher)
        return;
    watcher->mpPrev = mpLastWatcher;
    watcher->mpNext = nullptr;
    (mpLastWatcher ? mpLastWatcher->mpNext : mpFirstWatcher) = watcher;
    mpLastWatcher = watcher;
}
