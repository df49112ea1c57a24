#include "engine/ai/system/ais_resource.h"

#include <algorithm>
#include <vector>

#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"

KX_DTI_DEFINE(rAI, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAI::TaskPerformanceInfo, "rAI::TaskPerformanceInfo", KxObject, 0, 0,
                     KxDTIFor<rAI::TaskPerformanceInfo>)
KX_DTI_DEFINE_RECORD(rAI::TaskPerformanceInfo::LOD, "rAI::TaskPerformanceInfo::LOD", nAI::TaskPerformanceInfo::LOD, 0,
                     0, KxDTIFor<rAI::TaskPerformanceInfo::LOD>)

namespace {

// While a load runs on this thread, records given up go here instead of
// being deleted: the loader's object table still names them, and a later
// value of the file may hand one back.
thread_local std::vector<KxObject*>* tGivenUp = nullptr;

void giveUp(KxObject* record)
{
    if (!record)
        return;
    if (tGivenUp)
        tGivenUp->push_back(record);
    else
        delete record;
}

} // namespace

template <class T>
void cAIRecordList<T>::set(uint32_t i, KxObject* object)
{
    if (i >= mCount || mpItems[i] == object)
        return;
    if (object && !object->isKindOf(&T::DTI()))
        return;
    giveUp(mpItems[i]);
    mpItems[i] = static_cast<T*>(object);
}

template <class T>
bool cAIRecordList<T>::resize(uint32_t n)
{
    for (uint32_t i = 0; i < mCount; ++i)
        giveUp(mpItems[i]);
    detach();
    if (n == 0)
        return true;
    // A file holds at most kObjectTable records; a longer list could only
    // be a bad count.
    if (n > rAI::kObjectTable)
        return false;
    mpItems = static_cast<T**>(nAI::allocArray(rAI::DTI(), std::size_t(n) * sizeof(T*)));
    if (!mpItems)
        return false;
    std::fill_n(mpItems, n, nullptr);
    mCount = n;
    return true;
}

template <class T>
void cAIRecordList<T>::detach()
{
    nAI::freeArray(rAI::DTI(), mpItems);
    mpItems = nullptr;
    mCount = 0;
}

template class cAIRecordList<rAI::TaskPerformanceInfo>;
template class cAIRecordList<rAI::TaskPerformanceInfo::LOD>;

void rAI::TaskPerformanceInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mDTIName", mDTIName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPerformanceIndicator", mPerformanceIndicator));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mAllowTime", mAllowTime));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mOverloadManageType", mOverloadManageType));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &TaskPerformanceInfo::getLOD, &TaskPerformanceInfo::setLOD,
                             &TaskPerformanceInfo::getLODCount, &TaskPerformanceInfo::resizeLODs>(this, "mpLODList",
                                                                                                  KX_PROP_ARRAY));
}

rAI::rAI()
{
    setAttr(0x12);
}

rAI::~rAI()
{
    clearTaskPerformanceInfoList();
}

void rAI::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_F32>(this, "mTaskPerformanceIndicator", mTaskPerformanceIndicator));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &rAI::getInfo, &rAI::setInfo, &rAI::getInfoCount,
                             &rAI::resizeInfos>(this, "mpTaskPerformanceInfoList", KX_PROP_ARRAY | KX_PROP_SCENE));
}

bool rAI::load(KxStream* stream)
{
    clearTaskPerformanceInfoList();
    std::vector<KxObject*> givenUp;
    tGivenUp = &givenUp;
    KxQfs qfs(kObjectTable);
    const bool read = qfs.load(stream, kFormat, this) == this;
    tGivenUp = nullptr;

    // Every record the list holds is owned exactly once from here on.
    std::vector<KxObject*> held;
    bool shared = false;
    auto hold = [&](KxObject* record) {
        if (std::find(held.begin(), held.end(), record) != held.end())
            return false;
        held.push_back(record);
        return true;
    };
    for (uint32_t i = 0; i < mpTaskPerformanceInfoList.getCount(); ++i) {
        TaskPerformanceInfo* info = mpTaskPerformanceInfoList.get(i);
        if (!info)
            continue;
        if (!hold(info)) {
            mpTaskPerformanceInfoList.forget(i);
            shared = true;
            continue;
        }
        for (uint32_t j = 0; j < info->mpLODList.getCount(); ++j) {
            if (TaskPerformanceInfo::LOD* lod = info->mpLODList.get(j); lod && !hold(lod)) {
                info->mpLODList.forget(j);
                shared = true;
            }
        }
    }

    // Records given up during the load that nothing holds are deleted once;
    // a given-up record's own list may name held records, so it lets go of
    // them first.
    std::vector<KxObject*> dead;
    for (size_t k = 0; k < givenUp.size(); ++k) {
        KxObject* record = givenUp[k];
        if (std::find(held.begin(), held.end(), record) != held.end() ||
            std::find(dead.begin(), dead.end(), record) != dead.end())
            continue;
        dead.push_back(record);
        if (record->isKindOf(&TaskPerformanceInfo::DTI())) {
            auto& lods = static_cast<TaskPerformanceInfo*>(record)->mpLODList;
            for (uint32_t j = 0; j < lods.getCount(); ++j)
                if (TaskPerformanceInfo::LOD* lod = lods.get(j))
                    givenUp.push_back(lod);
            lods.detach();
        }
    }
    for (KxObject* record : dead)
        delete record;

    if (read && !shared)
        return true;
    clearTaskPerformanceInfoList();
    return false;
}
