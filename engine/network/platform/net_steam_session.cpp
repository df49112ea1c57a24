#include "engine/network/platform/net_steam_session.h"

#include <cstdio>
#include <cstring>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_service_error.h"

namespace online = platform::online;

namespace {

enum HostPhase : int32_t { HOST_START, HOST_CREATE, HOST_CREATED, HOST_ENTER, HOST_WAIT, HOST_DONE };
enum SearchPhase : int32_t { SEARCH_START, SEARCH_REQUEST, SEARCH_WAIT, SEARCH_PROBE, SEARCH_DONE };
enum JoinPhase : int32_t {
    JOIN_START,
    JOIN_COPY,
    JOIN_ENTER,
    JOIN_ENTERED,
    JOIN_LINK,
    JOIN_REPLY,
    JOIN_MEMBERS,
    JOIN_DONE
};
enum CallSlot : int32_t { CALL_CREATE, CALL_ENTER, CALL_LIST };
enum LobbyType : int32_t { TYPE_PRIVATE = 0, TYPE_PUBLIC = 2, TYPE_INVISIBLE = 3 };
enum CallStatus : int32_t { STATUS_WAITING = 0, STATUS_OK = 1, STATUS_FAILED = 2 };
constexpr int32_t kChatEntered = 1;

uint64_t now()
{
    return KxNetClock::instance().now();
}

void copyName(char (&out)[32], const char* in)
{
    std::strncpy(out, in ? in : "", sizeof(out) - 1);
    out[sizeof(out) - 1] = 0;
}

bool setInt(online::Matchmaking& mm, uint64_t lobby, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return mm.setLobbyData(lobby, key, text);
}

} // namespace

KxNetSteamSession::KxNetSteamSession(KxNetObject* owner, uint32_t userIndex)
    : KxNetSession(owner), mUserIndex(userIndex)
{
    lobbyMessageLayouts();
    resetMembers();
    online::Client& c = client();
    mCallbacks[0] = c.registerCallback(online::kCallbackLobbyDataUpdate, onLobbyDataUpdate, this);
    mCallbacks[1] = c.registerCallback(online::kCallbackLobbyChatUpdate, onLobbyChatUpdate, this);
    mCallbacks[2] = c.registerCallback(online::kCallbackP2PSessionRequest, onSessionRequest, this);
    mCallbacks[3] = c.registerCallback(online::kCallbackP2PSessionConnectFail, onSessionFail, this);
    mCallbacks[4] = c.registerCallback(online::kCallbackValidateAuthTicket, onValidation, this);
    mCallbacks[5] = c.registerCallback(online::kCallbackPersonaStateChange, onPersonaChange, this);
}

KxNetSteamSession::~KxNetSteamSession()
{
    shutdown();
    online::Client& c = client();
    for (online::CallbackHandle& h : mCallbacks)
        c.unregister(h);
    for (online::CallbackHandle& h : mCalls)
        c.unregister(h);
}

// ---- queries ---------------------------------------------------------

bool KxNetSteamSession::isSameLobby(const LobbyInfo& a, const LobbyInfo& b)
{
    return a.mLobbyId == b.mLobbyId && a.mOwnerId == b.mOwnerId;
}

bool KxNetSteamSession::isInLobby()
{
    KxNetLock hold(*this);
    return mInLobby;
}

bool KxNetSteamSession::isHost()
{
    KxNetLock hold(*this);
    return mInLobby && mIsHost;
}

bool KxNetSteamSession::isHidden()
{
    KxNetLock hold(*this);
    return mInLobby && mHidden;
}

bool KxNetSteamSession::isInPlay()
{
    KxNetLock hold(*this);
    return mInPlay;
}

int32_t KxNetSteamSession::getLobbyType()
{
    KxNetLock hold(*this);
    return mLobbyType;
}

int32_t KxNetSteamSession::getMigrationState()
{
    KxNetLock hold(*this);
    return mMigrationState;
}

uint64_t KxNetSteamSession::getLobbyId()
{
    KxNetLock hold(*this);
    return mLobbyId;
}

void KxNetSteamSession::setHostCapable(bool capable)
{
    KxNetLock hold(*this);
    mHostCapable = capable;
    if (mpOwn)
        mpOwn->mHostCapable = capable;
}

void KxNetSteamSession::setSearchKeys(const SearchKeyList* keys)
{
    if (!keys)
        return;
    KxNetLock hold(*this);
    mInfo.mKeys = *keys;
    if (mInLobby && mIsHost)
        if (online::Matchmaking* mm = client().matchmaking())
            writeSearchKeys(*mm, mLobbyId, mInfo.mKeys);
}

void KxNetSteamSession::setBinaryData(const BinaryBlock* block)
{
    if (!block)
        return;
    KxNetLock hold(*this);
    const int32_t size = block->mSize < 0 ? 0 : block->mSize;
    mInfo.mBinary.mSize = size > int32_t(BinaryBlock::kCapacity) ? int32_t(BinaryBlock::kCapacity) : size;
    std::memcpy(mInfo.mBinary.mData, block->mData, sizeof(mInfo.mBinary.mData));
    if (mInLobby && mIsHost)
        if (online::Matchmaking* mm = client().matchmaking())
            writeBinaryData(*mm, mLobbyId, mInfo.mBinary.mData, uint32_t(mInfo.mBinary.mSize));
}

int32_t KxNetSteamSession::getSearchResults(KxNetLobbyResult* out, int32_t capacity)
{
    KxNetLock hold(*this);
    for (int32_t i = 0; out && i < mResultCount && i < capacity; ++i)
        out[i] = mResults[i];
    return mResultCount;
}

void KxNetSteamSession::getLobbyInfo(LobbyInfo& out)
{
    KxNetLock hold(*this);
    out = mInfo;
}

KxNetSessionMemberView KxNetSteamSession::viewOf(const Member& member) const
{
    KxNetSessionMemberView view;
    view.mSlot = member.mSlot;
    std::memcpy(view.mName, member.mName, sizeof(view.mName));
    view.mId.assign(member.mId);
    view.mHost = member.mHost;
    view.mPrivate = member.mPrivate;
    view.mSelf = member.mSelf;
    return view;
}

int32_t KxNetSteamSession::getMembers(KxNetSessionMemberView* out)
{
    KxNetLock hold(*this);
    int32_t count = 0;
    for (int32_t i = 0; i < kMembers; ++i) {
        const bool used = mMembers[i].mInUse;
        count += used;
        if (out)
            out[i] = used ? viewOf(mMembers[i]) : KxNetSessionMemberView{};
    }
    return count;
}

KxNetSteamSession::Member KxNetSteamSession::getMember(int32_t index)
{
    KxNetLock hold(*this);
    return index >= 0 && index < kMembers ? mMembers[index] : Member{};
}

