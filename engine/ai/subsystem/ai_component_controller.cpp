#include "engine/ai/subsystem/ai_component_controller.h"

#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAISubsystemComponentController, cAIObject, 0, 0)
KX_DTI_DEFINE(cAISubsystemComponentControllerMultiProcess, cAISubsystemComponentController, 0, 0)
KX_DTI_DEFINE(cAISubsystemComponentControllerSelectOne, cAISubsystemComponentController, 0, 0)
KX_DTI_DEFINE(cAISubsystemComponentControllerHierarchy, cAISubsystemComponentController, 0, 0)

using P = KxProperty;
using Component = cAISubsystemComponent;

namespace {

// Runs an operation once when its pending bit is set, clearing the bit.
void runPending(Component* c, uint32_t bit, void (Component::*operation)())
{
    if (c->hasFlag(bit)) {
        (c->*operation)();
        c->setFlag(bit, false);
    }
}

} // namespace

cAISubsystemComponentController::cAISubsystemComponentController()
{
    mComponentList.setAutoDelete(false);
}

cAISubsystemComponentController::~cAISubsystemComponentController()
{
    mComponentList.clear(true);
}

void cAISubsystemComponentController::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAISubsystemComponentController::getComponentObject, nullptr,
                    &cAISubsystemComponentController::getComponentCount>(this, "mComponentList", KX_PROP_ARRAY));
}

KxObject* cAISubsystemComponentController::getComponentObject(uint32_t i)
{
    return mComponentList.get(i);
}

cAISubsystemComponent* cAISubsystemComponentController::getComponent(uint32_t i) const
{
    return static_cast<Component*>(mComponentList.get(i));
}

bool cAISubsystemComponentController::isEligible(const Component* c)
{
    return c && c->isActive() && !c->isExcluded();
}

void cAISubsystemComponentController::add(Component* component)
{
    mComponentList.push(component);
}

void cAISubsystemComponentController::initAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i))
            c->init();
}

void cAISubsystemComponentController::resetAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i))
            c->reset();
}

// ---- Multi-process ----

void cAISubsystemComponentControllerMultiProcess::resetAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i) {
        Component* c = getComponent(i);
        if (!c)
            continue;
        if (c->isActive())
            c->end();
        c->reset();
        if (c->isActive())
            c->setFlag(Component::FLAG_BEGIN, true);
    }
}

void cAISubsystemComponentControllerMultiProcess::stepAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i) {
        Component* c = getComponent(i);
        if (!isEligible(c))
            continue;
        runPending(c, Component::FLAG_BEGIN, &Component::begin);
        c->runStep();
    }
}

void cAISubsystemComponentControllerMultiProcess::postStepAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i); isEligible(c))
            c->postStep();
}

void cAISubsystemComponentControllerMultiProcess::auxStepAll()
{
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i); isEligible(c))
            c->auxStep();
}

// ---- Select-one ----

void cAISubsystemComponentControllerSelectOne::resetAll()
{
    cAISubsystemComponentController::resetAll();
    mbChangeRequested = false;
    mpPending = mpCurrent = nullptr;
    setOnlyActive(nullptr);
}

void cAISubsystemComponentControllerSelectOne::setOnlyActive(Component* component)
{
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i))
            c->setActive(c == component);
}

void cAISubsystemComponentControllerSelectOne::select(Component* component, uint32_t options)
{
    if (component && component->isSelectable() && !component->isExcluded()) {
        mbChangeRequested = true;
        mpPending = component;
        if (!(component == mpCurrent && (options & SELECT_KEEP_RUNNING)))
            component->setFlag(Component::FLAG_BEGIN, true);
    } else if (!(options & SELECT_NO_CLEAR)) {
        mbChangeRequested = true;
        mpPending = nullptr;
    }
    setOnlyActive(mpPending);
}

void cAISubsystemComponentControllerSelectOne::selectById(uint32_t id, uint32_t options)
{
    for (uint32_t i = 0; i < getComponentNum(); ++i) {
        Component* c = getComponent(i);
        if (c && c->mID == id) {
            select(c, options);
            return;
        }
    }
    select(nullptr, options);
}

void cAISubsystemComponentControllerSelectOne::deselectAll()
{
    mbChangeRequested = true;
    mpPending = nullptr;
    setOnlyActive(nullptr);
}

