#include "engine/network/session/net_session_driver.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_steam_session.h"
#include "engine/network/session/net_connect.h"
#include "engine/network/session/net_match.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_listener.h"
#include "engine/network/session/net_system.h"

namespace nNetwork {

namespace {

constexpr int32_t kLanService = 6;
constexpr int32_t kPlatformService = 22;
// Session database state bits the driver keeps.
constexpr uint32_t kClosedToNew = 2;
constexpr uint32_t kInPlay = 4;

void putWord(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// A key list as the local-network session's attribute words.
void lanAttributes(const SearchKeyList& keys, uint8_t out[KxNetLanSession::kAttributesSize])
{
    std::memset(out, 0, KxNetLanSession::kAttributesSize);
    putWord(out, keys.Attribute);
    putWord(out + 4, keys.GameType);
    putWord(out + 8, keys.GameMode);
    putWord(out + 12, uint32_t(keys.Num));
    for (int32_t i = 0; i < SearchKeyList::kMaxKeys; ++i) {
        putWord(out + 16 + 8 * i, uint32_t(keys.mList[i].Type));
        putWord(out + 20 + 8 * i, keys.mList[i].Value);
    }
}

// The local-network search keys (the first nine attribute words) back into
// a key list.
void lanKeys(const uint32_t words[KxNetLanMessageBody::kSearchKeys], SearchKeyList& out)
{
    out = SearchKeyList{};
    out.Attribute = words[0];
    out.GameType = words[1];
    out.GameMode = words[2];
    out.Num = int32_t(words[3]);
    out.mList[0].Type = int32_t(words[4]);
    out.mList[0].Value = words[5];
    out.mList[1].Type = int32_t(words[6]);
    out.mList[1].Value = words[7];
    out.mList[2].Type = int32_t(words[8]);
}

void lanDescription(const KxNetLanSearchResult& r, LobbyInfo& out)
{
    out = LobbyInfo{};
    lanKeys(r.mKeys, out.mKeys);
    out.mBinary.mSize = int32_t(std::min<uint32_t>(r.mUserDataSize, BinaryBlock::kCapacity));
    std::memcpy(out.mBinary.mData, r.mUserData, size_t(out.mBinary.mSize));
    out.mMemberCount = int32_t(r.mCounters[0]);
    out.mMemberLimit = int32_t(r.mCounters[1]);
    out.mPrivateUsed = int32_t(r.mCounters[2]);
    out.mPrivateMax = int32_t(r.mCounters[3]);
    out.mPublicUsed = int32_t(r.mCounters[4]);
    out.mPublicMax = int32_t(r.mCounters[5]);
    out.mSessionId.mStamp = r.mSession.mStamp;
    for (int32_t i = 0; i < 4; ++i)
        out.mSessionId.mAddress[i] = uint8_t(r.mSession.mIp >> (24 - 8 * i));
    out.mSessionId.mPort = r.mSession.mPort;
}

} // namespace

void SessionDriver::PlatformReceiver::receive(int32_t route, const void* data, int32_t size)
{
    if (mpDriver->mpDriver && size > 0)
        mpDriver->queueLinkReport(LINK_DATA, 0, route, static_cast<const uint8_t*>(data), uint32_t(size));
}

void SessionDriver::queueLinkReport(LinkReportKind kind, uint32_t task, int32_t route, const uint8_t* data,
                                    uint32_t size)
{
    std::lock_guard<std::mutex> hold(mLinkReportLock);
    mLinkReports.push_back({kind, task, route, std::vector<uint8_t>(data, data + size)});
}

bool SessionDriver::hasLinkReports()
{
    std::lock_guard<std::mutex> hold(mLinkReportLock);
    return !mLinkReports.empty();
}

void SessionDriver::handOverLinkReports()
{
    std::vector<LinkReport> reports;
    {
        std::lock_guard<std::mutex> hold(mLinkReportLock);
        reports.swap(mLinkReports);
    }
    KxNetSession* p = mpSession ? mpSession->getPlatformSession() : nullptr;
    if (!p)
        return;
    for (const LinkReport& r : reports) {
        switch (r.mKind) {
            case LINK_DATA:
                p->onLinkData(r.mRoute, r.mData.data(), uint32_t(r.mData.size()));
                break;
            case LINK_CONNECTED:
                p->onLinkConnected(r.mTask, r.mRoute);
                break;
            case LINK_FAILED:
                p->onLinkFailed(r.mTask);
                break;
            case LINK_DISCONNECTED:
                p->onLinkDisconnected(r.mRoute);
                break;
        }
    }
}

SessionDriver::SessionDriver()
{
    mReceiver.mpDriver = this;
    mAttributesPtr.bind(&mAttributes);
    mFilterPtr.bind(&mFilter);
    mChosenPtr.bind(&mChosen);
}

SessionDriver::~SessionDriver()
{
    drop();
}

void SessionDriver::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_S32>(this, "mState", mState));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mCanHost", mCanHost));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpDriver", mpDriver, KX_PROP_TRANSIENT | KX_PROP_READONLY));
}