uint64_t KxNetSteamSession::ownPlatformId()
{
    online::User* user = client().user();
    return user ? user->getId() : 0;
}

// ---- members ---------------------------------------------------------

void KxNetSteamSession::resetMember(Member& member)
{
    if (&member == mpOwn)
        mpOwn = nullptr;
    if (&member == mpHost)
        mpHost = nullptr;
    if (&member == mpCandidate)
        mpCandidate = nullptr;
    member = Member{};
}

void KxNetSteamSession::resetMembers()
{
    for (Member& m : mMembers)
        m = Member{};
    mpOwn = mpHost = mpCandidate = nullptr;
    mMigrationState = 0;
    mHostReady = false;
    mJoinReplied = false;
}

KxNetSteamSession::Member* KxNetSteamSession::findByLink(int32_t linkIndex)
{
    if (linkIndex < 0)
        return nullptr;
    for (Member& m : mMembers)
        if (m.mLinkState == 2 && m.mLinkIndex == linkIndex)
            return &m;
    return nullptr;
}

KxNetSteamSession::Member* KxNetSteamSession::findByStamp(uint32_t stamp)
{
    for (Member& m : mMembers)
        if (m.mInUse && m.mStamp == stamp)
            return &m;
    return nullptr;
}

KxNetSteamSession::Member* KxNetSteamSession::findByPlatformId(uint64_t id)
{
    for (Member& m : mMembers)
        if (m.mPlatformId == id && (m.mInUse || m.mLinkState != 0))
            return &m;
    return nullptr;
}

int32_t KxNetSteamSession::computeLobbyType() const
{
    if (mHidden)
        return TYPE_INVISIBLE;
    return mInfo.mPublicUsed == mInfo.mPublicMax ? TYPE_PRIVATE : TYPE_PUBLIC;
}

void KxNetSteamSession::applyLobbyType()
{
    const int32_t type = computeLobbyType();
    if (type == mLobbyType)
        return;
    mLobbyType = type;
    if (mInLobby && mIsHost)
        if (online::Matchmaking* mm = client().matchmaking()) {
            mm->setLobbyType(mLobbyId, online::LobbyType(type));
            mm->setLobbyJoinable(mLobbyId, type != TYPE_INVISIBLE);
        }
}

void KxNetSteamSession::writeOpenSlots(bool privateSlot)
{
    if (!mInLobby || !mIsHost)
        return;
    if (online::Matchmaking* mm = client().matchmaking()) {
        if (privateSlot)
            setInt(*mm, mLobbyId, "SlotPrivateOpen", mInfo.mPrivateMax - mInfo.mPrivateUsed);
        else
            setInt(*mm, mLobbyId, "SlotPublicOpen", mInfo.mPublicMax - mInfo.mPublicUsed);
    }
}

int32_t KxNetSteamSession::addMember(Member view, int32_t linkIndex)
{
    Member* record = nullptr;
    const uint64_t platformId = view.mSelf ? ownPlatformId() : view.mId.getU64();
    for (Member& m : mMembers)
        if (m.mInUse && m.mId.equals(&view.mId))
            return kErrorDuplicate;
    if (mIsHost && view.mSlot < 0) {
        // The record a link to this user was opened for, else the first free.
        for (Member& m : mMembers)
            if (!record && !m.mInUse && m.mLinkState != 0 && m.mPlatformId == platformId)
                record = &m;
        for (Member& m : mMembers)
            if (!record && !m.mInUse && m.mLinkState == 0)
                record = &m;
        if (!record || int32_t(record - mMembers) >= mInfo.mMemberLimit)
            return kErrorFull;
        view.mSlot = int32_t(record - mMembers);
        view.mStamp = joinStamp();
    } else {
        if (view.mSlot < 0 || view.mSlot >= kMembers || mMembers[view.mSlot].mInUse)
            return kErrorFull;
        record = &mMembers[view.mSlot];
    }
    if (mIsHost) {
        if (view.mPrivate && mInfo.mPrivateUsed >= mInfo.mPrivateMax)
            view.mPrivate = false;
        if (!view.mPrivate && mInfo.mPublicUsed >= mInfo.mPublicMax)
            return kErrorFull;
    }
    ++mInfo.mMemberCount;
    ++(view.mPrivate ? mInfo.mPrivateUsed : mInfo.mPublicUsed);
    writeOpenSlots(view.mPrivate);
    applyLobbyType();
    // A record another user's link was opening in gives it up.
    if (record->mLinkState != 0 && record->mPlatformId != platformId) {
        closeLink(*record);
        *record = Member{};
    }
    const uint32_t request = record->mLinkRequest;
    const int32_t index = record->mLinkIndex;
    const uint8_t state = record->mLinkState;
    const int32_t chat = record->mChatState;
    *record = view;
    record->mInUse = true;
    record->mLinked = false;
    record->mPlatformId = platformId;
    record->mChatState = chat;
    if (view.mSelf)
        mpOwn = record;
    if (view.mHost) {
        mpHost = record;
        copyName(mLobbyName, view.mName);
    }
    if (view.mSelf)
        return 0;
    if (linkIndex >= 0) {
        for (Member& m : mMembers)
            if (&m != record && m.mLinkState == 2 && m.mLinkIndex == linkIndex)
                m.mLinkState = 0, m.mLinkIndex = -1;
        record->mLinkRequest = 0;
        record->mLinkIndex = linkIndex;
        record->mLinkState = 2;
        if (!mDeferLinked)
            onMemberLinked(*record);
    } else if (state != 0) {
        record->mLinkRequest = request;
        record->mLinkIndex = index;
        record->mLinkState = state;
        if (state == 2)
            onMemberLinked(*record);
    } else {
        record->mLinkState = 1;
        requestLinks();
    }
    return 0;
}

void KxNetSteamSession::removeMember(uint32_t stamp)
{
    Member* member = findByStamp(stamp);
    if (!member)
        return;
    --mInfo.mMemberCount;
    --(member->mPrivate ? mInfo.mPrivateUsed : mInfo.mPublicUsed);
    writeOpenSlots(member->mPrivate);
    applyLobbyType();
    member->mInUse = false;
    if (member->mLinked && mpReceiver && !isFatal())
        mpReceiver->onMemberRemoved(this, viewOf(*member));
    endAuth(*member);
    closeLink(*member);
    resetMember(*member);
}

