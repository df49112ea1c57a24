#include "engine/network/session/net_record_handle.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nNetwork::SearchKeyPtr, "nNetwork::SearchKeyPtr", KxObject, 0, 0, KxDTIFor<nNetwork::SearchKeyPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SearchKeyListPtr, "nNetwork::SearchKeyListPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SearchKeyListPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SearchFilterPtr, "nNetwork::SearchFilterPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SearchFilterPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::BinaryPtr, "nNetwork::BinaryPtr", KxObject, 0, 0, KxDTIFor<nNetwork::BinaryPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SessionInfoPtr, "nNetwork::SessionInfoPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SessionInfoPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SearchResultPtr, "nNetwork::SearchResultPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SearchResultPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SearchResultListPtr, "nNetwork::SearchResultListPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SearchResultListPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::ScoreOptionPtr, "nNetwork::ScoreOptionPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::ScoreOptionPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::UpdaterPtr, "nNetwork::UpdaterPtr", KxObject, 0, 0, KxDTIFor<nNetwork::UpdaterPtr>)
KX_DTI_DEFINE_RECORD(nNetwork::SearchFilterListPtr, "nNetwork::SearchFilterListPtr", KxObject, 0, 0,
                     KxDTIFor<nNetwork::SearchFilterListPtr>)

namespace nNetwork {

namespace {

using P = KxProperty;

// The list handles' array of child handles.
constexpr uint16_t kChildArray = KX_PROP_TRANSIENT | KX_PROP_ARRAY;

void addTrace(KxPropertyList* list, KxObject* owner)
{
    list->addProperty(P::initEvent(owner, P::TYPE_EVENT, "Trace", nullptr));
}

} // namespace

void SearchKeyPtr::bind(SearchKeyList::Key* key)
{
    mpType = key ? &key->Type : nullptr;
    mpValue = key ? &key->Value : nullptr;
}

void SearchKeyPtr::bind(int32_t* type, uint32_t* value)
{
    mpType = type && value ? type : nullptr;
    mpValue = type && value ? value : nullptr;
}

void SearchKeyPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpType)
        return;
    list->addProperty(P::member<P::TYPE_S32>(this, "Type", *mpType));
    list->addProperty(P::member<P::TYPE_U32>(this, "Value", *mpValue));
}

void SearchKeyListPtr::bind(SearchKeyList* record)
{
    mpRecord = record;
    for (int32_t i = 0; i < SearchKeyList::kMaxKeys; ++i)
        mList[i].bind(record ? &record->mList[i] : nullptr);
}

void SearchKeyListPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    addTrace(list, this);
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", mpRecord->Attribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "GameType", mpRecord->GameType));
    list->addProperty(P::member<P::TYPE_U32>(this, "GameMode", mpRecord->GameMode));
    list->addProperty(P::member<P::TYPE_S32>(this, "Num", mpRecord->Num));
    list->addProperty(P::initMember(this, P::TYPE_CLASS, "mList", static_cast<KxObject*>(&mList[0]), kChildArray,
                                    SearchKeyList::kMaxKeys));
}

void SearchFilterPtr::bind(SearchFilterList::Filter* record)
{
    mpRecord = record;
    if (record)
        mKey.bind(&record->Type, &record->Value);
    else
        mKey.bind(nullptr);
}

void SearchFilterPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    mKey.registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "Operator", mpRecord->Operator));
    list->addProperty(P::member<P::TYPE_S32>(this, "Target", mpRecord->Target));
}

void SearchFilterListPtr::bind(SearchFilterList* record)
{
    mpRecord = record;
    for (int32_t i = 0; i < SearchFilterList::kMaxFilters; ++i)
        mList[i].bind(record ? &record->mList[i] : nullptr);
}

void SearchFilterListPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    addTrace(list, this);
    list->addProperty(P::member<P::TYPE_U32>(this, "ProcIndex", mpRecord->ProcIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", mpRecord->Attribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "GameType", mpRecord->GameType));
    list->addProperty(P::member<P::TYPE_U32>(this, "GameMode", mpRecord->GameMode));
    list->addProperty(P::member<P::TYPE_S32>(this, "NumUsers", mpRecord->NumUsers));
    list->addProperty(P::member<P::TYPE_S32>(this, "Num", mpRecord->Num));
    list->addProperty(P::initMember(this, P::TYPE_CLASS, "mList", static_cast<KxObject*>(&mList[0]), kChildArray,
                                    SearchFilterList::kMaxFilters));
}

void BinaryPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpBinary)
        return;
    list->addProperty(P::member<P::TYPE_U8>(this, "mpBinary->mBuffer", mpBinary->mData));
    list->addProperty(P::member<P::TYPE_S32>(this, "mpBinary->mDataLength", mpBinary->mSize));
}

