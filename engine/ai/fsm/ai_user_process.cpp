#include "engine/ai/fsm/ai_user_process.h"

#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAICopiableParameter, cAIResource, 0, 0)
KX_DTI_DEFINE(cAIUserProcess, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIUserProcessCallback, cAIUserProcess, 0, 0)
KX_DTI_DEFINE(cAIUserProcessContainer, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIFSMProcessContainer, cAIUserProcessContainer, 0, 0)
KX_DTI_DEFINE(cAIUserProcessReference, cAIResource, 0, 0)

cAIUserProcess::cAIUserProcess(const char* name, const KxDTI* ownerDTI, const KxDTI* parameterDTI)
    : mName(name), mpOwnerDTI(ownerDTI), mpParameterDTI(parameterDTI)
{}

void cAIUserProcess::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
}

int cAIUserProcess::call(KxObject*, cAICopiableParameter*, KxObject*)
{
    return 0;
}

int cAIUserProcess::checkCall(KxObject* owner, cAICopiableParameter* parameter, KxObject* context, bool useContext)
{
    int result = 1;
    if (!owner && mpOwnerDTI)
        return 0;
    // The owner object's class is not compared: the handler trusts whoever
    // bound the script.
    if (owner && useContext && context && mpOwnerDTI && context->getDTI()->getID() == mpOwnerDTI->getID())
        result = 2;
    if (!parameter && mpParameterDTI)
        return 0;
    if (parameter && !mpParameterDTI)
        return 0;
    return result;
}

int cAIUserProcess::run(KxObject* owner, cAICopiableParameter* parameter, KxObject* context, bool useContext)
{
    const int check = checkCall(owner, parameter, context, useContext);
    if (check == 0)
        return 0;
    return call(check == 2 ? context : owner, parameter, context);
}

cAIUserProcessCallback::cAIUserProcessCallback(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction function,
                                               const KxDTI* parameterDTI)
    : cAIUserProcess(name, ownerDTI, parameterDTI), mpFunction(function)
{}

int cAIUserProcessCallback::call(KxObject* target, cAICopiableParameter* parameter, KxObject* context)
{
    return mpFunction ? mpFunction(target, parameter, context) : 0;
}

cAIUserProcessContainer::~cAIUserProcessContainer()
{
    for (cAIUserProcess* process = mpFirstProcess; process;) {
        cAIUserProcess* next = process->mpNext;
        delete process;
        process = next;
    }
    mpFirstProcess = mpLastProcess = nullptr;
}

void cAIUserProcessContainer::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAIUserProcessContainer::getProcessObject,
                             &cAIUserProcessContainer::ignoreProcess, &cAIUserProcessContainer::getProcessCount,
                             &cAIUserProcessContainer::ignoreResize>(this, "ContainerList", KX_PROP_ARRAY));
}

void cAIUserProcessContainer::addProcess(cAIUserProcess* process)
{
    if (!process)
        return;
    process->mpPrev = mpLastProcess;
    process->mpNext = nullptr;
    if (mpLastProcess)
        mpLastProcess->mpNext = process;
    else
        mpFirstProcess = process;
    mpLastProcess = process;
}

cAIUserProcess* cAIUserProcessContainer::getProcess(uint32_t index) const
{
    cAIUserProcess* process = mpFirstProcess;
    for (; process && index > 0; --index)
        process = process->mpNext;
    return process;
}

uint32_t cAIUserProcessContainer::getProcessNum() const
{
    uint32_t n = 0;
    for (const cAIUserProcess* process = mpFirstProcess; process; process = process->mpNext)
        ++n;
    return n;
}

cAIUserProcess* cAIUserProcessContainer::findProcess(const char* name) const
{
    for (cAIUserProcess* process = mpFirstProcess; process; process = process->mpNext)
        if (process->mName.compareText(name) == 0)
            return process;
    return nullptr;
}

cAIFSMProcessContainer::cAIFSMProcessContainer(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction update,
                                               cAIUserProcessFunction state, const KxDTI* parameterDTI)
{
    build(name, ownerDTI, {update, state, nullptr}, parameterDTI);
}

cAIFSMProcessContainer::cAIFSMProcessContainer(const char* name, const KxDTI* ownerDTI, cAIUserProcessFunction update,
                                               cAIUserProcessFunction state, cAIUserProcessFunction exit,
                                               const KxDTI* parameterDTI)
{
    build(name, ownerDTI, {update, state, exit}, parameterDTI);
}

void cAIFSMProcessContainer::build(const char* name, const KxDTI* ownerDTI, const cAIUserProcessFunction (&handlers)[3],
                                   const KxDTI* parameterDTI)
{
    static constexpr const char* kNames[3] = {"update", "state", "exit"};
    mName = name;
    for (int i = 0; i < 3; ++i)
        if (handlers[i])
            addProcess(new cAIUserProcessCallback(kNames[i], ownerDTI, handlers[i], parameterDTI));
}

void cAIUserProcessReference::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mContainerName", mContainerName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mCategoryName", mCategoryName));
}

cAIUserProcessContainer* cAIUserProcessReference::findContainer() const
{
    if (!sAI::mpInstance)
        return nullptr;
    auto* service = sAI::mpInstance->findService<cAISvUserProcess>();
    if (!service)
        return nullptr;
    if (mCategoryName.isEmpty())
        return service->findContainer(mContainerName.getText());
    const KxDTI* category = KxDTI::findByName(mCategoryName.getText(), &cAIUserProcessContainer::DTI());
    if (!category)
        return nullptr;
    return service->findContainerOfClass(mContainerName.getText(), category);
}