void KxNetSteamSession::onMemberLinked(Member& member)
{
    if (member.mSlot < 0 || !member.mInUse || member.mLinked || !mpOwn || !mpOwn->mLinked)
        return;
    member.mLinked = true;
    member.mLinkedTime = now();
    if (mpReceiver && !isFatal()) {
        mpReceiver->onMemberAdded(this, viewOf(member));
        if (&member == mpHost)
            mpReceiver->onHostMemberSet(this, viewOf(member));
    }
    if (!mIsHost) {
        sendTicket(member);
        return;
    }
    if (mInfo.mMemberCount > 2) {
        for (Member& other : mMembers) {
            if (!other.mInUse || other.mSelf || &other == &member || other.mLinkState != 2)
                continue;
            KxNetLobbyMessageBody toOld = memberMessage(KxNetLobbyMessage::MemberAnnounce, member);
            toOld.mPresent = 0;
            sendMessage(other.mLinkIndex, toOld);
            KxNetLobbyMessageBody toNew = memberMessage(KxNetLobbyMessage::MemberAnnounce, other);
            toNew.mPresent = 1;
            sendMessage(member.mLinkIndex, toNew);
        }
    }
    KxNetLobbyMessageBody ready;
    ready.mKind = KxNetLobbyMessage::Ready;
    sendMessage(member.mLinkIndex, ready);
}

void KxNetSteamSession::endAuth(Member& member)
{
    online::User* user = client().user();
    if (!user)
        return;
    if (member.mTicketReceived)
        user->endAuthSession(member.mPlatformId);
    if (member.mTicketIssued)
        user->cancelAuthTicket(member.mTicketHandle);
    member.mTicketReceived = false;
    member.mTicketIssued = false;
}

void KxNetSteamSession::closeLink(Member& member)
{
    if (member.mLinkState == 2 && member.mLinkIndex >= 0 && mpReceiver)
        mpReceiver->disconnectMember(this, member.mLinkIndex);
    member.mLinkIndex = -1;
    member.mLinkState = 0;
    member.mLinkRequest = 0;
}

void KxNetSteamSession::requestLinks()
{
    if (!mpReceiver)
        return;
    for (Member& m : mMembers) {
        if (m.mLinkState != 1 || m.mLinkRequest != 0)
            continue;
        KxNetUniqueId id;
        id.setPlatformUser(m.mPlatformId);
        uint32_t task = 0;
        if (KxNetPlatform::isValidPlatformId(m.mPlatformId) && mpReceiver->connectMember(this, &task, id, {}))
            m.mLinkRequest = task;
        else
            m.mLinkState = 0;
    }
}

bool KxNetSteamSession::allPresentLinked() const
{
    for (const Member& m : mMembers)
        if (m.mInUse && !m.mSelf && m.mLinkState != 2)
            return false;
    return true;
}

bool KxNetSteamSession::isHealthy(const Member& member) const
{
    // A member the platform cannot name cannot prove itself.
    if (!KxNetPlatform::isValidPlatformId(member.mPlatformId))
        return false;
    const uint64_t t = now();
    if (member.mLinked && !member.mTicketIssued && !member.mTicketReceived && t - member.mLinkedTime > kTicketMs)
        return false;
    if (member.mTicketReceived && member.mBeginResult != 0)
        return false;
    if (member.mValidated && member.mValidation != 0)
        return false;
    if (member.mTicketIssued && !member.mTicketReceived && t - member.mTicketTime > kTicketMs)
        return false;
    return true;
}

void KxNetSteamSession::tellMemberLeft(const Member& member)
{
    sendToLinked(memberMessage(KxNetLobbyMessage::MemberLeft, member), &member);
}

void KxNetSteamSession::checkMembers()
{
    if (!mpOwn || isLeaving())
        return;
    if (mIsHost) {
        for (Member& m : mMembers) {
            if (m.mSelf)
                continue;
            // Users the platform saw leave (noted by its callback).
            if (m.mChatState == int32_t(online::kChatMemberLeft) && (m.mInUse || m.mLinkState != 0)) {
                if (m.mInUse) {
                    tellMemberLeft(m);
                    removeMember(m.mStamp);
                } else {
                    closeLink(m);
                    resetMember(m);
                }
                continue;
            }
            if (m.mInUse && m.mChatState == kChatEntered && !isHealthy(m)) {
                closeLink(m);
                tellMemberLeft(m);
                removeMember(m.mStamp);
            }
        }
        return;
    }
    if (mpHost && mpHost->mChatState == kChatEntered && !isHealthy(*mpHost) && !isFatal()) {
        setFatal(kErrorHostAuth, 0, kNetNoNative);
        KxNetError error;
        getFatal(&error);
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->post(2, &error, this);
    }
}

// ---- host migration --------------------------------------------------

void KxNetSteamSession::pickHostCandidate()
{
    mpCandidate = nullptr;
    for (Member& m : mMembers) {
        if (m.mInUse && m.mHostCapable) {
            mpCandidate = &m;
            break;
        }
    }
    mMigrationState = 0;
    if (!mpCandidate)
        setFatal(kErrorNoHost, 0, kNetNoNative);
}

