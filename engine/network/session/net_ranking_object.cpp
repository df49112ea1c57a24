#include "engine/network/session/net_ranking_object.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_unique_id_list.h"
#include "engine/network/platform/net_user.h"
#include "engine/network/session/net_system.h"

KX_DTI_DEFINE_RECORD(nNetwork::nRanking::Object, "nNetwork::nRanking::Object", KxNetObject, 0, 0,
                     KxDTIFor<nNetwork::nRanking::Object>)

namespace nNetwork::nRanking {

// What the states may do to their object.
struct States {
    static Object& of(const cStateMachineBase::StateBase& s) { return *static_cast<Object*>(s.mpOwner); }
    static void setState(Object& o, int32_t state) { o.setState(state); }
    static void ensureDriver(Object& o) { o.ensureDriver(); }
    static void releaseDriver(Object& o) { o.releaseDriver(); }
    static KxNetRanking* driver(const Object& o) { return o.mpDriver; }
    static void noFriends(Object& o)
    {
        const KxNetError error{kNetNoNative, 0, kNetNoNative};
        o.tell([&](Client& c) { c.onDownloadFinished(nullptr, &error); });
        o.ready();
    }
};

namespace {

struct OffState final : cStateMachineBase::StateBase {
    bool enter() override
    {
        Object& o = States::of(*this);
        States::releaseDriver(o);
        States::setState(o, Object::STATE_OFF);
        return true;
    }
};

struct ReadyState final : cStateMachineBase::StateBase {
    bool enter() override
    {
        Object& o = States::of(*this);
        States::ensureDriver(o);
        if (!States::driver(o))
            return false;
        States::setState(o, Object::STATE_READY);
        return true;
    }
};

// A request state: its update asks the driver once.
struct RequestState : cStateMachineBase::StateBase {
    explicit RequestState(int32_t state) : mState(state) {}
    bool enter() override
    {
        mStarted = false;
        States::setState(States::of(*this), mState);
        return true;
    }
    void update() override
    {
        KxNetRanking* driver = States::driver(States::of(*this));
        if (mStarted || !driver)
            return;
        mStarted = true;
        ask(*driver);
    }
    virtual void ask(KxNetRanking&) {}