void SessionDriver::install(KxNetSession* platform, int32_t service)
{
    drop();
    mpDriver = platform;
    mService = service;
    mToldAny = false;
    if (!platform)
        return;
    platform->setEventReceiver(this);
    if (mpSession) {
        Callback::Entry& e = mpSession->getCallback().getEntry(kChannel);
        e.mpParent = &mReceiver;
        e.mBuffering = true;
        e.mRoute = true;
        mpSession->setPlatformSession(platform);
    }
}

void SessionDriver::drop()
{
    if (mpSession) {
        mpSession->getCallback().getEntry(kChannel).mpParent = nullptr;
        mpSession->setPlatformSession(nullptr);
    }
    if (mpDriver) {
        mpDriver->setEventReceiver(nullptr);
        delete mpDriver;
        mpDriver = nullptr;
    }
    mState = STATE_NONE;
    mTask = 0;
    mLostPending = mLeavePending = false;
    mLeaveDeadline = 0;
    std::lock_guard<std::mutex> hold(mLinkReportLock);
    mLinkReports.clear();
}

bool SessionDriver::request(int32_t kind, int32_t state, int32_t count, const uintptr_t* arguments)
{
    const uint32_t task = mpDriver->requestTask(kind, count, arguments);
    if (task == 0)
        return false;
    mTask = task;
    mState = state;
    return true;
}

void SessionDriver::newSessionKey()
{
    SessionDatabase& db = *mpSession->getDatabase();
    uint32_t key = 0;
    while (key == 0)
        key = mpSession->nextRandom();
    db.startKeyRing(key);
}

bool SessionDriver::prepare()
{
    if (mState != STATE_NONE || !mpSession)
        return false;
    if (!mpDriver && !mpSession->start())
        return false;
    mState = STATE_READY;
    return true;
}

bool SessionDriver::host()
{
    if (mState != STATE_READY || !mpDriver)
        return false;
    newSessionKey();
    if (isLan()) {
        lanAttributes(mAttributes, mLanAttributes);
        mLanUserData = KxNetLanUserData{};
        mLanUserData.mSize = std::clamp<int32_t>(mUserData.mSize, 0, int32_t(sizeof(mLanUserData.mBytes)));
        std::memcpy(mLanUserData.mBytes, mUserData.mData, size_t(mLanUserData.mSize));
        const uintptr_t a[4] = {uintptr_t(mLanAttributes), uintptr_t(&mLanUserData), uintptr_t(mMaxMembers),
                                uintptr_t(mPrivateSlots)};
        return request(KxNetSession::TASK_HOST, STATE_HOSTING, 4, a);
    }
    const uintptr_t a[4] = {uintptr_t(&mAttributes), uintptr_t(&mUserData), uintptr_t(mMaxMembers),
                            uintptr_t(mPrivateSlots)};
    return request(KxNetSession::TASK_HOST, STATE_HOSTING, 4, a);
}

