#include "engine/network/session/net_session.h"

#include <cstdio>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_connect.h"
#include "engine/network/session/net_match.h"
#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_remote_call.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_listener.h"
#include "engine/network/session/net_system.h"

KX_DTI_DEFINE_RECORD(nNetwork::Session, "nNetwork::Session", KxObject, 0, 0, KxDTIFor<nNetwork::Session>)

namespace nNetwork {

namespace {

constexpr float kNominalFps = 60.0f;

} // namespace

Session::Session(BlockPool* pool)
    : mpPool(pool ? pool : (sNetwork::get() ? &sNetwork::get()->getBlockPool() : nullptr)), mCallback(mpPool)
{
    mRemoteCallReceiver.mpSession = this;
    Callback::Entry& entry = mCallback.getEntry(CHANNEL_SESSION);
    entry.mpParent = &mRemoteCallReceiver;
    entry.mBuffering = true;
    mTagChecker.setSession(this);
    mDriver.setSession(this);
}

Session::~Session()
{
    mCallback.getEntry(CHANNEL_SESSION).mpParent = nullptr;
    end();
    mTagChecker.reset();
    delete mpMatch;
    delete mpTransport;
    delete mpConnect;
    delete mpDatabase;
}

void Session::create()
{
    if (mpDatabase)
        return;
    mpDatabase = new SessionDatabase();
    mpConnect = new Connect();
    mpTransport = new Transport(mpDatabase);
    mpMatch = new Match();
    mpTransport->setBlockPool(mpPool);
    mpTransport->setProtocol(0, new ProtocolStandard(mpPool, 1, false));
    mpTransport->setProtocol(3, new ProtocolStandard(mpPool, 0, true));
    mpTransport->setSession(this);
    mpConnect->setSession(this);
    mpMatch->setSession(this);
}

void Session::update()
{
    mDriver.update();
    if (mpMatch)
        mpMatch->step();
}

void Session::updateTransport()
{
    if (!mpTransport)
        return;
    const sMain* main = sMain::mpInstance;
    const float fps = main && main->getActualFps() > 0.0f ? main->getActualFps() : kNominalFps;
    mpTransport->update(KxNetClock::instance().now(), fps);
}

void Session::updateConnection()
{
    mCallback.update();
    if (mpConnect)
        mpConnect->update();
}

void Session::setUserData(const uint8_t data[Member::kUserDataSize])
{
    if (!mpDatabase || !data)
        return;
    if (mpConnect)
        mpConnect->setUserData(data);
    std::memcpy(mpDatabase->mLocalUserData, data, Member::kUserDataSize);
    const int32_t self = mpDatabase->getSelfIndex();
    if (mpDatabase->isMemberValid(self))
        std::memcpy(mpDatabase->getMember(self).mUserData, data, Member::kUserDataSize);
}

void Session::setSelfId(const KxNetUniqueId& id)
{
    mSelfId.assign(id);
    const uint32_t clock = uint32_t(KxNetClock::instance().now());
    mRandom.seed(int32_t(uint32_t(mSelfId.crc16(KxNetUniqueId::kSize)) | clock << 16));
}

void Session::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    constexpr uint16_t kPart = KX_PROP_TRANSIENT | KX_PROP_READONLY;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpDatabase", mpDatabase, kPart));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpTransport", mpTransport, kPart));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpConnect", mpConnect, kPart));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr));
    list->addProperty(P::member<P::TYPE_S32>(this, "mUserIndex", mUserIndex));
    list->addProperty(P::member<P::TYPE_S32>(this, "mService", mService));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "mDriver", static_cast<KxObject*>(&mDriver), KX_PROP_TRANSIENT));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASS, "mCallback", static_cast<KxObject*>(&mCallback), KX_PROP_TRANSIENT));
}