    int32_t mState;
    bool mStarted = false;
    uint32_t mRequest = 0;
};

struct UploadState final : RequestState {
    UploadState() : RequestState(Object::STATE_UPLOAD) {}
    void ask(KxNetRanking& d) override { d.uploadScores(&mRequest, mpRecords, mCount); }
    const KxNetRankingUpload* mpRecords = nullptr;
    int32_t mCount = 0;
};

struct RangeState final : RequestState {
    RangeState() : RequestState(Object::STATE_RANGE) {}
    void ask(KxNetRanking& d) override { d.downloadRange(&mRequest, mBoard, mStart, mEnd); }
    int32_t mBoard = 0, mStart = 0, mEnd = 0;
};

struct UsersState final : RequestState {
    UsersState() : RequestState(Object::STATE_USERS) {}
    void ask(KxNetRanking& d) override { d.downloadUsers(&mRequest, mBoard, mpIds, mCount); }
    int32_t mBoard = 0;
    const KxNetUniqueId* mpIds = nullptr;
    int32_t mCount = 0;
};

struct AttachmentState final : RequestState {
    AttachmentState() : RequestState(Object::STATE_ATTACHMENT) {}
    void ask(KxNetRanking& d) override { d.downloadAttachment(&mRequest, mBoard, &mUser, mpBuffer, mSize); }
    int32_t mBoard = 0;
    KxNetUniqueId mUser;
    void* mpBuffer = nullptr;
    uint32_t mSize = 0;
};

struct FriendsState final : RequestState {
    FriendsState() : RequestState(Object::STATE_FRIENDS) {}
    bool enter() override
    {
        mStep = 0;
        return RequestState::enter();
    }
    void update() override
    {
        Object& o = States::of(*this);
        KxNetRanking* driver = States::driver(o);
        if (mStep == 0) {
            mStep = 1;
            return;
        }
        if (mStep == 1) {
            sNetwork* network = sNetwork::get();
            KxNetUniqueIdList* list = network ? network->getActiveFriendList() : nullptr;
            const int32_t friends = list ? list->copyOut(mIds, Object::kMaxFriends) : 0;
            if (!driver || friends <= mFirst || mFirst < 0) {
                mStep = 4;
                return;
            }
            int32_t n = friends - mFirst;
            if (mIncludeSelf) {
                KxNetUser* user = network->getActiveContext();
                const int32_t at = mFirst + std::min(n, 100);
                if (user && at <= Object::kMaxFriends) {
                    mIds[at].assign(user->getUniqueId());
                    if (at == friends)
                        ++n;
                }
            }
            driver->downloadUsers(&mRequest, mBoard, mIds + mFirst, n);
            mStep = 2;
            return;
        }
        if (mStep == 4)
            States::noFriends(o);
    }
    int32_t mBoard = 0;
    bool mIncludeSelf = false;
    int32_t mFirst = 0;
    int32_t mStep = 0;
    KxNetUniqueId mIds[Object::kMaxFriends + 1];
};

} // namespace

Object::Object() : mMachine(this)
{
    mListener.mpObject = this;
    mMachine.addState(STATE_OFF, new OffState);
    mMachine.addState(STATE_READY, new ReadyState);
    mMachine.addState(STATE_UPLOAD, new UploadState);
    mMachine.addState(STATE_RANGE, new RangeState);
    mMachine.addState(STATE_USERS, new UsersState);
    mMachine.addState(STATE_FRIENDS, new FriendsState);
    mMachine.addState(STATE_ATTACHMENT, new AttachmentState);
    mMachine.changeState(STATE_OFF, 0.0f);
}

Object::~Object()
{
    releaseDriver();
    mMachine.destroyStates();
}

void Object::registerProperties(KxPropertyList* list)
{
    KxNetObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Object::getDriverProperty>(this, "mpDriver",
                                                                                KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "init", P::eventFunction<&Object::init>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "kill", P::eventFunction<&Object::kill>()));
    list->addProperty(P::accessor<P::TYPE_S32, &Object::getStateProperty>(this, "mState", KX_PROP_READONLY));
}

int32_t Object::getState() const
{
    KxNetLock hold(const_cast<Object&>(*this));
    return mState;
}

void Object::setState(int32_t state)
{
    KxNetLock hold(*this);
    mState = state;
}

bool Object::start()
{
    if (sNetwork* network = sNetwork::get())
        mUserIndex = network->getActiveUserIndex();
    if (getState() != STATE_OFF)
        return false;
    ensureDriver();
    return mpDriver && mMachine.changeState(STATE_READY, 0.0f) != nullptr;
}

void Object::init()
{
    mUserIndex = 0;
    if (getState() != STATE_OFF)
        return;
    ensureDriver();
    if (mpDriver)
        mMachine.changeState(STATE_READY, 0.0f);
}

void Object::kill()
{
    mMachine.changeState(STATE_OFF, 0.0f);
}

void Object::ensureDriver()
{
    sNetwork* network = sNetwork::get();
    KxNetCore* core = network ? network->getCore() : nullptr;
    if (mpDriver || !core || !network->isActiveContextOnline() || network->getActiveUserIndex() != mUserIndex)
        return;
    KxNetUser* user = network->getActiveContext();
    if (!user)
        return;
    mpDriver = core->createRanking(user);
    if (mpDriver)
        mpDriver->setListener(&mListener);
}

void Object::releaseDriver()
{
    if (mpDriver) {
        mpDriver->clearListener();
        delete mpDriver;
        mpDriver = nullptr;
    }
    mDriverEnded = false;
    tell([](Client& c) { c.onReset(); });
}

bool Object::requestUpload(const KxNetRankingUpload* records, int32_t count)
{
    if (getState() != STATE_READY)
        return false;
    auto* s = static_cast<UploadState*>(mMachine.changeState(STATE_UPLOAD, 0.0f));
    if (!s)
        return false;
    s->mpRecords = records;
    s->mCount = count;
    return true;
}

