#include "engine/network/session/net_session_database.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_record_handle.h"

namespace nNetwork {

SessionDatabase::SessionDatabase()
    : mpResultsPtr(std::make_unique<SearchResultListPtr>()), mpInfoPtr(std::make_unique<SessionInfoPtr>())
{
    mpResultsPtr->bind(&mSearch);
    mpInfoPtr->bind(&mInfo);
    reset();
}

SessionDatabase::~SessionDatabase() = default;

void SessionDatabase::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    using D = SessionDatabase;
    constexpr uint16_t kPart = KX_PROP_TRANSIENT;
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "SEARCH RESULT LIST", static_cast<KxObject*>(mpResultsPtr.get()), kPart));
    list->addProperty(P::accessor<P::TYPE_CLASS, &D::getMemberAt, nullptr, &D::memberCount>(this, "MEMBER LIST",
                                                                                            kPart | KX_PROP_ARRAY));
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &D::getRouteAt, nullptr, &D::routeCount>(this, "ROUTE LIST", kPart | KX_PROP_ARRAY));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "SESSION INFO", static_cast<KxObject*>(mpInfoPtr.get()), kPart));
    list->addProperty(P::member<P::TYPE_U32>(this, "SESSION STATE", mState));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSelfKey", mSelfKey));
    list->addProperty(P::accessor<P::TYPE_U32, &D::getBroadcastSendRate>(this, "BroadcastSendRate", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &D::getBroadcastRecvRate>(this, "BroadvastRecvRate", KX_PROP_READONLY));
}

void SessionDatabase::reset()
{
    for (Member& m : mMembers)
        m.clear();
    mInfo = LobbyInfo{};
    std::memset(mLocalUserData, 0, sizeof(mLocalUserData));
    mState = 0;
    mHostIndex = -1;
    mSelfIndex = -1;
    mBroadcastSend.reset();
    mBroadcastRecv.reset();
}

void SessionDatabase::addSelf(int32_t index, const KxNetSessionMemberView& view)
{
    if (index < 0 || index >= kMembers)
        return;
    Member& m = mMembers[index];
    m.setView(view);
    if (view.mHost)
        mHostIndex = index;
    m.setFlag(Member::FLAG_SELF, true);
    m.mId = mSelfKey;
    m.mRouteIndex = -1;
    m.setNewbie(true);
    m.mTag = 1;
    std::memcpy(m.mUserData, mLocalUserData, sizeof(m.mUserData));
    ++mInfo.mMemberCount;
    ++(view.mPrivate ? mInfo.mPrivateUsed : mInfo.mPublicUsed);
    mSelfIndex = index;
}

void SessionDatabase::addRemote(int32_t index, const KxNetSessionMemberView& view)
{
    int32_t route = -1;
    for (int32_t i = 0; i < kRoutes && route < 0; ++i)
        if (mRoutes[i].mMemberIndex < 0 && mRoutes[i].mPeerUniqueId.equals(&view.mId))
            route = i;
    if (route < 0 || index < 0 || index >= kMembers || mMembers[index].isValid())
        return;
    Route& r = mRoutes[route];
    r.mMemberIndex = index;
    Member& m = mMembers[index];
    m.setView(view);
    if (view.mHost)
        mHostIndex = index;
    m.mRouteIndex = route;
    m.setFlag(Member::FLAG_SELF, false);
    m.mId = r.mId;
    m.setNewbie(true);
    std::memcpy(m.mUserData, r.mUserData, sizeof(m.mUserData));
    ++mInfo.mMemberCount;
    ++(view.mPrivate ? mInfo.mPrivateUsed : mInfo.mPublicUsed);
}

void SessionDatabase::removeMember(int32_t index, const KxNetSessionMemberView& view)
{
    if (index < 0 || index >= kMembers)
        return;
    mMembers[index].clear();
    --mInfo.mMemberCount;
    --(view.mPrivate ? mInfo.mPrivateUsed : mInfo.mPublicUsed);
}

void SessionDatabase::setHost(int32_t index)
{
    // An invalid index changes nothing: the host keeps its mark too.
    if (!isMemberValid(index))
        return;
    if (isMemberValid(mHostIndex))
        mMembers[mHostIndex].mView.mHost = false;
    mMembers[index].mView.mHost = true;
    mHostIndex = index;
}

bool SessionDatabase::isMemberValid(int32_t index) const
{
    return index >= 0 && index < kMembers && mMembers[index].isValid();
}

int32_t SessionDatabase::findRouteByKey(uint32_t key) const
{
    for (int32_t i = 0; i < kRoutes; ++i)
        if (mRoutes[i].mPeerKey == key)
            return i;
    return -1;
}

int32_t SessionDatabase::findRouteById(const KxNetUniqueId& id) const
{
    for (int32_t i = 0; i < kRoutes; ++i)
        if (mRoutes[i].mPeerUniqueId.equals(&id))
            return i;
    return -1;
}

int32_t SessionDatabase::findRouteByMemberId(uint32_t id) const
{
    for (int32_t i = 0; i < kRoutes; ++i)
        if (mRoutes[i].mId == id)
            return i;
    return -1;
}

void SessionDatabase::refreshInfo(const LobbyInfo& fresh, bool takeUserWords, bool takeCounts)
{
    const LobbyInfo before = mInfo;
    mInfo = fresh;
    if (!takeCounts) {
        mInfo.mMemberCount = before.mMemberCount;
        mInfo.mPrivateUsed = before.mPrivateUsed;
        mInfo.mPublicUsed = before.mPublicUsed;
    }
    if (!takeUserWords)
        mInfo.mBinary = before.mBinary;
}

void SessionDatabase::setSearchResults(const SearchResultList& list)
{
    const int32_t count = list.mCount < 0 ? 0 : (list.mCount > kMaxResults ? kMaxResults : list.mCount);
    mSearch.mCount = count;
    for (int32_t i = 0; i < count; ++i) {
        SearchResult& r = mSearch.mResults[i];
        r.mInfo = list.mResults[i].mInfo;
        std::memcpy(r.mName, list.mResults[i].mName, sizeof(r.mName));
        r.mName[SearchResult::kNameSize - 1] = 0;
        r.mLobbyId.assign(list.mResults[i].mLobbyId);
        r.mResponseTime = 0;
    }
}

void SessionDatabase::setSearchDetails(int32_t index, const uint8_t* data, uint32_t size)
{
    if (index < 0 || index >= mSearch.mCount || !data)
        return;
    BinaryBlock& b = mSearch.mResults[index].mInfo.mBinary;
    b = BinaryBlock{};
    b.mSize = int32_t(std::min(size, BinaryBlock::kCapacity));
    std::memcpy(b.mData, data, size_t(b.mSize));
}

void SessionDatabase::setSearchResponseTime(int32_t index, uint64_t milliseconds)
{
    if (index >= 0 && index < mSearch.mCount)
        mSearch.mResults[index].mResponseTime = milliseconds;
}

void SessionDatabase::startKeyRing(uint32_t ownKey)
{
    mSelfKey = ownKey;
    std::memset(mKeys, 0, sizeof(mKeys));
    mKeys[0] = ownKey;
    mKeyPosition = 1;
}

void SessionDatabase::addKey(uint32_t key)
{
    mKeys[mKeyPosition] = key;
    mKeyPosition = (mKeyPosition + 1) % kKeyRing;
}

bool SessionDatabase::isKeyKnown(uint32_t key) const
{
    for (uint32_t k : mKeys)
        if (k == key)
            return true;
    return false;
}

} // namespace nNetwork