bool SessionDriver::search()
{
    if ((mState != STATE_READY && mState != STATE_IN_SESSION) || !mpDriver)
        return false;
    mpSession->getDatabase()->setSearchResults(SessionDatabase::SearchResultList{});
    if (isLan()) {
        mLanFilter = KxNetLanSearchFilter{};
        const int32_t n = std::clamp<int32_t>(mFilter.Num, 0, SearchFilterList::kMaxFilters);
        for (int32_t i = 0; i < n; ++i) {
            const SearchFilterList::Filter& f = mFilter.mList[i];
            mLanFilter.mConditions[i] = {f.Target, f.Operator == 0 ? int32_t(KxNetLanSearchFilter::EQUAL) : f.Operator,
                                         f.Value};
        }
        mLanFilter.mCount = n;
        const uintptr_t a[3] = {uintptr_t(&mLanFilter), uintptr_t(mMaxResults), uintptr_t(mSearchFlags)};
        return request(KxNetSession::TASK_SEARCH, STATE_SEARCHING, 3, a);
    }
    const uintptr_t a[3] = {uintptr_t(&mFilter), uintptr_t(mMaxResults), uintptr_t(mSearchFlags)};
    return request(KxNetSession::TASK_SEARCH, STATE_SEARCHING, 3, a);
}

bool SessionDriver::join()
{
    if (mState != STATE_READY || !mpDriver)
        return false;
    if (isLan()) {
        // The chosen description names the host's session; the platform
        // joins with its own record of that answer.
        KxNetLanSearchResult results[KxNetLanSession::kMaxResults];
        const int32_t n = lan()->getSearchResults(results, KxNetLanSession::kMaxResults);
        int32_t found = -1;
        for (int32_t i = 0; i < n && found < 0; ++i) {
            LobbyInfo d;
            lanDescription(results[i], d);
            if (std::memcmp(&d.mSessionId.mStamp, &mChosen.mSessionId.mStamp, sizeof(uint32_t)) == 0 &&
                std::memcmp(d.mSessionId.mAddress, mChosen.mSessionId.mAddress, 4) == 0 &&
                d.mSessionId.mPort == mChosen.mSessionId.mPort)
                found = i;
        }
        if (found < 0)
            return false;
        mLanJoin = results[found];
        newSessionKey();
        const uintptr_t a[1] = {uintptr_t(&mLanJoin)};
        return request(KxNetSession::TASK_JOIN, STATE_JOINING, 1, a);
    }
    newSessionKey();
    const uintptr_t a[1] = {uintptr_t(&mChosen)};
    return request(KxNetSession::TASK_JOIN, STATE_JOINING, 1, a);
}

bool SessionDriver::barrier()
{
    if (mState != STATE_IN_SESSION || !mpDriver)
        return false;
    return request(KxNetSession::TASK_BARRIER, STATE_BARRIER, 0, nullptr);
}

bool SessionDriver::requestClose(bool closed)
{
    if (mState != STATE_IN_SESSION || !mpDriver)
        return false;
    const uintptr_t a[1] = {uintptr_t(closed ? 1 : 0)};
    return request(KxNetSession::TASK_CLOSE, closed ? STATE_CLOSING_TO_NEW : STATE_REOPENING, 1, a);
}

bool SessionDriver::requestInPlay(bool inPlay)
{
    if (mState != STATE_IN_SESSION || !mpDriver)
        return false;
    return inPlay ? request(KxNetSession::TASK_IN_PLAY, STATE_MARKING_IN_PLAY, 0, nullptr)
                  : request(KxNetSession::TASK_OUT_OF_PLAY, STATE_MARKING_OUT_OF_PLAY, 0, nullptr);
}

bool SessionDriver::leave()
{
    if (!mpDriver || mState == STATE_CLOSING)
        return false;
    SessionDatabase& db = *mpSession->getDatabase();
    mLeaveDeadline = KxNetClock::instance().now();
    if (db.getInfo().mMemberCount > 1) {
        mpSession->sendRemoteCall(RpcNetSystem_Leave(), Match::kOthers);
        mLeaveDeadline += kLeaveWaitMs;
        mLeaveFrames = kLeaveFrames;
    }
    db.mState &= ~SessionDatabase::STATE_IN_SESSION;
    mState = STATE_CLOSING;
    return true;
}

