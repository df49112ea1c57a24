#include "engine/ai/fsm/ai_sv_user_process.h"

#include <cstring>

KX_DTI_DEFINE(cAISvUserProcess, cAIService, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvUserProcess::UserObjectInfo, "cAISvUserProcess::UserObjectInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvUserProcess::UserObjectInfo>)

cAISvUserProcess::~cAISvUserProcess()
{
    for (cAIUserProcessContainer* container = mpFirstContainer; container;) {
        cAIUserProcessContainer* next = container->mpNext;
        delete container;
        container = next;
    }
    for (UserObjectInfo* info = mpFirstUserObject; info;) {
        UserObjectInfo* next = info->mpNext;
        delete info;
        info = next;
    }
    mpFirstContainer = mpLastContainer = nullptr;
    mpFirstUserObject = mpLastUserObject = nullptr;
}

void cAISvUserProcess::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAISvUserProcess::getContainerObject,
                                           &cAISvUserProcess::ignoreContainer, &cAISvUserProcess::getContainerCount,
                                           &cAISvUserProcess::ignoreResize>(this, "ContainerList", KX_PROP_ARRAY));
}

void cAISvUserProcess::registerContainer(cAIUserProcessContainer* container)
{
    if (!container)
        return;
    if (findContainer(container->mName.getText())) {
        delete container;
        return;
    }
    container->mpPrev = mpLastContainer;
    container->mpNext = nullptr;
    if (mpLastContainer)
        mpLastContainer->mpNext = container;
    else
        mpFirstContainer = container;
    mpLastContainer = container;
    for (cAIUserProcess* process = container->mpFirstProcess; process; process = process->mpNext)
        addUserObjectInfo(process->mpOwnerDTI);
}

cAIUserProcessContainer* cAISvUserProcess::findContainer(const char* name) const
{
    for (cAIUserProcessContainer* container = mpFirstContainer; container; container = container->mpNext)
        if (container->mName.compareText(name) == 0)
            return container;
    return nullptr;
}

cAIUserProcessContainer* cAISvUserProcess::findContainerOfClass(const char* name, const KxDTI* type) const
{
    if (!type)
        return nullptr;
    for (cAIUserProcessContainer* container = mpFirstContainer; container; container = container->mpNext)
        if (container->getDTI()->isKindOf(type) && container->mName.compareText(name) == 0)
            return container;
    return nullptr;
}

cAISvUserProcess::UserObjectInfo* cAISvUserProcess::findUserObjectInfo(const char* ownerClassName) const
{
    const char* wanted = ownerClassName ? ownerClassName : "";
    for (UserObjectInfo* info = mpFirstUserObject; info; info = info->mpNext)
        if (info->mpOwnerDTI && std::strcmp(info->mpOwnerDTI->getName(), wanted) == 0)
            return info;
    return nullptr;
}

void cAISvUserProcess::addUserObjectInfo(const KxDTI* type)
{
    if (!type)
        return;
    for (UserObjectInfo* info = mpFirstUserObject; info; info = info->mpNext)
        if (info->mpOwnerDTI->getID() == type->getID())
            return;
    auto* info = new UserObjectInfo;
    if (!info)
        return;
    info->mpOwnerDTI = type;
    info->mpPrev = mpLastUserObject;
    if (mpLastUserObject)
        mpLastUserObject->mpNext = info;
    else
        mpFirstUserObject = info;
    mpLastUserObject = info;
}

bool cAISvUserProcess::bindUserObject(KxObject* object)
{
    if (!object)
        return false;
    UserObjectInfo* info = findUserObjectInfo(object->getDTI()->getName());
    if (!info)
        return false;
    info->mPropertyList.clear();
    info->mpObject = object;
    object->registerProperties(&info->mPropertyList);
    return true;
}

cAIUserProcessContainer* cAISvUserProcess::getContainer(uint32_t index) const
{
    cAIUserProcessContainer* container = mpFirstContainer;
    for (; container && index > 0; --index)
        container = container->mpNext;
    return container;
}

uint32_t cAISvUserProcess::getContainerNum() const
{
    uint32_t n = 0;
    for (const cAIUserProcessContainer* c = mpFirstContainer; c; c = c->mpNext)
        ++n;
    return n;
}