void KxNetSteamSession::stepHostMigration()
{
    if (!mpCandidate)
        return;
    if (isFatal() || isLeaving())
        mMigrationState = 6;
    switch (mMigrationState) {
        case 0:
            mMigrationTime = now();
            mMigrationState = 1;
            break;
        case 1: {
            for (const Member& m : mMembers)
                if (m.mLinkState == 1)
                    return;
            if (mpCandidate != mpOwn) {
                mMigrationState = 2;
                break;
            }
            const uint64_t own = ownPlatformId();
            online::Matchmaking* mm = client().matchmaking();
            if (mm && writeOwnerId(*mm, mLobbyId, own)) {
                mpOwn->mHost = true;
                mpOwn->mReportedLobby = mLobbyId;
                mpOwn->mReportedOwner = own;
                mMigrationState = 3;
            } else {
                setFatal(kErrorNoHost, 0, kNetNoNative);
            }
            break;
        }
        case 2:
            if (mpCandidate->mLinkState != 2) {
                pickHostCandidate();
            } else if (mpCandidate->mHost &&
                       (mpCandidate->mReportedLobby != mLobbyId || mpCandidate->mReportedOwner != mOwnerId)) {
                mMigrationState = 3;
            } else if (now() - mMigrationTime > kMigrationMs) {
                mpCandidate->mHostCapable = false;
                pickHostCandidate();
            }
            break;
        case 3: {
            if (!mpOwn) {
                mMigrationState = 6;
                break;
            }
            mpOwn->mReportedLobby = mpCandidate->mReportedLobby;
            mpOwn->mReportedOwner = mpCandidate->mReportedOwner;
            KxNetLobbyMessageBody body;
            body.mKind = KxNetLobbyMessage::HostAnnounce;
            body.mFlag = mpOwn->mHost;
            body.mLobbyId = mpOwn->mReportedLobby;
            body.mOwnerId = mpOwn->mReportedOwner;
            sendToLinked(body, nullptr);
            mMigrationTime = now();
            mMigrationState = 4;
            break;
        }
        case 4: {
            bool all = true;
            for (const Member& m : mMembers)
                if (m.mInUse && !m.mSelf && m.mLinkState == 2 &&
                    (m.mReportedLobby != mpOwn->mReportedLobby || m.mReportedOwner != mpOwn->mReportedOwner))
                    all = false;
            if (all || now() - mMigrationTime > kMigrationMs)
                mMigrationState = 5;
            break;
        }
        case 5: {
            Member* candidate = mpCandidate;
            mLobbyId = mInfo.mLobbyId = mpOwn->mReportedLobby;
            mOwnerId = mInfo.mOwnerId = mpOwn->mReportedOwner;
            copyName(mLobbyName, candidate->mName);
            if (mpHost && mpHost != candidate)
                mpHost->mHost = false;
            if (candidate == mpOwn) {
                mIsHost = true;
                for (Member& m : mMembers) {
                    if (!m.mInUse || m.mSelf ||
                        (m.mReportedLobby == mpOwn->mReportedLobby && m.mReportedOwner == mpOwn->mReportedOwner))
                        continue;
                    closeLink(m);
                    tellMemberLeft(m);
                    removeMember(m.mStamp);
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

void KxNetSteamSession::sendHostCapable()
{
    if (!mpOwn || mpCandidate || mpOwn == mpHost || !allPresentLinked())
        return;
    KxNetLobbyMessageBody body;
    body.mKind = KxNetLobbyMessage::HostCapable;
    body.mFlag = mHostCapable;
    for (Member& m : mMembers) {
        if (m.mInUse && !m.mSelf && m.mLinkState == 2 && m.mSentHostCapable != int32_t(mHostCapable)) {
            sendMessage(m.mLinkIndex, body);
            m.mSentHostCapable = int32_t(mHostCapable);
        }
    }
}

// ---- messages --------------------------------------------------------

int32_t KxNetSteamSession::sendMessage(int32_t linkIndex, const KxNetLobbyMessageBody& body)
{
    if (linkIndex < 0 || !mpReceiver)
        return -1;
    static thread_local uint8_t bytes[KxNetMessageLayouts::kHeaderSize + 256 + kNetLobbyTicketMax];
    const uint32_t size = encodeLobbyMessage(body, bytes, sizeof(bytes));
    if (!size)
        return -1;
    return mpReceiver->sendToMember(this, linkIndex, bytes, size);
}

void KxNetSteamSession::sendToLinked(const KxNetLobbyMessageBody& body, const Member* except)
{
    for (const Member& m : mMembers)
        if (m.mInUse && !m.mSelf && &m != except && m.mLinkState == 2)
            sendMessage(m.mLinkIndex, body);
}

KxNetLobbyMessageBody KxNetSteamSession::memberMessage(KxNetLobbyMessage kind, const Member& member) const
{
    KxNetLobbyMessageBody body;
    body.mKind = kind;
    body.mSlot = uint32_t(member.mSlot);
    body.mStamp = member.mStamp;
    body.mPrivateSlot = member.mPrivate;
    body.mId.assign(member.mId);
    return body;
}

void KxNetSteamSession::issueTicket(Member& member)
{
    online::User* user = client().user();
    if (!user || member.mTicketIssued)
        return;
    uint32_t size = 0;
    const uint32_t handle = user->getAuthSessionTicket(member.mTicket, sizeof(member.mTicket), &size);
    if (!handle)
        return;
    member.mTicketIssued = true;
    member.mTicketHandle = handle;
    member.mTicketSize = size > kNetLobbyTicketMax ? kNetLobbyTicketMax : size;
    member.mTicketTime = now();
}

void KxNetSteamSession::sendTicket(Member& member)
{
    if (member.mTicketIssued || member.mLinkState != 2)
        return;
    issueTicket(member);
    if (!member.mTicketIssued)
        return;
    KxNetLobbyMessageBody body;
    body.mKind = KxNetLobbyMessage::Ticket;
    body.mPlatformId = ownPlatformId();
    body.mTicketSize = member.mTicketSize;
    std::memcpy(body.mTicket, member.mTicket, member.mTicketSize);
    sendMessage(member.mLinkIndex, body);
}

void KxNetSteamSession::onJoinRequest(const KxNetLobbyMessageBody& m, int32_t linkIndex)
{
    if (isKindRunning(TASK_HOST) || isLeaving() || !mInLobby || !mIsHost || m.mExpectedOwner != mOwnerId)
        return;
    // Only the user at the far end of the link may ask for itself.
    Member* linked = findByLink(linkIndex);
    if (!linked || linked->mPlatformId != m.mId.getU64())
        return;
    KxNetLobbyMessageBody reply;
    reply.mKind = KxNetLobbyMessage::JoinReply;
    Member* entered = linked->mInUse ? linked : nullptr;
    if (!entered) {
        int32_t result = 0;
        if (m.mSignature != lobbyMessageLayouts().getSignature()) {
            result = kErrorLayouts;
        } else if (mHidden) {
            result = kErrorHidden;
        } else {
            Member view;
            view.mHostCapable = true;
            view.mPrivate = m.mPrivateSlot;
            view.mId.assign(m.mId);
            online::Friends* friends = client().friends();
            copyName(view.mName, friends ? friends->getFriendPersonaName(m.mId.getU64()) : "");
            view.mReportedLobby = mLobbyId;
            view.mReportedOwner = mOwnerId;
            // The joiner hears its reply before the introductions.
            mDeferLinked = true;
            result = addMember(view, linkIndex);
            mDeferLinked = false;
            if (result == 0)
                entered = findByLink(linkIndex);
        }
        reply.mResult = uint32_t(result);
    }
    // A repeated request of a member already entered is answered with its
    // entry again: a duplicate packet must not undo an accepted join.
    if (entered) {
        issueTicket(*entered);
        reply.mSlot = uint32_t(entered->mSlot);
        reply.mStamp = entered->mStamp;
        reply.mPrivateSlot = entered->mPrivate;
        reply.mTicketSize = entered->mTicketSize;
        std::memcpy(reply.mTicket, entered->mTicket, entered->mTicketSize);
    }
    if (mpOwn) {
        reply.mHostSlot = uint32_t(mpOwn->mSlot);
        reply.mHostStamp = mpOwn->mStamp;
        reply.mHostPrivate = mpOwn->mPrivate;
        reply.mId.assign(mpOwn->mId);
    }
    sendMessage(linkIndex, reply);
    if (entered)
        onMemberLinked(*entered);
}

void KxNetSteamSession::onJoinReply(const KxNetLobbyMessageBody& m, int32_t linkIndex)
{
    if (m.mId.getU64() != mOwnerId)
        return;
    mJoinResult = m.mResult;
    mLocalView.mSlot = int32_t(m.mSlot);
    mLocalView.mStamp = m.mStamp;
    mLocalView.mPrivate = m.mPrivateSlot;
    mJoinReplied = true;
    if (m.mResult != 0)
        return;
    Member host;
    host.mSlot = int32_t(m.mHostSlot);
    host.mStamp = m.mHostStamp;
    host.mPrivate = m.mHostPrivate;
    host.mHost = true;
    host.mHostCapable = true;
    host.mPresent = true;
    host.mId.assign(m.mId);
    host.mReportedLobby = mLobbyId;
    host.mReportedOwner = mOwnerId;
    online::Friends* friends = client().friends();
    copyName(host.mName, friends ? friends->getFriendPersonaName(m.mId.getU64()) : "");
    if (addMember(host, linkIndex) != 0 || !mpHost)
        return;
    if (online::User* user = client().user()) {
        mpHost->mBeginResult = user->beginAuthSession(m.mTicket, m.mTicketSize, mpHost->mPlatformId);
        mpHost->mTicketReceived = true;
    }
}

void KxNetSteamSession::onMemberLeft(const KxNetLobbyMessageBody& m)
{
    Member* member = findByStamp(m.mStamp);
    if (!member || member->mSelf)
        return;
    closeLink(*member);
    member->mHostCapable = false;
    if (mIsHost)
        tellMemberLeft(*member);
    else if (member == mpHost && !mpCandidate)
        pickHostCandidate();
    removeMember(m.mStamp);
}

void KxNetSteamSession::onLinkData(int32_t linkIndex, const uint8_t* data, uint32_t size)
{
    if (!data || size > kReceiveBufferSize)
        return;
    KxNetLock hold(*this);
    uint8_t bytes[kReceiveBufferSize];
    std::memcpy(bytes, data, size);
    KxNetLobbyMessageBody m;
    if (!decodeLobbyMessage(bytes, size, m))
        return;
    Member* sender = findByLink(linkIndex);
    const bool fromHost =
        (sender && sender == mpHost) || (linkIndex >= 0 && linkIndex == mHostLinkIndex && mHostLinkState == 2);
    switch (m.mKind) {
        case KxNetLobbyMessage::JoinRequest:
            onJoinRequest(m, linkIndex);
            break;
        case KxNetLobbyMessage::JoinReply:
            if (isKindRunning(TASK_JOIN) && !mJoinReplied && linkIndex == mHostLinkIndex)
                onJoinReply(m, linkIndex);
            break;
        case KxNetLobbyMessage::MemberAnnounce: {
            if (!fromHost || isLeaving())
                break;
            Member view;
            view.mSlot = int32_t(m.mSlot);
            view.mStamp = m.mStamp;
            view.mPrivate = m.mPrivateSlot;
            view.mPresent = m.mPresent != 0;
            view.mId.assign(m.mId);
            view.mReportedLobby = mLobbyId;
            view.mReportedOwner = mOwnerId;
            online::Friends* friends = client().friends();
            copyName(view.mName, friends ? friends->getFriendPersonaName(m.mId.getU64()) : "");
            addMember(view, -1);
            break;
        }
        case KxNetLobbyMessage::MemberLeft:
            if (sender)
                onMemberLeft(m);
            break;
        case KxNetLobbyMessage::HostAnnounce:
            if (sender) {
                sender->mHost = m.mFlag;
                sender->mReportedLobby = m.mLobbyId;
                sender->mReportedOwner = m.mOwnerId;
            }
            break;
        case KxNetLobbyMessage::Ready:
            if (fromHost)
                mHostReady = true;
            break;
        case KxNetLobbyMessage::Hidden:
            if (fromHost && mHidden != m.mFlag) {
                mHidden = m.mFlag;
                if (mpReceiver && !isFatal())
                    mpReceiver->onSessionFlagsChanged(this, mHidden);
            }
            break;
        case KxNetLobbyMessage::HostCapable:
            if (sender)
                sender->mHostCapable = m.mFlag;
            break;
        case KxNetLobbyMessage::Ticket:
            // Only for the user at the far end of the link it came on.
            if (sender && sender->mPlatformId == m.mPlatformId && !sender->mTicketReceived)
                if (online::User* user = client().user()) {
                    sender->mBeginResult = user->beginAuthSession(m.mTicket, m.mTicketSize, sender->mPlatformId);
                    sender->mTicketReceived = true;
                }
            break;
    }
}

// ---- link events -----------------------------------------------------

void KxNetSteamSession::onLinkConnected(uint32_t task, int32_t linkSlot)
{
    KxNetLock hold(*this);
    if (task != 0 && mHostLinkState == 1 && task == mHostLinkRequest) {
        mHostLinkRequest = 0;
        mHostLinkIndex = linkSlot;
        mHostLinkState = 2;
        return;
    }
    for (Member& m : mMembers) {
        if (task != 0 && m.mLinkState == 1 && m.mLinkRequest == task) {
            m.mLinkRequest = 0;
            m.mLinkIndex = linkSlot;
            m.mLinkState = 2;
            onMemberLinked(m);
            return;
        }
    }
    if (mpReceiver)
        mpReceiver->disconnectMember(this, linkSlot);
}

void KxNetSteamSession::onLinkFailed(uint32_t task)
{
    KxNetLock hold(*this);
    if (task != 0 && mHostLinkState == 1 && task == mHostLinkRequest) {
        mHostLinkRequest = 0;
        mHostLinkIndex = -1;
        mHostLinkState = 0;
        return;
    }
    for (Member& m : mMembers) {
        if (task == 0 || m.mLinkState != 1 || m.mLinkRequest != task)
            continue;
        m.mLinkRequest = 0;
        m.mLinkState = 0;
        m.mLinkIndex = -1;
        if (!m.mInUse) {
            resetMember(m);
        } else if (mIsHost || isFatal()) {
            tellMemberLeft(m);
            removeMember(m.mStamp);
        } else if (mpHost && mpHost->mLinkState == 2) {
            sendMessage(mpHost->mLinkIndex, memberMessage(KxNetLobbyMessage::MemberLeft, m));
        }
        return;
    }
}

void KxNetSteamSession::onLinkDisconnected(int32_t linkSlot)
{
    KxNetLock hold(*this);
    if (linkSlot >= 0 && linkSlot == mHostLinkIndex) {
        mHostLinkIndex = -1;
        mHostLinkState = 0;
    }
    Member* m = findByLink(linkSlot);
    if (!m)
        return;
    m->mLinkIndex = -1;
    m->mLinkState = 0;
    m->mHostCapable = false;
    if (!m->mInUse) {
        resetMember(*m);
        return;
    }
    const bool joining = isKindRunning(TASK_JOIN);
    if (isFatal() || mIsHost) {
        if (mIsHost)
            tellMemberLeft(*m);
        removeMember(m->mStamp);
    } else if (m == mpHost) {
        if (!joining && !isLeaving() && !mpCandidate)
            pickHostCandidate();
    } else if (mpHost && mpHost->mLinkState == 2) {
        sendMessage(mpHost->mLinkIndex, memberMessage(KxNetLobbyMessage::MemberLeft, *m));
    }
}

// ---- platform callbacks (client thread) ------------------------------

void KxNetSteamSession::registerCall(int32_t slot, uint64_t call, online::CallbackFn fn)
{
    client().unregister(mCalls[slot]);
    mCalls[slot] = call ? client().registerCallResult(call, fn, this) : 0;
}

void KxNetSteamSession::onLobbyCreated(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::LobbyCreated*>(record);
    {
        KxNetLock hold(*self);
        if (r->result == online::kResultOk) {
            self->mLobbyId = self->mInfo.mLobbyId = r->lobby;
            online::Matchmaking* mm = self->client().matchmaking();
            self->mOwnerId = self->mInfo.mOwnerId = mm ? mm->getLobbyOwner(r->lobby) : 0;
        }
    }
    self->mCallStatus.store(r->result, std::memory_order_release);
}

void KxNetSteamSession::onLobbyEnter(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::LobbyEnter*>(record);
    self->mCallStatus.store(r->response == online::kLobbyEnterSuccess ? STATUS_OK : STATUS_FAILED,
                            std::memory_order_release);
}

void KxNetSteamSession::onLobbyList(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::LobbyMatchList*>(record);
    self->mMatchingLobbies.store(int32_t(r->count), std::memory_order_release);
    self->mCallStatus.store(STATUS_OK, std::memory_order_release);
}

void KxNetSteamSession::onLobbyDataUpdate(void*, const void*) {}

void KxNetSteamSession::onLobbyChatUpdate(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::LobbyChatUpdate*>(record);
    KxNetLock hold(*self);
    if (r->lobby != self->mLobbyId)
        return;
    Member* member = self->findByPlatformId(r->changed);
    if (member)
        member->mChatState = int32_t(r->change);
    if (!self->mInLobby || !self->mIsHost || r->change != online::kChatMemberEntered || member)
        return;
    // A user entered: keep a record for it and let the step open its link.
    for (int32_t i = 0; i < kMembers; ++i) {
        Member& m = self->mMembers[i];
        if (m.mInUse || m.mLinkState != 0)
            continue;
        if (i >= self->mInfo.mMemberLimit)
            return;
        m = Member{};
        m.mPlatformId = r->changed;
        m.mLinkState = 1;
        return;
    }
}

void KxNetSteamSession::onSessionRequest(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::P2PSessionRequest*>(record);
    if (online::Networking* net = self->client().networking())
        net->acceptP2PSessionWithUser(r->remote);
}

void KxNetSteamSession::onSessionFail(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::P2PSessionConnectFail*>(record);
    if (online::Networking* net = self->client().networking())
        net->closeP2PChannelWithUser(r->remote, KxNetLobbyQos::kChannel);
}

void KxNetSteamSession::onValidation(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::ValidateAuthTicketResponse*>(record);
    KxNetLock hold(*self);
    if (Member* m = self->findByPlatformId(r->user)) {
        m->mValidated = true;
        m->mValidation = r->response;
    }
}

void KxNetSteamSession::onPersonaChange(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    const auto* r = static_cast<const online::PersonaStateChange*>(record);
    if (r->changeFlags != 1)
        return;
    online::Friends* friends = self->client().friends();
    KxNetLock hold(*self);
    if (Member* m = self->findByPlatformId(r->user); m && friends)
        copyName(m->mName, friends->getFriendPersonaName(r->user));
}

void KxNetSteamSession::onProbeAnswer(void* context, int32_t index, uint64_t roundTrip)
{
    auto* self = static_cast<KxNetSteamSession*>(context);
    if (self->mpReceiver && !self->isFatal())
        self->mpReceiver->onSearchResponseTime(self, index, roundTrip);
}

// ---- step ------------------------------------------------------------

void KxNetSteamSession::update()
{
    KxNetSession::update();
    if (!client().isRunning()) {
        if (!isFatal()) {
            setFatal(kErrorNoHost, 0, kNetNoNative);
            KxNetError error;
            getFatal(&error);
            if (KxNetServiceError* errors = KxNetServiceError::get())
                errors->post(3, &error, this);
        }
        return;
    }
    KxNetLock hold(*this);
    requestLinks();
    if (online::Networking* net = client().networking())
        mQos.poll(*net, now(), onProbeAnswer, this);
    checkMembers();
    stepHostMigration();
    sendHostCapable();
}

int32_t KxNetSteamSession::stepTask(KxNetTask& task)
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
        case TASK_BARRIER:
            if (online::Friends* friends = client().friends())
                friends->activateGameOverlayInviteDialog(mLobbyId);
            return 1;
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

namespace {

// A failed host or join takes the session down with it.
int32_t failTask(KxNetTask& task, KxNetObject& session, int32_t no, int32_t cause, int32_t native)
{
    task.setFatal(no, cause, native);
    KxNetError error;
    task.getFatal(&error);
    session.setFatal(&error);
    return 1;
}

} // namespace

int32_t KxNetSteamSession::stepHost(KxNetTask& task)
{
    online::Matchmaking* mm = client().matchmaking();
    switch (task.phase()) {
        case HOST_START: {
            const auto* keys = reinterpret_cast<const SearchKeyList*>(task.argument(0));
            const auto* binary = reinterpret_cast<const BinaryBlock*>(task.argument(1));
            if (!keys || !binary)
                return failTask(task, *this, kErrorHostArguments, keys ? 2 : 1, kNetNoNative);
            const int32_t asked = int32_t(task.argument(2));
            const int32_t maximum = asked < 0 ? 0 : (asked > kMembers ? kMembers : asked);
            const int32_t privateAsked = int32_t(task.argument(3));
            const int32_t privateMax = privateAsked < 0 ? 0 : (privateAsked > maximum ? maximum : privateAsked);
            mInfo = LobbyInfo{};
            mInfo.mMemberLimit = maximum;
            mInfo.mPrivateMax = privateMax;
            mInfo.mPublicMax = maximum - privateMax;
            mLocalView = Member{};
            mLocalId.setPlatformUser(ownPlatformId());
            online::Friends* friends = client().friends();
            copyName(mPlayerName, friends ? friends->getPersonaName() : "");
            copyName(mLobbyName, mPlayerName);
            mInfo.mKeys = *keys;
            setBinaryData(binary);
            resetMembers();
            task.setPhase(HOST_CREATE);
            return 0;
        }
        case HOST_CREATE:
            task.setLimit(kHostMs);
            mIsHost = mInLobby = true;
            setJoined(true);
            mHidden = false;
            mLobbyType = TYPE_PUBLIC;
            mLobbyId = mOwnerId = mInfo.mLobbyId = mInfo.mOwnerId = 0;
            mCallStatus.store(STATUS_WAITING, std::memory_order_release);
            registerCall(CALL_CREATE, mm ? mm->createLobby(online::LobbyType::Public, mInfo.mMemberLimit) : 0,
                         onLobbyCreated);
            task.setPhase(HOST_CREATED);
            return 0;
        case HOST_CREATED: {
            const int32_t status = mCallStatus.load(std::memory_order_acquire);
            if (status == STATUS_WAITING)
                return task.isTimedOut() ? failTask(task, *this, kErrorCreateTimeout, 0, kNetNoNative) : 0;
            if (status != STATUS_OK || !mm)
                return failTask(task, *this, kErrorCreate, 0, status);
            online::User* user = client().user();
            writeOwnerId(*mm, mLobbyId, ownPlatformId());
            mm->setLobbyData(mLobbyId, "Name", mLobbyName);
            mm->setLobbyData(mLobbyId, "IsBehindNAT", user && user->isBehindNat() ? "true" : "false");
            writeSlotKeys(*mm, mLobbyId, mInfo);
            writeSearchKeys(*mm, mLobbyId, mInfo.mKeys);
            writeBinaryData(*mm, mLobbyId, mInfo.mBinary.mData, uint32_t(mInfo.mBinary.mSize));
            task.setPhase(HOST_ENTER);
            return 0;
        }
        case HOST_ENTER: {
            Member view;
            view.mSelf = view.mHost = view.mPresent = true;
            view.mHostCapable = mHostCapable;
            view.mPrivate = mInfo.mPublicMax == 0;
            view.mId.assign(mLocalId);
            copyName(view.mName, mPlayerName);
            view.mReportedLobby = mLobbyId;
            view.mReportedOwner = mOwnerId;
            if (addMember(view, -1) != 0)
                return failTask(task, *this, kErrorHostEnter, 0, kNetNoNative);
            task.setPhase(HOST_WAIT);
            return 0;
        }
        case HOST_WAIT:
            if (mpOwn)
                task.setPhase(HOST_DONE);
            return 0;
        default:
            mpOwn->mLinked = true;
            if (mpReceiver && !isFatal()) {
                if (mpOwn == mpHost)
                    mpReceiver->onHostMemberSet(this, viewOf(*mpOwn));
                mpReceiver->onSessionFlagsChanged(this, mHidden);
            }
            return 1;
    }
}

int32_t KxNetSteamSession::stepSearch(KxNetTask& task)
{
    online::Matchmaking* mm = client().matchmaking();
    online::Networking* net = client().networking();
    switch (task.phase()) {
        case SEARCH_START: {
            const auto* filter = reinterpret_cast<const SearchFilterList*>(task.argument(0));
            const int32_t maximum = int32_t(task.argument(1));
            if (!filter) {
                task.setFatal(kErrorSearchArguments, 1, kNetNoNative);
                return 1;
            }
            if (maximum < 0 || maximum > kMaxResults) {
                task.setFatal(kErrorSearchArguments, 2, maximum);
                return 1;
            }
            mFilter = *filter;
            mMaxResults = maximum;
            mSearchFlags = uint32_t(task.argument(2));
            task.setPhase(SEARCH_REQUEST);
            return 0;
        }
        case SEARCH_REQUEST: {
            task.setLimit(kSearchMs);
            mResultCount = 0;
            mQos.clear();
            if (!mm) {
                task.setFatal(kErrorList, 0, kNetNoNative);
                return 1;
            }
            if (addLobbyListFilters(*mm, mFilter, mMaxResults, mInLobby, ownPlatformId()) != 0) {
                task.setFatal(kErrorSearchArguments, 3, kNetNoNative);
                return 1;
            }
            mCallStatus.store(STATUS_WAITING, std::memory_order_release);
            registerCall(CALL_LIST, mm->requestLobbyList(), onLobbyList);
            mSearchStart = now();
            task.setPhase(SEARCH_WAIT);
            return 0;
        }
        case SEARCH_WAIT: {
            const int32_t status = mCallStatus.load(std::memory_order_acquire);
            if (status == STATUS_WAITING) {
                if (!task.isTimedOut())
                    return 0;
                task.setFatal(kErrorListTimeout, 0, kNetNoNative);
                return 1;
            }
            if (status != STATUS_OK) {
                task.setFatal(kErrorList, 0, status);
                return 1;
            }
            const int32_t matching = mMatchingLobbies.load(std::memory_order_acquire);
            for (int32_t i = 0; i < matching && mResultCount < mMaxResults && mResultCount < kMaxResults; ++i) {
                const uint64_t lobby = mm->getLobbyByIndex(i);
                if (lobby == 0 || (mInLobby && lobby == mLobbyId))
                    continue;
                KxNetLobbyResult& r = mResults[mResultCount];
                r = KxNetLobbyResult{};
                if (!readLobbyInfo(*mm, lobby, r.mInfo))
                    continue;
                r.mInfo.mPrivateSlotRequest = false;
                char name[32] = {};
                mm->getLobbyData(lobby, "Name", name, sizeof(name));
                copyName(r.mName, name);
                r.mOwnerId.setPlatformUser(r.mInfo.mOwnerId);
                const int32_t index = mResultCount++;
                if ((mSearchFlags & kSearchBinary) && r.mInfo.mBinary.mSize > 0 && mpReceiver && !isFatal())
                    mpReceiver->onSearchDetails(this, index, r.mInfo.mBinary.mData, uint32_t(r.mInfo.mBinary.mSize));
                if ((mSearchFlags & kSearchProbe) && net)
                    mQos.open(*net, index, lobby, r.mInfo.mOwnerId);
            }
            if (mpReceiver && !isFatal())
                mpReceiver->onSearchResults(this, mResultCount);
            task.setPhase((mSearchFlags & kSearchProbe) && net && mResultCount > 0 ? SEARCH_PROBE : SEARCH_DONE);
            return 0;
        }
        case SEARCH_PROBE:
            if (!mQos.step(*net, now()) && !task.isTimedOut())
                return 0;
            task.setPhase(SEARCH_DONE);
            return 0;
        default:
            return 1;
    }
}

int32_t KxNetSteamSession::stepJoin(KxNetTask& task)
{
    online::Matchmaking* mm = client().matchmaking();
    switch (task.phase()) {
        case JOIN_START:
            if (!task.argument(0))
                return failTask(task, *this, kErrorJoinArguments, 1, kNetNoNative);
            task.setPhase(JOIN_COPY);
            return 0;
        case JOIN_COPY: {
            task.setLimit(kJoinMs);
            const auto* info = reinterpret_cast<const LobbyInfo*>(task.argument(0));
            mInfo = *info;
            mInfo.mMemberLimit = mInfo.mMemberLimit > kMembers ? kMembers : mInfo.mMemberLimit;
            mInfo.mMemberCount = mInfo.mPrivateUsed = mInfo.mPublicUsed = 0;
            mLobbyId = mInfo.mLobbyId;
            mOwnerId = mInfo.mOwnerId;
            mLocalView = Member{};
            mLocalView.mPrivate = info->mPrivateSlotRequest;
            mLocalId.setPlatformUser(ownPlatformId());
            online::Friends* friends = client().friends();
            copyName(mPlayerName, friends ? friends->getPersonaName() : "");
            mLobbyName[0] = 0;
            resetMembers();
            task.setPhase(JOIN_ENTER);
            return 0;
        }
        case JOIN_ENTER:
            mInLobby = true;
            setJoined(true);
            mIsHost = false;
            mHidden = false;
            mLobbyType = TYPE_PUBLIC;
            mCallStatus.store(STATUS_WAITING, std::memory_order_release);
            registerCall(CALL_ENTER, mm ? mm->joinLobby(mLobbyId) : 0, onLobbyEnter);
            task.setPhase(JOIN_ENTERED);
            return 0;
        case JOIN_ENTERED: {
            const int32_t status = mCallStatus.load(std::memory_order_acquire);
            if (status == STATUS_WAITING)
                return task.isTimedOut() ? failTask(task, *this, kErrorNoReply, 0, kNetNoNative) : 0;
            if (status != STATUS_OK)
                return failTask(task, *this, kErrorJoinRefused, 0, status);
            mHostLinkState = 1;
            mHostLinkIndex = -1;
            mHostLinkRequest = 0;
            KxNetUniqueId owner;
            owner.setPlatformUser(mOwnerId);
            uint32_t request = 0;
            if (mpReceiver && mpReceiver->connectMember(this, &request, owner, {}))
                mHostLinkRequest = request;
            else
                mHostLinkState = 0;
            task.setPhase(JOIN_LINK);
            return 0;
        }
        case JOIN_LINK: {
            if (mHostLinkState == 1)
                return task.isTimedOut() ? failTask(task, *this, kErrorHostLink, 0, kNetNoNative) : 0;
            if (mHostLinkIndex < 0)
                return failTask(task, *this, kErrorHostLink, 0, kNetNoNative);
            KxNetLobbyMessageBody request;
            request.mKind = KxNetLobbyMessage::JoinRequest;
            request.mPrivateSlot = mLocalView.mPrivate;
            request.mId.assign(mLocalId);
            request.mExpectedOwner = mOwnerId;
            request.mSignature = lobbyMessageLayouts().getSignature();
            sendMessage(mHostLinkIndex, request);
            task.setPhase(JOIN_REPLY);
            return 0;
        }
        case JOIN_REPLY: {
            if (!mJoinReplied)
                return task.isTimedOut() ? failTask(task, *this, kErrorNoReply, 0, kNetNoNative) : 0;
            if (mJoinResult != 0)
                return failTask(task, *this, int32_t(mJoinResult), 0, kNetNoNative);
            Member view = mLocalView;
            view.mHostCapable = mHostCapable;
            view.mSelf = true;
            view.mHost = false;
            view.mPresent = true;
            view.mId.assign(mLocalId);
            copyName(view.mName, mPlayerName);
            view.mReportedLobby = mLobbyId;
            view.mReportedOwner = mOwnerId;
            if (addMember(view, -1) != 0)
                return failTask(task, *this, kErrorJoinEnter, 0, kNetNoNative);
            task.setPhase(JOIN_MEMBERS);
            return 0;
        }
        case JOIN_MEMBERS:
            if (!mpHost || mpHost->mLinkState == 0)
                return failTask(task, *this, kErrorHostLost, JOIN_MEMBERS, kNetNoNative);
            if (mHostReady && allPresentLinked()) {
                task.setPhase(JOIN_DONE);
                return 0;
            }
            return task.isTimedOut() ? failTask(task, *this, kErrorHostLink, 0, kNetNoNative) : 0;
        default: {
            if (!mpHost || mpHost->mLinkState != 2)
                return failTask(task, *this, kErrorHostLost, JOIN_DONE, kNetNoNative);
            mpOwn->mLinked = true;
            if (mpReceiver && !isFatal())
                mpReceiver->onSessionFlagsChanged(this, mHidden);
            for (Member& m : mMembers)
                if (m.mInUse && !m.mSelf && m.mLinkState == 2)
                    onMemberLinked(m);
            return 1;
        }
    }
}

int32_t KxNetSteamSession::stepLeave(KxNetTask& task)
{
    switch (task.phase()) {
        case 0: {
            if (!mInLobby) {
                task.setPhase(1);
                return 0;
            }
            // At shutdown no step completes a link or a migration: no wait.
            if (mpCandidate && !mClosing)
                return 0;
            for (const Member& m : mMembers)
                if (m.mLinkState == 1 && m.mLinkRequest != 0 && !mClosing)
                    return 0;
            online::Matchmaking* mm = client().matchmaking();
            if (mIsHost && mm) {
                for (const Member& m : mMembers) {
                    if (m.mInUse && !m.mSelf && m.mHostCapable) {
                        mm->setLobbyOwner(mLobbyId, m.mPlatformId);
                        break;
                    }
                }
            }
            for (Member& m : mMembers) {
                endAuth(m);
                closeLink(m);
            }
            mInLobby = false;
            setJoined(false);
            task.setPhase(mClosing ? 2 : 1);
            return 0;
        }
        case 1:
            if (KxNetPlatform::isValidPlatformId(mLobbyId))
                if (online::Matchmaking* mm = client().matchmaking())
                    mm->leaveLobby(mLobbyId);
            mLobbyId = mOwnerId = mInfo.mLobbyId = mInfo.mOwnerId = 0;
            task.setPhase(2);
            return 0;
        default:
            resetMembers();
            mIsHost = false;
            mInLobby = false;
            mInfo.mMemberCount = mInfo.mPrivateUsed = mInfo.mPublicUsed = 0;
            setJoined(false);
            return 1;
    }
}

int32_t KxNetSteamSession::stepClose(KxNetTask& task)
{
    switch (task.phase()) {
        case 0: {
            if (!mInLobby || !mIsHost) {
                task.setFatal(kErrorNotHost, 0, kNetNoNative);
                return 1;
            }
            const bool hidden = task.argument(0) != 0;
            if (hidden == mHidden) {
                task.setPhase(2);
                return 0;
            }
            mHidden = hidden;
            applyLobbyType();
            task.setPhase(1);
            return 0;
        }
        case 1: {
            if (!allPresentLinked())
                return 0;
            KxNetLobbyMessageBody body;
            body.mKind = KxNetLobbyMessage::Hidden;
            body.mFlag = mHidden;
            sendToLinked(body, nullptr);
            task.setPhase(2);
            return 0;
        }
        default:
            return 1;
    }
}