void SessionDriver::update()
{
    handOverLinkReports();
    if (!mpDriver)
        return;
    if (!mToldAny || mCanHost != mToldCanHost) {
        mpDriver->setMemberFlag(mCanHost ? 1 : 0);
        mToldCanHost = mCanHost;
        mToldAny = true;
    }
    mpDriver->update();
    if (mState != STATE_CLOSING)
        return;
    if (mLeaveDeadline != 0 && KxNetClock::instance().now() >= mLeaveDeadline && mLeaveFrames <= 0) {
        mpDriver->requestTask(KxNetSession::TASK_LEAVE);
        mLeaveDeadline = 0;
        mLeavePending = true;
    }
    --mLeaveFrames;
    if (mpSession->getConnect()->isIdle() && mLeaveDeadline == 0 && !mLostPending && !mLeavePending)
        mpSession->end();
}

void SessionDriver::recordError(const KxNetError* error)
{
    mpSession->setLastError(error);
    if (error)
        if (sNetwork* network = sNetwork::get())
            network->reportServiceError(error);
}

void SessionDriver::sync(bool takeCounts)
{
    if (mpDriver && mService == kPlatformService) {
        LobbyInfo info;
        static_cast<KxNetSteamSession*>(mpDriver)->getLobbyInfo(info);
        mpSession->getDatabase()->refreshInfo(info, false, takeCounts);
    }
}

void SessionDriver::addOwnMember()
{
    KxNetSessionMemberView views[KxNetLanSession::kMembers];
    if (isLan())
        lan()->getMembers(views);
    else if (mService == kPlatformService)
        static_cast<KxNetSteamSession*>(mpDriver)->getMembers(views);
    SessionDatabase& db = *mpSession->getDatabase();
    for (int32_t i = 0; i < KxNetLanSession::kMembers; ++i) {
        const KxNetSessionMemberView& v = views[i];
        if (!v.mSelf || v.mSlot < 0 || v.mSlot >= SessionDatabase::kMembers || db.isMemberValid(v.mSlot))
            continue;
        db.addSelf(v.mSlot, v);
        mpSession->refreshSelfId(v.mId);
    }
}

void SessionDriver::takeSearchResults()
{
    auto list = std::make_unique<SessionDatabase::SearchResultList>();
    if (isLan()) {
        KxNetLanSearchResult results[KxNetLanSession::kMaxResults];
        const int32_t n =
            std::min(lan()->getSearchResults(results, KxNetLanSession::kMaxResults), SessionDatabase::kMaxResults);
        list->mCount = n;
        for (int32_t i = 0; i < n; ++i) {
            lanDescription(results[i], list->mResults[i].mInfo);
            std::memcpy(list->mResults[i].mName, results[i].mName,
                        std::min(sizeof(list->mResults[i].mName), sizeof(results[i].mName)));
            list->mResults[i].mLobbyId.assign(results[i].mHostId);
        }
    } else if (mService == kPlatformService) {
        KxNetLobbyResult results[KxNetSteamSession::kMaxResults];
        const int32_t n = std::min(
            static_cast<KxNetSteamSession*>(mpDriver)->getSearchResults(results, KxNetSteamSession::kMaxResults),
            SessionDatabase::kMaxResults);
        list->mCount = n;
        for (int32_t i = 0; i < n; ++i) {
            list->mResults[i].mInfo = results[i].mInfo;
            std::memcpy(list->mResults[i].mName, results[i].mName, sizeof(list->mResults[i].mName));
            list->mResults[i].mLobbyId.assign(results[i].mOwnerId);
        }
    }
    mpSession->getDatabase()->setSearchResults(*list);
}

void SessionDriver::onSessionClosed(KxNetSession*)
{
    mLostPending = false;
}

void SessionDriver::onSessionFatal(KxNetSession*, const KxNetError& error)
{
    mLostPending = true;
    mLeaveDeadline = 0;
    mpSession->getDatabase()->mState &= ~SessionDatabase::STATE_IN_SESSION;
    if (mpSession->mAttr & 1) {
        const int32_t failed = mState == STATE_HOSTING          ? 16
                               : mState == STATE_SEARCHING      ? 18
                               : mState == STATE_JOINING        ? 20
                               : mState == STATE_CLOSING_TO_NEW ? 23
                                                                : 0;
        if (failed != 0)
            answer(failed, &error);
    }
    recordError(&error);
    mpSession->notifyListeners([&](SessionListener& l) { l.onError(&error); });
    mState = STATE_CLOSING;
}

