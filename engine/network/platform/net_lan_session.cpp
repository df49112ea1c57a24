#include "engine/network/platform/net_lan_session.h"

#include <cstring>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_socket.h"
#include "engine/network/platform/net_win_socket.h"

namespace {

enum Counter : int32_t { MEMBERS, MAXIMUM, PRIVATE_USED, PRIVATE_MAX, PUBLIC_USED, PUBLIC_MAX };

enum JoinPhase : int32_t { JOIN_START, JOIN_REPLY, JOIN_LINK };
enum SearchPhase : int32_t { SEARCH_START, SEARCH_RESULTS, SEARCH_DETAILS };

uint64_t now()
{
    return KxNetClock::instance().now();
}

void copyName(char* out, const char* in)
{
    std::strncpy(out, in, KxNetLanMessageBody::kNameSize - 1);
    out[KxNetLanMessageBody::kNameSize - 1] = 0;
}

uint16_t portSetting(int32_t index)
{
    KxNetPlatform* platform = KxNetPlatform::get();
    return platform ? platform->getPortSetting(index) : 0;
}

// Kinds that travel between sockets (search and join) and kinds that travel
// over members' peer links.
bool isSocketKind(uint16_t kind)
{
    switch (KxNetLanMessage(kind)) {
        case KxNetLanMessage::SearchRequest:
        case KxNetLanMessage::SearchReply:
        case KxNetLanMessage::JoinRequest:
        case KxNetLanMessage::JoinReply:
        case KxNetLanMessage::DetailsRequest:
        case KxNetLanMessage::DetailsReply:
            return true;
        default:
            return false;
    }
}

bool holds(int32_t op, int32_t key, int32_t value)
{
    switch (op) {
        case KxNetLanSearchFilter::EQUAL:
            return key == value;
        case KxNetLanSearchFilter::NOT_EQUAL:
            return key != value;
        case KxNetLanSearchFilter::GREATER:
            return key > value;
        case KxNetLanSearchFilter::GREATER_EQUAL:
            return key >= value;
        case KxNetLanSearchFilter::LESS:
            return key < value;
        case KxNetLanSearchFilter::LESS_EQUAL:
            return key <= value;
        default:
            return false;
    }
}

} // namespace

KxNetLanSession::KxNetLanSession(KxNetObject* owner) : KxNetSession(owner)
{
    lanMessageLayouts();
    resetMembers();
    mAddressPublic.mPort.mData = portSetting(0) ? portSetting(0) : kNetDefaultPublicPort;
    mAddressPrivate.mPort.mData = portSetting(1);
    mAddressP2p.mPort.mData = portSetting(2) ? portSetting(2) : probeFreePort();
    if (KxNetPlatform* platform = KxNetPlatform::get()) {
        const int32_t selected = platform->getSelectedAdapter();
        if (selected >= 0)
            platform->getAddress(uint32_t(selected), &mOwnIp);
    }
    mAddressP2p.mIp = mOwnIp;
    openSockets();
}

KxNetLanSession::~KxNetLanSession()
{
    shutdown();
    closeSockets();
}

void KxNetLanSession::openSockets()
{
    KxNetSocket** sockets[2] = {&mpPrivateSocket, &mpPublicSocket};
    KxNetAddress* addresses[2] = {&mAddressPrivate, &mAddressPublic};
    for (int32_t i = 0; i < 2; ++i) {
        KxNetCore* core = KxNetCore::get();
        KxNetSocket* socket = core ? core->createSocket(mFamily, KxNetSocket::KIND_DATAGRAM, 0)
                                   : new KxNetWinSocket(KxNetSocket::KIND_DATAGRAM, 0);
        if (!socket) {
            setFatal(kErrorNoSocket, 0, kNetNoNative);
            return;
        }
        *sockets[i] = socket;
        addresses[i]->mIp = 0;
        if (!socket->isFatal())
            socket->bind(addresses[i]);
        if (socket->isFatal()) {
            KxNetError error;
            socket->getFatal(&error);
            setFatal(&error);
            return;
        }
    }
}

void KxNetLanSession::closeSockets()
{
    delete mpPrivateSocket;
    delete mpPublicSocket;
    mpPrivateSocket = nullptr;
    mpPublicSocket = nullptr;
}

bool KxNetLanSession::isSameSession(const KxNetLanSearchResult& a, const KxNetLanSearchResult& b)
{
    return a.mSession == b.mSession;
}

bool KxNetLanSession::isInSession()
{
    KxNetLock hold(*this);
    return mInSession;
}

bool KxNetLanSession::isHosting()
{
    KxNetLock hold(*this);
    return mHosting && mInSession;
}

bool KxNetLanSession::isInPlay()
{
    KxNetLock hold(*this);
    return mInPlay;
}

void KxNetLanSession::setAttributes(const uint8_t* attributes)
{
    KxNetLock hold(*this);
    if (attributes)
        std::memcpy(mAttributes, attributes, kAttributesSize);
}

void KxNetLanSession::setUserData(const KxNetLanUserData* data)
{
    KxNetLock hold(*this);
    if (!data)
        return;
    std::memcpy(mUserData.mBytes, data->mBytes, sizeof(mUserData.mBytes));
    const int32_t size = data->mSize < 0 ? 0 : data->mSize;
    mUserData.mSize = size > int32_t(sizeof(mUserData.mBytes)) ? int32_t(sizeof(mUserData.mBytes)) : size;
}