void BinaryPtr::setBlock(const void* data, uint32_t size)
{
    if (!mpBinary)
        return;
    *mpBinary = BinaryBlock{};
    if (!data)
        return;
    const uint32_t n = std::min(size, BinaryBlock::kCapacity);
    std::memcpy(mpBinary->mData, data, n);
    mpBinary->mSize = int32_t(n);
}

void SessionInfoPtr::bind(LobbyInfo* record)
{
    mpRecord = record;
    mKeys.bind(record ? &record->mKeys : nullptr);
    mBinary.bind(record ? &record->mBinary : nullptr);
}

void SessionInfoPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "SEARCH KEY LIST", static_cast<KxObject*>(&mKeys), KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "NONCE", mpRecord->mSessionId.mStamp));
    list->addProperty(P::member<P::TYPE_U8>(this, "IP", mpRecord->mSessionId.mAddress));
    list->addProperty(P::member<P::TYPE_U16>(this, "PORT", mpRecord->mSessionId.mPort));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "mBinary", static_cast<KxObject*>(&mBinary), KX_PROP_TRANSIENT));
}

void SearchResultPtr::bind(SessionDatabase::SearchResult* record)
{
    mpRecord = record;
    mInfo.bind(record ? &record->mInfo : nullptr);
}

void SearchResultPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    list->addProperty(P::accessor<P::TYPE_CSTRING, &SearchResultPtr::getName>(this, "Name", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U64>(this, "Rtt", mpRecord->mResponseTime));
    mInfo.registerProperties(list);
}

void SearchResultListPtr::bind(SessionDatabase::SearchResultList* record)
{
    mpRecord = record;
    for (int32_t i = 0; i < SessionDatabase::kMaxResults; ++i)
        mList[i].bind(nullptr);
}

uint32_t SearchResultListPtr::getCount() const
{
    return mpRecord && mpRecord->mCount > 0 ? uint32_t(mpRecord->mCount) : 0;
}

void SearchResultListPtr::setCount(uint32_t count)
{
    if (mpRecord)
        mpRecord->mCount = int32_t(std::min<uint32_t>(count, SessionDatabase::kMaxResults));
}

KxObject* SearchResultListPtr::getResult(uint32_t i)
{
    if (!mpRecord || i >= uint32_t(SessionDatabase::kMaxResults))
        return nullptr;
    mList[i].bind(&mpRecord->mResults[i]);
    return &mList[i];
}

void SearchResultListPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &SearchResultListPtr::getResult, nullptr, &SearchResultListPtr::getCount,
                    &SearchResultListPtr::setCount>(this, "SearchResultList", KX_PROP_TRANSIENT | KX_PROP_ARRAY));
}

void ScoreOptionPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    using S = ScoreOptionPtr;
    list->addProperty(P::member<P::TYPE_U8>(this, "Kind", mpRecord->mKind));
    list->addProperty(P::accessor<P::TYPE_S8, &S::getInt8, &S::setInt8>(this, "Int8"));
    list->addProperty(P::accessor<P::TYPE_S16, &S::getInt16, &S::setInt16>(this, "Int16"));
    list->addProperty(P::accessor<P::TYPE_S32, &S::getInt32, &S::setInt32>(this, "Int32"));
    list->addProperty(P::accessor<P::TYPE_S64, &S::getInt64, &S::setInt64>(this, "Int64"));
    list->addProperty(P::accessor<P::TYPE_F32, &S::getFloat32, &S::setFloat32>(this, "Float32"));
    list->addProperty(P::accessor<P::TYPE_F64, &S::getFloat64, &S::setFloat64>(this, "Float64"));
    list->addProperty(P::accessor<P::TYPE_U64, &S::getTime, &S::setTime>(this, "Time"));
}

void UpdaterPtr::bind(KxNetScoreUpdate* record)
{
    mpRecord = record;
    for (int32_t i = 0; i < KxNetScoreUpdate::kMaxOptions; ++i)
        mList[i].bind(record ? &record->mOptions[i] : nullptr);
}

void UpdaterPtr::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    if (!mpRecord)
        return;
    list->addProperty(P::member<P::TYPE_S32>(this, "BoardId", mpRecord->mBoard));
    list->addProperty(P::initMember(this, P::TYPE_CLASS, "UniqueId", static_cast<KxObject*>(&mpRecord->mUniqueId),
                                    KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_S64>(this, "Value", mpRecord->mValue));
    list->addProperty(P::member<P::TYPE_S32>(this, "OptionNum", mpRecord->mOptionNum));
    list->addProperty(P::initMember(this, P::TYPE_CLASS, "mScoreOptionPtr", static_cast<KxObject*>(&mList[0]),
                                    kChildArray, KxNetScoreUpdate::kMaxOptions));
}

} // namespace nNetwork