void SessionDriver::onSessionTaskReport(KxNetSession*, int32_t slot, uint32_t sequence, const KxNetError* failure)
{
    if (sequence == mTask)
        mTask = 0;
    answer(slot, failure);
}

void SessionDriver::answer(int32_t slot, const KxNetError* failure)
{
    SessionDatabase& db = *mpSession->getDatabase();
    auto notify = [&](auto f) { mpSession->notifyListeners(f); };
    switch (slot) {
        case 15: // host succeeded
            if (mState != STATE_HOSTING)
                return;
            db.mState |= SessionDatabase::STATE_IN_SESSION;
            addOwnMember();
            sync(false);
            mState = STATE_IN_SESSION;
            notify([](SessionListener& l) { l.onHostResult(true, nullptr); });
            if (db.isMemberValid(db.getSelfIndex()))
                notify(
                    [&](SessionListener& l) { l.onMemberAdded(db.getSelfIndex(), db.getMember(db.getSelfIndex())); });
            return;
        case 16:
            if (mState != STATE_HOSTING)
                return;
            mState = STATE_READY;
            recordError(failure);
            notify([&](SessionListener& l) { l.onHostResult(false, failure); });
            return;
        case 17:
        case 18:
            if (mState != STATE_SEARCHING)
                return;
            mState = (db.mState & SessionDatabase::STATE_IN_SESSION) ? STATE_IN_SESSION : STATE_READY;
            if (slot == 18)
                recordError(failure);
            notify([&](SessionListener& l) { l.onSearchResult(slot == 17, slot == 17 ? nullptr : failure); });
            return;
        case 19:
            if (mState != STATE_JOINING)
                return;
            mpDriver->setMemberFlag(mCanHost ? 1 : 0);
            db.mState |= SessionDatabase::STATE_IN_SESSION;
            addOwnMember();
            sync(false);
            mState = STATE_IN_SESSION;
            notify([](SessionListener& l) { l.onJoinResult(true, nullptr); });
            if (db.isMemberValid(db.getSelfIndex()))
                notify(
                    [&](SessionListener& l) { l.onMemberAdded(db.getSelfIndex(), db.getMember(db.getSelfIndex())); });
            return;
        case 20:
            if (mState != STATE_JOINING)
                return;
            mpSession->getConnect()->closeAll();
            mState = STATE_READY;
            recordError(failure);
            notify([&](SessionListener& l) { l.onJoinResult(false, failure); });
            return;
        case 21:
            mLeavePending = false;
            return;
        case 22:
        case 23: {
            if (mState != STATE_CLOSING_TO_NEW && mState != STATE_REOPENING)
                return;
            const bool closed = slot == 22 ? mState == STATE_CLOSING_TO_NEW : (db.mState & kClosedToNew) != 0;
            if (slot == 22)
                db.mState = closed ? db.mState | kClosedToNew : db.mState & ~kClosedToNew;
            mState = STATE_IN_SESSION;
            notify([&](SessionListener& l) { l.onCloseResult(slot == 22, closed, slot == 22 ? nullptr : failure); });
            return;
        }
        case 24:
            if (mState != STATE_BARRIER)
                return;
            mState = STATE_IN_SESSION;
            notify([](SessionListener& l) { l.onBarrierDone(); });
            return;
        case 25:
            if (mState != STATE_MARKING_IN_PLAY)
                return;
            db.mState |= kInPlay;
            mState = STATE_IN_SESSION;
            notify([](SessionListener& l) { l.onInPlay(); });
            return;
        case 26:
            if (mState != STATE_MARKING_OUT_OF_PLAY)
                return;
            db.mState &= ~kInPlay;
            mState = STATE_IN_SESSION;
            notify([](SessionListener& l) { l.onOutOfPlay(); });
            return;
        default:
            return;
    }
}