int32_t KxNetLanSession::getSearchResults(KxNetLanSearchResult* out, int32_t capacity)
{
    KxNetLock hold(*this);
    for (int32_t i = 0; out && i < mResultCount && i < capacity; ++i)
        out[i] = mResults[i];
    return mResultCount;
}

int32_t KxNetLanSession::getMembers(KxNetSessionMemberView* out)
{
    KxNetLock hold(*this);
    int32_t count = 0;
    for (int32_t i = 0; i < kMembers; ++i) {
        if (mMembers[i].mUsed) {
            ++count;
            if (out)
                out[i] = viewOf(mMembers[i]);
        } else if (out) {
            out[i] = KxNetSessionMemberView{};
        }
    }
    return count;
}

void KxNetLanSession::getSessionName(char* out, uint32_t size)
{
    KxNetLock hold(*this);
    if (!out || size == 0)
        return;
    std::strncpy(out, mSessionName, size - 1);
    out[size - 1] = 0;
}

uint32_t KxNetLanSession::getSessionFlags()
{
    KxNetLock hold(*this);
    return mInSession && mClosed ? 1 : 0;
}

KxNetLanSessionId KxNetLanSession::getSessionId()
{
    KxNetLock hold(*this);
    return mSessionId;
}

void KxNetLanSession::getCounters(uint32_t out[KxNetLanMessageBody::kCounters])
{
    KxNetLock hold(*this);
    std::memcpy(out, mCounters, sizeof(mCounters));
}

void KxNetLanSession::setMemberFlag(uint8_t flag)
{
    KxNetLock hold(*this);
    mMemberFlag = flag;
    if (Member* own = ownMember())
        own->mEligible = flag != 0;
}

// ---- members ---------------------------------------------------------

void KxNetLanSession::resetMembers()
{
    for (int32_t i = 0; i < kMembers; ++i)
        mMembers[i] = Member{};
    mpHost = nullptr;
    mpCandidate = nullptr;
    mMigrationState = 0;
    mHostAcknowledged = false;
}

KxNetLanSession::Member* KxNetLanSession::findById(const KxNetUniqueId& id)
{
    for (Member& m : mMembers)
        if (m.mUsed && m.mId.equals(&id))
            return &m;
    return nullptr;
}

KxNetLanSession::Member* KxNetLanSession::findByLink(int32_t linkSlot)
{
    if (linkSlot < 0)
        return nullptr;
    for (Member& m : mMembers)
        if (m.mUsed && m.mLinkState == 2 && m.mLinkSlot == linkSlot)
            return &m;
    return nullptr;
}

KxNetLanSession::Member* KxNetLanSession::ownMember()
{
    for (Member& m : mMembers)
        if (m.mUsed && m.mSelf)
            return &m;
    return nullptr;
}

bool KxNetLanSession::isHostingNow()
{
    return mHosting && mInSession && !isKindRunning(TASK_LEAVE);
}

KxNetSessionMemberView KxNetLanSession::viewOf(const Member& member) const
{
    KxNetSessionMemberView view;
    view.mSlot = member.mSlot;
    copyName(view.mName, member.mName);
    view.mId.assign(member.mId);
    view.mHost = member.mHost;
    view.mPrivate = member.mPrivate;
    view.mSelf = member.mSelf;
    return view;
}

KxNetLanSessionId KxNetLanSession::newSessionId() const
{
    return {joinStamp(), mOwnIp, mAddressPrivate.mPort.mData};
}

int32_t KxNetLanSession::enterMember(const Member& view, Member** outEntered)
{
    Member entry = view;
    Member* record = nullptr;
    if (entry.mSlot < 0) {
        if (findById(entry.mId))
            return kErrorDuplicate;
        const int32_t maximum = int32_t(mCounters[MAXIMUM]) < kMembers ? int32_t(mCounters[MAXIMUM]) : kMembers;
        for (int32_t i = 0; i < maximum && !record; ++i)
            if (!mMembers[i].mUsed)
                record = &mMembers[i];
        if (!record)
            return kErrorFull;
        entry.mSlot = int32_t(record - mMembers);
        entry.mJoinTime = joinStamp();
    } else {
        // A slot the host gave: it must be free, and the id new.
        if (entry.mSlot >= kMembers || mMembers[entry.mSlot].mUsed)
            return kErrorFull;
        if (findById(entry.mId))
            return kErrorDuplicate;
        record = &mMembers[entry.mSlot];
    }
    if (mHosting) {
        if (entry.mPrivate && mCounters[PRIVATE_USED] >= mCounters[PRIVATE_MAX])
            entry.mPrivate = false;
        if (!entry.mPrivate && mCounters[PUBLIC_USED] >= mCounters[PUBLIC_MAX])
            return kErrorFull;
    }
    ++mCounters[MEMBERS];
    ++mCounters[entry.mPrivate ? PRIVATE_USED : PUBLIC_USED];
    entry.mUsed = true;
    entry.mReported = false;
    entry.mLinkSlot = -1;
    entry.mLinkState = 0;
    entry.mConnectTask = 0;
    entry.mLastFlagSent = -1;
    *record = entry;
    if (!record->mSelf && mpReceiver) {
        uint32_t task = 0;
        if (mpReceiver->connectMember(this, &task, record->mId, record->mAddress)) {
            record->mConnectTask = task;
            record->mLinkState = 1;
        }
    }
    if (outEntered)
        *outEntered = record;
    return 0;
}