bool Session::start()
{
    if (mDriver.mpDriver)
        return true;
    sNetwork* network = sNetwork::get();
    if (!network || !network->getCore() || !mpDatabase)
        return false;
    if (mService == 0)
        mService = network->getCommonService();
    if (!network->isContextOnline(mUserIndex, mService))
        return false;
    KxNetUser* user = network->getContext(mUserIndex, mService);
    KxNetSession* platform = network->getCore()->createSession(user, mService, uint32_t(mUserIndex));
    if (!platform)
        return false;
    KxNetPeerLink* link = network->getCore()->createPeerLink(user, mService, uint32_t(mUserIndex));
    if (!link) {
        delete platform;
        return false;
    }
    platform->setUser(user);
    mpConnect->setSession(this);
    mpTransport->setSession(this);
    mpMatch->setSession(this);
    mpConnect->setPeerLink(link);
    const int32_t s = mService;
    mpConnect->mErrorGrace = s == 1 || s == 2 || s == 4 || s == 6 || s == 9;
    mpConnect->mRelay = s == 1 || s == 2 || s == 6 || s == 9;
    mDriver.install(platform, mService);
    if (mAttr & 4)
        mTagChecker.start();
    if (user)
        setSelfId(user->getUniqueId());
    mLastError = KxNetError{};
    return true;
}

void Session::end()
{
    if (!mDriver.mpDriver)
        return;
    mDriver.drop();
    if (mpConnect) {
        mpConnect->closeAll();
        // The link belongs to the user's service, which may go next.
        mpConnect->setPeerLink(nullptr);
    }
    if (mpDatabase)
        mpDatabase->reset();
    mUserIndex = 0;
    mService = 0;
    mTagChecker.reset();
    notifyListeners([](SessionListener& l) { l.onEnded(); });
}

bool Session::setUser(int32_t userIndex, int32_t service)
{
    mUserIndex = userIndex;
    mService = service;
    return mDriver.prepare();
}

bool Session::setDefaultUser()
{
    const sNetwork* network = sNetwork::get();
    return setUser(network ? network->getActiveUserIndex() : 0, 0);
}

KxNetUser* Session::getUser() const
{
    const sNetwork* network = sNetwork::get();
    return network ? network->getContext(mUserIndex, mService) : nullptr;
}

void Session::selectSearchResult(int32_t i)
{
    const SessionDatabase::SearchResultList* results = mpDatabase ? &mpDatabase->getSearchResults() : nullptr;
    mDriver.mChosen = results && i >= 0 && i < results->mCount ? results->mResults[i].mInfo : LobbyInfo{};
}

void Session::setJoinParameters(const LobbyInfo& description)
{
    mDriver.mChosen = description;
}

void Session::setSearchFilter(const SearchFilterList& filter)
{
    mDriver.mFilter = filter;
}

bool Session::addListener(SessionListener* listener)
{
    if (!listener)
        return false;
    for (SessionListener* l : mpListener)
        if (l == listener)
            return true;
    for (SessionListener*& l : mpListener)
        if (!l) {
            l = listener;
            return true;
        }
    return false;
}

void Session::removeListener(SessionListener* listener)
{
    for (SessionListener*& l : mpListener)
        if (l == listener)
            l = nullptr;
}

bool Session::inSession() const
{
    return mpDatabase && (mpDatabase->mState & SessionDatabase::STATE_IN_SESSION);
}

bool Session::isDestination(int32_t member, uint32_t destination) const
{
    if (!mpDatabase || member < 0 || member >= SessionDatabase::kMembers || !mpDatabase->isMemberValid(member))
        return false;
    Member& m = mpDatabase->getMember(member);
    const bool self = member == mpDatabase->getSelfIndex();
    if (destination == DEST_SELF)
        return self;
    if (destination < DEST_SELF)
        return int32_t(destination) == member;
    if ((destination & DEST_NOT_SELF) && self)
        return false;
    if ((destination & DEST_NO_MUTE) && m.getFlag(Member::FLAG_MUTE))
        return false;
    if ((destination & DEST_NO_RESTRICT) && m.getFlag(Member::FLAG_RESTRICT))
        return false;
    if (destination & DEST_ALL)
        return true;
    return ((destination & DEST_GROUPS) >> 8) & m.mGroup;
}

bool Session::sendRoute(int32_t route, const void* data, uint32_t length, uint32_t flags, int32_t channel, uint32_t tag)
{
    if (route < 0 || route >= SessionDatabase::kRoutes || !mpTransport)
        return false;
    return mpTransport->send(data, length, route, flags, channel, tag);
}

bool Session::deliverLocal(const void* data, uint32_t length, int32_t channel)
{
    const int32_t self = inSession() ? mpDatabase->getSelfIndex() : -1;
    return mCallback.push(channel, -1, self, data, int32_t(length));
}