void SessionDriver::onMemberAdded(KxNetSession*, const KxNetSessionMemberView& view)
{
    SessionDatabase& db = *mpSession->getDatabase();
    if (view.mSlot < 0 || view.mSlot >= SessionDatabase::kMembers)
        return;
    if (view.mSelf) {
        db.addSelf(view.mSlot, view);
        mpSession->setSelfId(view.mId);
    } else {
        db.addRemote(view.mSlot, view);
    }
    if (!db.isMemberValid(view.mSlot))
        return;
    sync(false);
    if (Match* match = mpSession->getMatch())
        match->memberJoined(view.mSlot);
    if (!view.mSelf)
        mpSession->notifyListeners([&](SessionListener& l) { l.onMemberAdded(view.mSlot, db.getMember(view.mSlot)); });
}

void SessionDriver::onMemberRemoved(KxNetSession*, const KxNetSessionMemberView& view)
{
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t m = view.mSlot;
    if (m < 0 || m >= SessionDatabase::kMembers || m == db.getSelfIndex() || view.mSelf || !db.isMemberValid(m))
        return;
    mpSession->getTagChecker().onMemberRemoved(m);
    mpSession->notifyListeners([&](SessionListener& l) { l.onMemberRemoved(m, db.getMember(m)); });
    mpSession->getConnect()->closeRoute(db.getMember(m).mRouteIndex, nullptr);
    db.removeMember(m, view);
    sync(false);
}

void SessionDriver::onHostMemberSet(KxNetSession*, const KxNetSessionMemberView& view)
{
    SessionDatabase& db = *mpSession->getDatabase();
    db.setHost(view.mSlot);
    sync(false);
    if (Match* match = mpSession->getMatch())
        match->hostMemberSet(view.mSlot);
    if (db.isMemberValid(view.mSlot))
        mpSession->notifyListeners([&](SessionListener& l) { l.onHostChanged(view.mSlot, db.getMember(view.mSlot)); });
}

void SessionDriver::onSessionFlagsChanged(KxNetSession*, bool closed)
{
    SessionDatabase& db = *mpSession->getDatabase();
    db.mState = closed ? db.mState | kClosedToNew : db.mState & ~kClosedToNew;
}

void SessionDriver::onSearchResults(KxNetSession*, int32_t count)
{
    takeSearchResults();
    mpSession->notifyListeners([&](SessionListener& l) { l.onSearchResults(count); });
}

void SessionDriver::onSearchDetails(KxNetSession*, int32_t index, const uint8_t* data, uint32_t size)
{
    mpSession->getDatabase()->setSearchDetails(index, data, size);
}

void SessionDriver::onSearchResponseTime(KxNetSession*, int32_t index, uint64_t milliseconds)
{
    mpSession->getDatabase()->setSearchResponseTime(index, milliseconds);
}

bool SessionDriver::connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId& id, const KxNetAddress& at)
{
    if (!outTask)
        return false;
    KxNetLinkRequest where;
    where.mPeer = at;
    if (isLan())
        where.mLocalPort = lan()->getAddressP2p().mPort.mData;
    else
        where.mPlatformId = id.getU64();
    const uint32_t task = ++mNextConnect;
    if (mpDriver)
        if (const KxNetUser* user = mpSession->getUser())
            mpSession->refreshSelfId(user->getUniqueId());
    if (mpSession->getConnect()->openRoute(task, id, where) < 0)
        return false;
    *outTask = task;
    return true;
}

int32_t SessionDriver::sendToMember(KxNetSession*, int32_t route, const uint8_t* data, uint32_t size)
{
    const uint32_t flags = 3u << Session::SEND_SLOT_SHIFT | Session::SEND_ROUTE | Session::SEND_RELIABLE;
    return mpSession->send(data, size, uint32_t(route), flags, kChannel) ? int32_t(size) : -1;
}

void SessionDriver::disconnectMember(KxNetSession*, int32_t route)
{
    mpSession->getConnect()->closeRoute(route, nullptr);
}

} // namespace nNetwork