int32_t KxNetLanSession::removeMember(const KxNetUniqueId& id)
{
    Member* member = findById(id);
    if (!member)
        return kErrorMemberNotFound;
    if (mCounters[MEMBERS] > 0)
        --mCounters[MEMBERS];
    uint32_t& used = mCounters[member->mPrivate ? PRIVATE_USED : PUBLIC_USED];
    if (used > 0)
        --used;
    if (member->mReported && mpReceiver && !isFatal())
        mpReceiver->onMemberRemoved(this, viewOf(*member));
    if (member->mLinkSlot >= 0 && mpReceiver)
        mpReceiver->disconnectMember(this, member->mLinkSlot);
    if (mpHost == member)
        mpHost = nullptr;
    if (mpCandidate == member)
        mpCandidate = nullptr;
    *member = Member{};
    return 0;
}

void KxNetLanSession::reportAdded(Member& member)
{
    if (member.mReported || !mpReceiver || isFatal())
        return;
    member.mReported = true;
    const KxNetSessionMemberView view = viewOf(member);
    mpReceiver->onMemberAdded(this, view);
    if (&member == mpHost)
        mpReceiver->onHostMemberSet(this, view);
}

bool KxNetLanSession::allLinksConnected()
{
    for (const Member& m : mMembers)
        if (m.mUsed && !m.mSelf && m.mLinkState != 2)
            return false;
    return true;
}

// ---- link events -----------------------------------------------------

void KxNetLanSession::onLinkConnected(uint32_t task, int32_t linkSlot)
{
    KxNetLock hold(*this);
    Member* member = nullptr;
    for (Member& m : mMembers)
        if (m.mUsed && m.mLinkState == 1 && m.mConnectTask == task)
            member = &m;
    if (!member) {
        // A link nobody waits for any more.
        if (mpReceiver)
            mpReceiver->disconnectMember(this, linkSlot);
        return;
    }
    member->mLinkState = 2;
    member->mLinkSlot = linkSlot;
    member->mConnectTask = 0;
    if (isHostingNow()) {
        if (mCounters[MEMBERS] > 2) {
            for (Member& other : mMembers) {
                if (!other.mUsed || other.mSelf || &other == member || other.mLinkState != 2)
                    continue;
                KxNetLanMessageBody toOld = memberMessage(KxNetLanMessage::MemberAnnounce, *member);
                toOld.mFlagByte = 0;
                sendToMember(other, toOld);
                KxNetLanMessageBody toNew = memberMessage(KxNetLanMessage::MemberAnnounce, other);
                toNew.mFlagByte = 1;
                sendToMember(*member, toNew);
            }
        }
        KxNetLanMessageBody ready;
        ready.mKind = KxNetLanMessage::Ready;
        sendToMember(*member, ready);
    }
    if (mInSession)
        reportAdded(*member);
}

void KxNetLanSession::linkLost(Member& member)
{
    const bool wasHost = &member == mpHost;
    member.mLinkState = 0;
    member.mLinkSlot = -1;
    member.mConnectTask = 0;
    if (mHosting || isFatal()) {
        const KxNetUniqueId id(member.mId);
        removeMember(id);
        if (mHosting && mInSession) {
            KxNetLanMessageBody left;
            left.mKind = KxNetLanMessage::MemberLeft;
            left.mId.assign(id);
            sendToLinked(left, nullptr);
        }
        return;
    }
    if (mpHost && mpHost->mLinkState == 2 && !wasHost)
        sendToMember(*mpHost, memberMessage(KxNetLanMessage::MemberLeft, member));
    if (wasHost && mInSession) {
        member.mEligible = false;
        if (!mpCandidate)
            chooseHost();
    }
}

void KxNetLanSession::onLinkFailed(uint32_t task)
{
    KxNetLock hold(*this);
    for (Member& m : mMembers) {
        if (m.mUsed && m.mLinkState == 1 && m.mConnectTask == task) {
            linkLost(m);
            return;
        }
    }
}

void KxNetLanSession::onLinkDisconnected(int32_t linkSlot)
{
    KxNetLock hold(*this);
    if (Member* member = findByLink(linkSlot))
        linkLost(*member);
}

void KxNetLanSession::onLinkData(int32_t linkSlot, const uint8_t* data, uint32_t size)
{
    if (!data || size > kReceiveBufferSize)
        return;
    KxNetLock hold(*this);
    uint8_t bytes[kReceiveBufferSize];
    std::memcpy(bytes, data, size);
    const KxNetMessageLayouts::Opened m = lanMessageLayouts().openBlock(bytes, size);
    if (m.mCheck != KxNetMessageLayouts::Check::Ok || isSocketKind(m.mKind))
        return;
    KxNetBuffer body;
    body.attachFilled(bytes + KxNetMessageLayouts::kHeaderSize, m.mSize - KxNetMessageLayouts::kHeaderSize);
    handle(m.mKind, body, KxNetAddress{}, linkSlot);
}

// ---- sending ---------------------------------------------------------

void KxNetLanSession::sendTo(KxNetSocket* socket, const KxNetAddress& to, const KxNetLanMessageBody& body)
{
    uint8_t bytes[kReceiveBufferSize];
    const uint32_t size = encodeLanMessage(body, bytes, sizeof(bytes));
    if (socket && size)
        socket->send(&to, bytes, int32_t(size));
}

