#include "engine/ai/fsm/ai_sv_fsm.h"

#include <atomic>

#include "engine/ai/fsm/ai_fsm.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAISvFSM, cAIService, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvFSM::FSMInfo, "cAISvFSM::FSMInfo", KxObject, 0, 0, KxDTIFor<cAISvFSM::FSMInfo>)

using P = KxProperty;

namespace {
// Entry ids: a serial, so that two living entries never share one.
std::atomic<uint32_t> gNextInfoID{1};
} // namespace

cAISvFSM::FSMInfo::FSMInfo() : mInfoID(gNextInfoID.fetch_add(1, std::memory_order_relaxed)) {}

void cAISvFSM::FSMInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &FSMInfo::getInfoID, &FSMInfo::ignoreID>(this, "mInfoID"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &FSMInfo::getFSMObject, &FSMInfo::ignoreFSM>(this, "mpFSM"));
}

KxObject* cAISvFSM::FSMInfo::getFSMObject()
{
    return mpFSM;
}

cAISvFSM::~cAISvFSM()
{
    for (FSMInfo* info = mpFirstInfo; info;) {
        FSMInfo* next = info->mpNext;
        delete info;
        info = next;
    }
    mpFirstInfo = mpLastInfo = nullptr;
}

void cAISvFSM::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAISvFSM::getInfoObject, &cAISvFSM::ignoreInfo, &cAISvFSM::getInfoCount,
                    &cAISvFSM::ignoreResize>(this, "mFSMList", KX_PROP_SCENE | KX_PROP_ARRAY));
}

void cAISvFSM::addFSM(cAIFSM* fsm)
{
    if (!fsm)
        return;
    auto* info = new FSMInfo;
    if (!info)
        return;
    info->mpFSM = fsm;
    info->mpService = this;
    lock();
    info->mpPrev = mpLastInfo;
    if (mpLastInfo)
        mpLastInfo->mpNext = info;
    else
        mpFirstInfo = info;
    mpLastInfo = info;
    unlock();
}

void cAISvFSM::removeFSM(cAIFSM* fsm)
{
    lock();
    FSMInfo* info = mpFirstInfo;
    while (info && info->mpFSM != fsm)
        info = info->mpNext;
    if (info) {
        (info->mpPrev ? info->mpPrev->mpNext : mpFirstInfo) = info->mpNext;
        (info->mpNext ? info->mpNext->mpPrev : mpLastInfo) = info->mpPrev;
    }
    unlock();
    delete info;
}

cAISvFSM::FSMInfo* cAISvFSM::getFSMInfo(uint32_t index)
{
    lock();
    FSMInfo* info = mpFirstInfo;
    for (; info && index > 0; --index)
        info = info->mpNext;
    unlock();
    return info;
}

uint32_t cAISvFSM::getFSMInfoNum()
{
    lock();
    uint32_t n = 0;
    for (const FSMInfo* info = mpFirstInfo; info; info = info->mpNext)
        ++n;
    unlock();
    return n;
}