bool Object::requestRange(int32_t board, int32_t rangeStart, int32_t rangeEnd)
{
    if (getState() != STATE_READY)
        return false;
    auto* s = static_cast<RangeState*>(mMachine.changeState(STATE_RANGE, 0.0f));
    if (!s)
        return false;
    s->mBoard = board;
    s->mStart = rangeStart;
    s->mEnd = rangeEnd;
    return true;
}

bool Object::requestUsers(int32_t board, const KxNetUniqueId* ids, int32_t count)
{
    if (getState() != STATE_READY)
        return false;
    auto* s = static_cast<UsersState*>(mMachine.changeState(STATE_USERS, 0.0f));
    if (!s)
        return false;
    s->mBoard = board;
    s->mpIds = ids;
    s->mCount = count;
    return true;
}

bool Object::requestFriends(int32_t board, bool includeSelf, int32_t firstFriend)
{
    if (getState() != STATE_READY)
        return false;
    auto* s = static_cast<FriendsState*>(mMachine.changeState(STATE_FRIENDS, 0.0f));
    if (!s)
        return false;
    s->mBoard = board;
    s->mIncludeSelf = includeSelf;
    s->mFirst = firstFriend;
    return true;
}

bool Object::cancelRequest()
{
    if (!mpDriver)
        return false;
    const cStateMachineBase::StateBase* current = mMachine.getCurrentState();
    const uint32_t state = current ? current->identity() : STATE_OFF;
    if (state >= STATE_UPLOAD && state < STATE_COUNT)
        mpDriver->getQueue().cancel(static_cast<const RequestState*>(current)->mRequest);
    return true;
}

bool Object::isWorkingFor(int32_t userIndex)
{
    if (!mpDriver || userIndex != mUserIndex)
        return false;
    if (getState() != STATE_READY)
        return true;
    kill();
    return false;
}

bool Object::addClient(Client* client)
{
    return mClients.add(client);
}

void Object::removeClient(Client* client)
{
    mClients.remove(client);
}

void Object::update()
{
    if (mpDriver)
        mpDriver->update();
    if (mDriverEnded && getState() == STATE_READY)
        mMachine.changeState(STATE_OFF, 0.0f);
    mMachine.step();
}

void Object::report(const KxNetError& error)
{
    if (sNetwork* network = sNetwork::get())
        network->reportServiceError(&error);
}

void Object::Listener::onRankingEnded()
{
    mpObject->mDriverEnded = true;
}

void Object::Listener::onRankingFailed(const KxNetError& error)
{
    report(error);
    mpObject->tell([&](Client& c) { c.onFailed(error); });
}

void Object::Listener::onUploadDone(uint32_t)
{
    mpObject->tell([](Client& c) { c.onUploadFinished(nullptr); });
    mpObject->ready();
}

void Object::Listener::onUploadFailed(uint32_t, const KxNetError& error)
{
    report(error);
    mpObject->tell([&](Client& c) { c.onUploadFinished(&error); });
    mpObject->ready();
}

void Object::Listener::onDownloadDone(uint32_t, const KxNetRanking& ranking)
{
    mpObject->tell([&](Client& c) { c.onDownloadFinished(&ranking.getScoreList(), nullptr); });
    mpObject->ready();
}

void Object::Listener::onDownloadFailed(uint32_t, const KxNetError& error)
{
    report(error);
    mpObject->tell([&](Client& c) { c.onDownloadFinished(nullptr, &error); });
    mpObject->ready();
}

void Object::Listener::onAttachmentDone(uint32_t, const KxNetRankingAttachment& result)
{
    mpObject->tell([&](Client& c) { c.onAttachmentFinished(&result, nullptr); });
    mpObject->ready();
}

void Object::Listener::onAttachmentFailed(uint32_t, const KxNetError& error)
{
    report(error);
    mpObject->tell([&](Client& c) { c.onAttachmentFinished(nullptr, &error); });
    mpObject->ready();
}

} // namespace nNetwork::nRanking