void KxNetLanSession::sendToMember(const Member& member, const KxNetLanMessageBody& body)
{
    if (member.mLinkState != 2 || !mpReceiver)
        return;
    uint8_t bytes[kReceiveBufferSize];
    const uint32_t size = encodeLanMessage(body, bytes, sizeof(bytes));
    if (size)
        mpReceiver->sendToMember(this, member.mLinkSlot, bytes, size);
}

void KxNetLanSession::sendToLinked(const KxNetLanMessageBody& body, const Member* except)
{
    for (const Member& m : mMembers)
        if (m.mUsed && !m.mSelf && &m != except && m.mLinkState == 2)
            sendToMember(m, body);
}

KxNetLanMessageBody KxNetLanSession::memberMessage(KxNetLanMessage kind, const Member& member) const
{
    KxNetLanMessageBody body;
    body.mKind = kind;
    body.mSlot = uint32_t(member.mSlot);
    body.mJoinTime = member.mJoinTime;
    body.mPrivateSlot = member.mPrivate;
    copyName(body.mName, member.mName);
    body.mId.assign(member.mId);
    body.mAddress = member.mAddress;
    return body;
}

void KxNetLanSession::searchKeys(uint32_t out[KxNetLanMessageBody::kSearchKeys]) const
{
    for (int32_t i = 0; i < KxNetLanMessageBody::kSearchKeys; ++i) {
        const uint8_t* at = mAttributes + 4 * i;
        out[i] = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
}

// ---- receiving -------------------------------------------------------

void KxNetLanSession::drainSocket(KxNetSocket* socket)
{
    while (socket && !isFatal()) {
        KxNetAddress from;
        const int32_t n = socket->receive(&from, mReceiveBuffer, int32_t(kReceiveBufferSize));
        if (n < 0) {
            KxNetError error;
            socket->getFatal(&error);
            setFatal(&error);
            return;
        }
        if (n == 0)
            return;
        // Longer than the buffer: the socket kept only a part, so it goes.
        if (uint32_t(n) > kReceiveBufferSize)
            continue;
        mQueue.push(from, mReceiveBuffer, uint32_t(n));
    }
}

void KxNetLanSession::handle(uint16_t kind, KxNetBuffer& body, const KxNetAddress& from, int32_t linkSlot)
{
    KxNetLanMessageBody m;
    if (!decodeLanBody(kind, body, m))
        return;
    Member* sender = findByLink(linkSlot);
    const bool fromHost = sender && sender == mpHost;
    switch (m.mKind) {
        case KxNetLanMessage::SearchRequest:
            onSearchRequest(m);
            break;
        case KxNetLanMessage::SearchReply:
            onSearchReply(m, from);
            break;
        case KxNetLanMessage::JoinRequest:
            onJoinRequest(m);
            break;
        case KxNetLanMessage::JoinReply:
            // Only the host being joined answers, from its private port.
            if (mJoinWaiting && !mJoinReplied && from.mIp == mJoining.mSession.mIp &&
                from.mPort.mData == mJoining.mSession.mPort) {
                mJoinReply = m;
                mJoinReplied = true;
            }
            break;
        case KxNetLanMessage::MemberAnnounce:
            if (fromHost)
                onMemberAnnounce(m);
            break;
        case KxNetLanMessage::MemberLeft:
            if (sender)
                onMemberLeft(m);
            break;
        case KxNetLanMessage::MemberSession:
            if (sender) {
                sender->mHost = m.mFlag;
                sender->mSession = m.mSession;
            }
            break;
        case KxNetLanMessage::Ready:
            if (fromHost)
                mHostAcknowledged = true;
            break;
        case KxNetLanMessage::SessionClosed:
            if (fromHost && mClosed != m.mFlag) {
                mClosed = m.mFlag;
                if (mpReceiver && !isFatal())
                    mpReceiver->onSessionFlagsChanged(this, mClosed);
            }
            break;
        case KxNetLanMessage::DetailsRequest:
            if (isHostingNow()) {
                KxNetLanMessageBody reply;
                reply.mKind = KxNetLanMessage::DetailsReply;
                reply.mTicket = m.mTicket;
                reply.mSession = mSessionId;
                reply.mUserDataSize = uint32_t(mUserData.mSize);
                std::memcpy(reply.mUserData, mUserData.mBytes, sizeof(reply.mUserData));
                sendTo(mpPrivateSocket, {m.mAddress.mIp, {m.mPrivatePort}}, reply);
            }
            break;
        case KxNetLanMessage::DetailsReply:
            onDetailsReply(m, from);
            break;
        case KxNetLanMessage::MemberFlag:
            if (sender)
                sender->mEligible = m.mFlagByte != 0;
            break;
    }
}

void KxNetLanSession::onSearchRequest(const KxNetLanMessageBody& m)
{
    KxNetPlatform* platform = KxNetPlatform::get();
    const uint32_t title = platform ? platform->getTitleHash() : 0;
    if (m.mTitleHash != title || !isHostingNow() || mClosed)
        return;
    if (mCounters[PUBLIC_MAX] - mCounters[PUBLIC_USED] < m.mPublicWanted)
        return;
    KxNetLanMessageBody reply;
    reply.mKind = KxNetLanMessage::SearchReply;
    localUniqueId(reply.mId);
    reply.mTicket = m.mTicket;
    reply.mSession = mSessionId;
    std::memcpy(reply.mCounters, mCounters, sizeof(mCounters));
    copyName(reply.mName, mSessionName);
    searchKeys(reply.mKeys);
    sendTo(mpPrivateSocket, {m.mAddress.mIp, {m.mPrivatePort}}, reply);
}

bool KxNetLanSession::isFilterValid(const KxNetLanSearchFilter& filter)
{
    if (filter.mCount < 0 || filter.mCount > KxNetLanSearchFilter::kMaxConditions)
        return false;
    for (int32_t i = 0; i < filter.mCount; ++i) {
        const KxNetLanSearchFilter::Condition& c = filter.mConditions[i];
        if (c.mKey < 0 || c.mKey >= KxNetLanMessageBody::kSearchKeys || c.mOperator < KxNetLanSearchFilter::EQUAL ||
            c.mOperator > KxNetLanSearchFilter::LESS_EQUAL)
            return false;
    }
    return true;
}

bool KxNetLanSession::passesFilter(const uint32_t keys[KxNetLanMessageBody::kSearchKeys]) const
{
    // Keys travel as words but are set and compared as signed values.
    for (int32_t i = 0; i < mFilter.mCount; ++i) {
        const KxNetLanSearchFilter::Condition& c = mFilter.mConditions[i];
        if (!holds(c.mOperator, int32_t(keys[c.mKey]), int32_t(c.mValue)))
            return false;
    }
    return true;
}

void KxNetLanSession::onSearchReply(const KxNetLanMessageBody& m, const KxNetAddress& from)
{
    if (!mSearching || m.mTicket != mTicket)
        return;
    KxNetUniqueId own;
    localUniqueId(own);
    if ((mInSession && m.mSession == mSessionId) || m.mId.equals(&own))
        return;
    if (!passesFilter(m.mKeys))
        return;
    KxNetLanSearchResult* result = nullptr;
    for (int32_t i = 0; i < mResultCount && !result; ++i)
        if (mResults[i].mSession == m.mSession)
            result = &mResults[i];
    if (!result) {
        if (mResultCount >= mMaxResults)
            return;
        result = &mResults[mResultCount++];
    }
    *result = KxNetLanSearchResult{};
    result->mSession = m.mSession;
    result->mHostId.assign(m.mId);
    copyName(result->mName, m.mName);
    std::memcpy(result->mCounters, m.mCounters, sizeof(result->mCounters));
    std::memcpy(result->mKeys, m.mKeys, sizeof(result->mKeys));
    result->mResponseTime = now() - mSearchStart;
    result->mFrom = from;
}

void KxNetLanSession::onDetailsReply(const KxNetLanMessageBody& m, const KxNetAddress& from)
{
    if (!mSearching || m.mTicket != mTicket)
        return;
    for (int32_t i = 0; i < mResultCount; ++i) {
        KxNetLanSearchResult& r = mResults[i];
        if (!(r.mFrom == from) || r.mHasDetails)
            continue;
        r.mUserDataSize = m.mUserDataSize;
        std::memcpy(r.mUserData, m.mUserData, sizeof(r.mUserData));
        r.mHasDetails = true;
        ++mDetailsCount;
        if (mpReceiver && !isFatal())
            mpReceiver->onSearchDetails(this, i, r.mUserData, r.mUserDataSize);
        return;
    }
}

void KxNetLanSession::onJoinRequest(const KxNetLanMessageBody& m)
{
    if (!isHostingNow() || m.mSession.mStamp != mSessionId.mStamp)
        return;
    KxNetLanMessageBody reply;
    reply.mKind = KxNetLanMessage::JoinReply;
    const KxNetAddress joinerAddress = m.mAddress;
    Member* entered = findById(m.mId);
    if (entered && !(entered->mAddress == joinerAddress)) {
        reply.mResult = uint32_t(kErrorDuplicate);
    } else if (!entered) {
        int32_t result = 0;
        if (m.mSignature != lanMessageLayouts().getSignature())
            result = kErrorLayouts;
        else if (mClosed)
            result = kErrorClosed;
        else {
            Member view;
            view.mPrivate = m.mPrivateSlot;
            view.mId.assign(m.mId);
            copyName(view.mName, m.mName);
            view.mAddress = joinerAddress;
            view.mSession = mSessionId;
            result = enterMember(view, &entered);
        }
        reply.mResult = uint32_t(result);
    }
    // A repeated request of a member already entered gets its entry again:
    // a duplicated datagram must not turn an accepted join into a refusal.
    if (reply.mResult == 0 && entered) {
        reply.mSlot = uint32_t(entered->mSlot);
        reply.mJoinTime = entered->mJoinTime;
        reply.mPrivateSlot = entered->mPrivate;
    }
    if (const Member* own = ownMember()) {
        reply.mHostSlot = uint32_t(own->mSlot);
        reply.mHostJoinTime = own->mJoinTime;
        reply.mHostPrivate = own->mPrivate;
        copyName(reply.mName, own->mName);
        reply.mId.assign(own->mId);
        reply.mAddress = own->mAddress;
    }
    sendTo(mpPrivateSocket, {joinerAddress.mIp, {m.mPrivatePort}}, reply);
}

void KxNetLanSession::onMemberAnnounce(const KxNetLanMessageBody& m)
{
    if (isKindRunning(TASK_LEAVE) || findById(m.mId))
        return;
    Member view;
    view.mSlot = int32_t(m.mSlot);
    view.mJoinTime = m.mJoinTime;
    view.mPrivate = m.mPrivateSlot;
    copyName(view.mName, m.mName);
    view.mId.assign(m.mId);
    view.mAddress = m.mAddress;
    view.mSession = mSessionId;
    if (view.mSlot < 0 || view.mSlot >= kMembers)
        return;
    enterMember(view, nullptr);
}

void KxNetLanSession::onMemberLeft(const KxNetLanMessageBody& m)
{
    Member* member = findById(m.mId);
    if (!member || member->mSelf)
        return;
    const bool wasHost = member == mpHost;
    if (member->mLinkSlot >= 0 && mpReceiver)
        mpReceiver->disconnectMember(this, member->mLinkSlot);
    member->mLinkSlot = -1;
    member->mLinkState = 0;
    member->mEligible = false;
    if (isHostingNow())
        sendToLinked(memberMessage(KxNetLanMessage::MemberLeft, *member), member);
    else if (wasHost && mInSession && !mpCandidate)
        chooseHost();
    removeMember(KxNetUniqueId(m.mId));
}

// ---- host migration --------------------------------------------------

void KxNetLanSession::chooseHost()
{
    mpCandidate = nullptr;
    for (Member& m : mMembers) {
        if (!m.mUsed || !m.mEligible || &m == mpHost)
            continue;
        if (m.mSelf || m.mLinkState == 2) {
            mpCandidate = &m;
            break;
        }
    }
    mMigrationState = 0;
    if (!mpCandidate)
        setFatal(kErrorNoHostCandidate, 0, kNetNoNative);
}

void KxNetLanSession::stepMigration()
{
    if (!mpCandidate)
        return;
    if (isFatal() || isKindRunning(TASK_LEAVE))
        mMigrationState = 6;
    Member* own = ownMember();
    switch (mMigrationState) {
        case 0:
            mMigrationTime = now();
            mMigrationState = 1;
            break;
        case 1:
            for (const Member& m : mMembers)
                if (m.mUsed && m.mLinkState == 1)
                    return;
            if (mpCandidate->mSelf) {
                mpCandidate->mHost = true;
                mpCandidate->mSession = newSessionId();
                mMigrationState = 3;
            } else {
                mMigrationState = 2;
            }
            break;
        case 2:
            if (mpCandidate->mLinkState != 2) {
                chooseHost();
                return;
            }
            if (mpCandidate->mHost && !(mpCandidate->mSession == mSessionId)) {
                mMigrationState = 3;
            } else if (now() - mMigrationTime > kMigrationMs) {
                mpCandidate->mEligible = false;
                chooseHost();
            }
            break;
        case 3: {
            if (!own) {
                mMigrationState = 6;
                return;
            }
            own->mSession = mpCandidate->mSession;
            KxNetLanMessageBody body;
            body.mKind = KxNetLanMessage::MemberSession;
            body.mFlag = own->mHost;
            body.mSession = own->mSession;
            sendToLinked(body, nullptr);
            mMigrationTime = now();
            mMigrationState = 4;
            break;
        }
        case 4: {
            bool all = true;
            for (const Member& m : mMembers)
                if (m.mUsed && !m.mSelf && m.mLinkState == 2 && own && !(m.mSession == own->mSession))
                    all = false;
            if (all || now() - mMigrationTime > kMigrationMs)
                mMigrationState = 5;
            break;
        }
        case 5: {
            Member* candidate = mpCandidate;
            mSessionId = candidate->mSession;
            copyName(mSessionName, candidate->mName);
            if (candidate->mSelf) {
                mHosting = true;
                for (Member& m : mMembers) {
                    if (!m.mUsed || m.mSelf || m.mSession == mSessionId)
                        continue;
                    KxNetLanMessageBody left = memberMessage(KxNetLanMessage::MemberLeft, m);
                    removeMember(KxNetUniqueId(m.mId));
                    sendToLinked(left, nullptr);
                }
            }
            candidate->mHost = true;
            mpHost = candidate;
            mpCandidate = nullptr;
            mMigrationState = 0;
            if (mpReceiver && !isFatal())
                mpReceiver->onHostMemberSet(this, viewOf(*candidate));
            break;
        }
        default:
            mpCandidate = nullptr;
            mMigrationState = 0;
            break;
    }
}

void KxNetLanSession::sendMemberFlags()
{
    Member* own = ownMember();
    if (!mInSession || mpCandidate || !own || own == mpHost || !allLinksConnected())
        return;
    KxNetLanMessageBody body;
    body.mKind = KxNetLanMessage::MemberFlag;
    body.mFlagByte = mMemberFlag;
    for (Member& m : mMembers) {
        if (m.mUsed && !m.mSelf && m.mLinkState == 2 && m.mLastFlagSent != mMemberFlag) {
            sendToMember(m, body);
            m.mLastFlagSent = mMemberFlag;
        }
    }
}

// ---- step ------------------------------------------------------------

void KxNetLanSession::update()
{
    KxNetSession::update();
    KxNetLock hold(*this);
    drainSocket(mpPrivateSocket);
    drainSocket(mpPublicSocket);
    auto handler = [this](uint16_t kind, KxNetBuffer& body, const KxNetAddress& from) {
        if (isSocketKind(kind))
            handle(kind, body, from, -1);
    };
    mQueue.drain(lanMessageLayouts(), handler);
    stepMigration();
    sendMemberFlags();
}

int32_t KxNetLanSession::stepTask(KxNetTask& task)
{
    KxNetLock hold(*this);
    switch (task.kind()) {
        case TASK_HOST:
            return stepHost(task);
        case TASK_SEARCH:
            return stepSearch(task);
        case TASK_JOIN:
            return stepJoin(task);
        case TASK_LEAVE:
            return stepLeave(task);
        case TASK_CLOSE:
            return stepClose(task);
        case TASK_IN_PLAY:
            mInPlay = true;
            return 1;
        case TASK_OUT_OF_PLAY:
            mInPlay = false;
            return 1;
        default:
            return 1;
    }
}

int32_t KxNetLanSession::stepHost(KxNetTask& task)
{
    const auto* attributes = reinterpret_cast<const uint8_t*>(task.argument(0));
    const auto* userData = reinterpret_cast<const KxNetLanUserData*>(task.argument(1));
    if (task.phase() == 0) {
        if (!attributes || !userData) {
            task.setFatal(kErrorHostArguments, attributes ? 2 : 1, kNetNoNative);
            return 1;
        }
        const int32_t requested = int32_t(task.argument(2));
        const int32_t maximum = requested < 0 ? 0 : (requested > kMembers ? kMembers : requested);
        const int32_t privateAsked = int32_t(task.argument(3));
        const int32_t privateMax = privateAsked < 0 ? 0 : (privateAsked > maximum ? maximum : privateAsked);
        resetMembers();
        std::memset(mCounters, 0, sizeof(mCounters));
        mCounters[MAXIMUM] = uint32_t(maximum);
        mCounters[PRIVATE_MAX] = uint32_t(privateMax);
        mCounters[PUBLIC_MAX] = uint32_t(maximum - privateMax);
        std::memcpy(mAttributes, attributes, kAttributesSize);
        setUserData(userData);
        Member self;
        localUniqueId(self.mId);
        self.mId.toText(self.mName, sizeof(self.mName));
        copyName(mSessionName, self.mName);
        mSessionId = newSessionId();
        mClosed = false;
        mHosting = true;
        self.mSelf = true;
        self.mHost = true;
        self.mPrivate = mCounters[PUBLIC_MAX] == 0;
        self.mAddress = mAddressP2p;
        self.mSession = mSessionId;
        self.mEligible = mMemberFlag != 0;
        Member* entered = nullptr;
        if (enterMember(self, &entered) != 0) {
            mHosting = false;
            task.setFatal(kErrorHostEnter, 0, kNetNoNative);
            return 1;
        }
        mpHost = entered;
        task.setPhase(1);
        return 0;
    }
    Member* own = ownMember();
    if (!own)
        return 0;
    own->mReported = true;
    mInSession = true;
    setJoined(true);
    if (mpReceiver && !isFatal()) {
        mpReceiver->onHostMemberSet(this, viewOf(*own));
        mpReceiver->onSessionFlagsChanged(this, mClosed);
    }
    return 1;
}

int32_t KxNetLanSession::stepSearch(KxNetTask& task)
{
    switch (task.phase()) {
        case SEARCH_START: {
            const auto* filter = reinterpret_cast<const KxNetLanSearchFilter*>(task.argument(0));
            const int32_t maximum = int32_t(task.argument(1));
            if (!filter) {
                task.setFatal(kErrorSearchArguments, 1, kNetNoNative);
                return 1;
            }
            if (maximum < 0 || maximum > kMaxResults) {
                task.setFatal(kErrorSearchArguments, 2, maximum);
                return 1;
            }
            if (!isFilterValid(*filter)) {
                task.setFatal(kErrorSearchArguments, 3, kNetNoNative);
                return 1;
            }
            mFilter = *filter;
            mMaxResults = maximum;
            mSearchFlags = uint32_t(task.argument(2));
            mResultCount = 0;
            mDetailsCount = 0;
            mTicket = task.sequence();
            mSearchStart = now();
            mSearchWait = kSearchMs;
            mSearching = true;
            KxNetLanMessageBody request;
            request.mKind = KxNetLanMessage::SearchRequest;
            request.mTicket = mTicket;
            request.mPublicWanted = 1;
            request.mAddress = mAddressP2p;
            request.mPrivatePort = mAddressPrivate.mPort.mData;
            if (KxNetPlatform* platform = KxNetPlatform::get())
                request.mTitleHash = platform->getTitleHash();
            uint32_t broadcast = 0;
            if (mpPrivateSocket)
                mpPrivateSocket->getBroadcastAddress(&broadcast);
            sendTo(mpPrivateSocket, {broadcast, {mAddressPublic.mPort.mData}}, request);
            task.setPhase(SEARCH_RESULTS);
            return 0;
        }
        case SEARCH_RESULTS: {
            if (now() - mSearchStart <= mSearchWait && mResultCount < mMaxResults)
                return 0;
            if (mpReceiver && !isFatal()) {
                mpReceiver->onSearchResults(this, mResultCount);
                if (mSearchFlags & kSearchResponseTimes)
                    for (int32_t i = 0; i < mResultCount; ++i)
                        mpReceiver->onSearchResponseTime(this, i, mResults[i].mResponseTime);
            }
            if (!(mSearchFlags & kSearchDetails) || mResultCount == 0) {
                mSearching = false;
                return 1;
            }
            KxNetLanMessageBody request;
            request.mKind = KxNetLanMessage::DetailsRequest;
            request.mTicket = mTicket;
            request.mAddress = mAddressP2p;
            request.mPrivatePort = mAddressPrivate.mPort.mData;
            for (int32_t i = 0; i < mResultCount; ++i)
                sendTo(mpPrivateSocket, mResults[i].mFrom, request);
            mSearchStart = now();
            task.setPhase(SEARCH_DETAILS);
            return 0;
        }
        default:
            if (mDetailsCount < mResultCount && now() - mSearchStart <= kSearchMs)
                return 0;
            mSearching = false;
            return 1;
    }
}

int32_t KxNetLanSession::stepJoin(KxNetTask& task)
{
    switch (task.phase()) {
        case JOIN_START: {
            const auto* result = reinterpret_cast<const KxNetLanSearchResult*>(task.argument(0));
            if (!result) {
                task.setFatal(kErrorJoinArguments, 1, kNetNoNative);
                return 1;
            }
            task.setLimit(kJoinMs);
            mJoining = *result;
            resetMembers();
            std::memcpy(mCounters, mJoining.mCounters, sizeof(mCounters));
            mCounters[MEMBERS] = mCounters[PRIVATE_USED] = mCounters[PUBLIC_USED] = 0;
            mHosting = false;
            mClosed = false;
            mJoinSelf = Member{};
            localUniqueId(mJoinSelf.mId);
            mJoinSelf.mId.toText(mJoinSelf.mName, sizeof(mJoinSelf.mName));
            mJoinSelf.mAddress = mAddressP2p;
            mJoinSelf.mSelf = true;
            mJoinSelf.mEligible = mMemberFlag != 0;
            mJoinWaiting = true;
            mJoinReplied = false;
            KxNetLanMessageBody request;
            request.mKind = KxNetLanMessage::JoinRequest;
            request.mPrivateSlot = mJoining.mPrivateWanted;
            copyName(request.mName, mJoinSelf.mName);
            request.mId.assign(mJoinSelf.mId);
            request.mAddress = mAddressP2p;
            request.mPrivatePort = mAddressPrivate.mPort.mData;
            request.mSession.mStamp = mJoining.mSession.mStamp;
            request.mSignature = lanMessageLayouts().getSignature();
            sendTo(mpPrivateSocket, {mJoining.mSession.mIp, {mJoining.mSession.mPort}}, request);
            task.setPhase(JOIN_REPLY);
            return 0;
        }
        case JOIN_REPLY: {
            if (!mJoinReplied) {
                if (!task.isTimedOut())
                    return 0;
                mJoinWaiting = false;
                task.setFatal(kErrorNoReply, 0, kNetNoNative);
                return 1;
            }
            mJoinWaiting = false;
            const KxNetLanMessageBody& reply = mJoinReply;
            if (reply.mResult != 0) {
                task.setFatal(int32_t(reply.mResult), 0, kNetNoNative);
                return 1;
            }
            mSessionId = mJoining.mSession;
            copyName(mSessionName, mJoining.mName);
            Member host;
            host.mSlot = int32_t(reply.mHostSlot);
            host.mJoinTime = reply.mHostJoinTime;
            host.mPrivate = reply.mHostPrivate;
            host.mHost = true;
            copyName(host.mName, reply.mName);
            host.mId.assign(reply.mId);
            host.mAddress = reply.mAddress;
            host.mSession = mSessionId;
            Member self = mJoinSelf;
            self.mSlot = int32_t(reply.mSlot);
            self.mJoinTime = reply.mJoinTime;
            self.mPrivate = reply.mPrivateSlot;
            self.mSession = mSessionId;
            if (enterMember(self, nullptr) != 0) {
                task.setFatal(kErrorJoinEnter, 0, kNetNoNative);
                return 1;
            }
            Member* hostRecord = nullptr;
            if (enterMember(host, &hostRecord) != 0) {
                task.setFatal(kErrorHostMissing, 0, kNetNoNative);
                return 1;
            }
            mpHost = hostRecord;
            task.setPhase(JOIN_LINK);
            return 0;
        }
        default: {
            if (!mpHost) {
                task.setFatal(kErrorHostMissing, 0, kNetNoNative);
                return 1;
            }
            if (mpHost->mLinkState != 2) {
                if (!task.isTimedOut() && mpHost->mLinkState == 1)
                    return 0;
                task.setFatal(kErrorHostLink, 0, kNetNoNative);
                return 1;
            }
            mInSession = true;
            setJoined(true);
            if (Member* own = ownMember())
                own->mReported = true;
            for (Member& m : mMembers)
                if (m.mUsed && !m.mSelf && m.mLinkState == 2)
                    reportAdded(m);
            return 1;
        }
    }
}

int32_t KxNetLanSession::stepLeave(KxNetTask&)
{
    if (mInSession) {
        for (Member& m : mMembers)
            if (m.mUsed && m.mLinkSlot >= 0 && mpReceiver)
                mpReceiver->disconnectMember(this, m.mLinkSlot);
        mInSession = false;
        if (!mClosing)
            closeSockets();
    }
    mHosting = false;
    mJoinWaiting = false;
    setJoined(false);
    resetMembers();
    std::memset(mCounters, 0, sizeof(mCounters));
    return 1;
}

int32_t KxNetLanSession::stepClose(KxNetTask& task)
{
    if (!isHostingNow()) {
        task.setFatal(kErrorNotHost, 0, kNetNoNative);
        return 1;
    }
    const bool closed = task.argument(0) != 0;
    if (closed == mClosed)
        return 1;
    mClosed = closed;
    KxNetLanMessageBody body;
    body.mKind = KxNetLanMessage::SessionClosed;
    body.mFlag = closed;
    sendToLinked(body, nullptr);
    return 1;
}