void cAISubsystemComponentControllerSelectOne::stopNow()
{
    if (mpCurrent)
        mpCurrent->end();
    deselectAll();
    mpCurrent = nullptr;
}

uint32_t cAISubsystemComponentControllerSelectOne::getCurrentID() const
{
    return mpCurrent && mpCurrent->isActive() ? mpCurrent->mID : 0;
}

bool cAISubsystemComponentControllerSelectOne::isPendingActive() const
{
    return mpPending && mpPending->isActive();
}

bool cAISubsystemComponentControllerSelectOne::isCurrent(uint32_t id) const
{
    return hasActiveCurrent() && mpCurrent->mID == id;
}

bool cAISubsystemComponentControllerSelectOne::hasActiveCurrent() const
{
    return mpCurrent && mpCurrent->isActive();
}

void cAISubsystemComponentControllerSelectOne::stepAll()
{
    if (mbChangeRequested) {
        if (mpCurrent)
            mpCurrent->end();
        mpCurrent = mpPending;
        mpPending = nullptr;
        mbChangeRequested = false;
    }
    if (mpCurrent && mpCurrent->isActive()) {
        runPending(mpCurrent, Component::FLAG_BEGIN, &Component::begin);
        mpCurrent->runStep();
    }
}

void cAISubsystemComponentControllerSelectOne::postStepAll()
{
    if (hasActiveCurrent())
        mpCurrent->postStep();
}

void cAISubsystemComponentControllerSelectOne::auxStepAll()
{
    if (hasActiveCurrent())
        mpCurrent->auxStep();
}

// ---- Hierarchy ----

void cAISubsystemComponentControllerHierarchy::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponentController::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mLevel", mLevel, KX_PROP_READONLY));
}

void cAISubsystemComponentControllerHierarchy::resetAll()
{
    cAISubsystemComponentController::resetAll();
    mbChangeRequested = false;
    mpPending = mpCurrent = nullptr;
    mLevel = 0;
    for (uint32_t i = 0; i < getComponentNum(); ++i)
        if (Component* c = getComponent(i))
            c->setActive(false);
}

void cAISubsystemComponentControllerHierarchy::descend()
{
    Component* next = nullptr;
    if (!mpCurrent) {
        next = getComponent(0);
    } else {
        if (mLevel + 1 >= getComponentNum())
            return;
        ++mLevel;
        next = getComponent(mLevel);
        mpCurrent->setFlag(Component::FLAG_SUSPEND, true);
    }
    mpPending = next;
    if (next) {
        next->setFlag(Component::FLAG_ACTIVE, true);
        next->setFlag(Component::FLAG_BEGIN, true);
    }
    mbChangeRequested = true;
}

void cAISubsystemComponentControllerHierarchy::ascend()
{
    if (!mpCurrent) {
        mpPending = nullptr;
        mbChangeRequested = true;
        return;
    }
    mpCurrent->setFlag(Component::FLAG_END, true);
    mpCurrent->setActive(false);
    if (mLevel > 0) {
        --mLevel;
        mpPending = getComponent(mLevel);
        if (mpPending)
            mpPending->setFlag(Component::FLAG_RESUME, true);
    } else {
        mpPending = nullptr;
    }
    mbChangeRequested = true;
}

void cAISubsystemComponentControllerHierarchy::stepAll()
{
    if (mbChangeRequested) {
        if (mpCurrent) {
            runPending(mpCurrent, Component::FLAG_END, &Component::end);
            runPending(mpCurrent, Component::FLAG_SUSPEND, &Component::suspend);
        }
        mpCurrent = mpPending;
        mpPending = nullptr;
        mbChangeRequested = false;
    }
    if (mpCurrent && mpCurrent->isActive()) {
        runPending(mpCurrent, Component::FLAG_BEGIN, &Component::begin);
        runPending(mpCurrent, Component::FLAG_RESUME, &Component::resume);
        mpCurrent->runStep();
    }
}

void cAISubsystemComponentControllerHierarchy::postStepAll()
{
    if (mpCurrent && mpCurrent->isActive())
        mpCurrent->postStep();
}

void cAISubsystemComponentControllerHierarchy::auxStepAll()
{
    if (mpCurrent && mpCurrent->isActive())
        mpCurrent->auxStep();
}