bool Session::send(const void* data, uint32_t length, uint32_t destination, uint32_t flags, int32_t channel)
{
    if (!mpTransport)
        return false;
    const Protocol* protocol = mpTransport->getProtocol(int32_t(flags >> SEND_SLOT_SHIFT) & 3);
    if (protocol && length > protocol->getMessageLimit()) {
        mRefused.fetch_add(1, std::memory_order_relaxed);
        std::fprintf(stderr, "network: a message of %u bytes is longer than its protocol takes; not sent\n", length);
        return false;
    }
    const bool on = inSession();
    const uint32_t tag =
        on && (flags & (SEND_TAG | SEND_RELIABLE)) == (SEND_TAG | SEND_RELIABLE) ? mTag.fetch_add(1) + 1 : 0;
    if (flags & SEND_ROUTE)
        return sendRoute(int32_t(destination), data, length, flags, channel, tag);
    if (!on)
        return destination == DEST_SELF || destination == DEST_ALL ? deliverLocal(data, length, channel) : false;
    const int32_t self = mpDatabase->getSelfIndex();
    if (destination == DEST_SELF || int32_t(destination) == self)
        return deliverLocal(data, length, channel);
    if (destination < DEST_SELF)
        return mpDatabase->isMemberValid(int32_t(destination)) &&
               sendRoute(mpDatabase->getMember(int32_t(destination)).mRouteIndex, data, length, flags, channel, tag);
    bool ok = true;
    for (int32_t i = 0; i < SessionDatabase::kMembers; ++i)
        if (i != self && isDestination(i, destination))
            ok = sendRoute(mpDatabase->getMember(i).mRouteIndex, data, length, flags, channel, tag) && ok;
    if (isDestination(self, destination))
        ok = deliverLocal(data, length, channel) && ok;
    return ok;
}

bool Session::deliver(int32_t channel, int32_t route, const void* data, uint32_t length)
{
    if (channel < 0 || channel >= Callback::kEntries)
        return true;
    int32_t member;
    if (route < 0) {
        member = inSession() ? mpDatabase->getSelfIndex() : -1;
    } else {
        member = mpDatabase ? mpDatabase->getRoute(route).mMemberIndex : -1;
        // A peer that serves no member must never pass for this machine.
        if (member < 0 && !mCallback.getEntry(channel).mRoute)
            return true;
    }
    return mCallback.push(channel, route, member, data, int32_t(length));
}

bool Session::receive(int32_t channel, int32_t route, const void* data, uint32_t length)
{
    return deliver(channel, route, data, length);
}

void Session::terminateMember(int32_t member)
{
    if (!mpDatabase || !mpDatabase->isMemberValid(member))
        return;
    const int32_t route = mpDatabase->getMember(member).mRouteIndex;
    if (route >= 0 && route < SessionDatabase::kRoutes)
        mpDatabase->getRoute(route).setError({kErrorMemberLeft, 0, kNetNoNative});
}

void Session::sendDatagram(int32_t peer, const uint8_t* data, uint32_t length)
{
    if (mpConnect)
        mpConnect->sendDatagram(peer, data, length);
}

void Session::offerPath(int32_t source, int32_t via, uint32_t gap, const uint8_t* path, uint32_t count)
{
    if (mpConnect)
        mpConnect->setRelayPath(source, via, gap, path, count);
}

bool Session::sendRemoteCall(const cRemoteCall& call, uint32_t destination)
{
    uint8_t buffer[kRemoteCallSize];
    BitWriter out(buffer, sizeof(buffer));
    if (!cRemoteCall::serialise(out, call))
        return false;
    return send(buffer, out.getSize(), destination, SEND_RELIABLE, CHANNEL_SESSION);
}

void Session::receiveRemoteCall(int32_t member, const void* data, int32_t size)
{
    if (!data || size <= 0)
        return;
    BitReader in(static_cast<const uint8_t*>(data), uint32_t(size));
    cRemoteCall* call = cRemoteCall::deserialise(in);
    if (!call)
        return;
    if (call->getDTI()->isSameClass(&RpcNetSystem_Leave::DTI()))
        terminateMember(member);
    if (mpMatch)
        mpMatch->receiveSystemMessage(member, *call);
    mTagChecker.onRemoteCall(member, *call);
    delete call;
}

} // namespace nNetwork
