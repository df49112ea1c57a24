#include "engine/network/session/net_system.h"

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_achievement.h"
#include "engine/network/session/net_ranking_object.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_shared_memory.h"
#include "engine/network/session/net_storage_object.h"
#include "engine/network/session/net_voice_chat.h"

KX_DTI_DEFINE(sNetwork, cSystem, 0, 0)

namespace {

sNetwork* gpNetwork = nullptr;
int32_t gLogLevel = 0;

} // namespace

sNetwork::sNetwork(const KxNetCoreSettings* settings)
{
    setMultiThreadFlag(true);
    gpNetwork = this;
    mpCore = new KxNetCore(settings);
    if (!mpCore)
        mCoreError = {kNetErrorCreate, 0, kNetNoNative};
    reset();
}

sNetwork::~sNetwork()
{
    reset();
    delete mpCore;
    mpCore = nullptr;
    if (gpNetwork == this)
        gpNetwork = nullptr;
}

sNetwork* sNetwork::get()
{
    return gpNetwork;
}

void sNetwork::reset()
{
    releaseVoiceChat();
    releaseRanking();
    // They listen to session 0, which goes next.
    for (int32_t i = 0; i < kSharedMemories; ++i)
        releaseSharedMemory(i);
    if (mpSession[0])
        releaseSessions();
    delete mpAchievement;
    mpAchievement = nullptr;
    releaseStorage();
    for (nNetwork::Context& c : mContext)
        c.clear();
    mUnresponsiveLimit = kLinkTimeOutMs;
    mMaintenance = 0;
    mMuteListChange = false;
    setAllContexts(kNetServicePlatform, 0);
}

bool sNetwork::contextsAgree() const
{
    for (const nNetwork::Context& c : mContext)
        if (c.mService != mContext[0].mService || c.mOption != mContext[0].mOption)
            return false;
    return true;
}

void sNetwork::bootContext(int32_t userIndex, int32_t level, int32_t service, int32_t option)
{
    ScopedLock hold(*this);
    if (service == 0) {
        const bool agree = contextsAgree();
        service = agree ? mContext[0].mService : 0;
        option = agree ? mContext[0].mOption : 0;
    }
    bool inUse = false;
    for (const nNetwork::Context& c : mContext)
        inUse |= c.mState != nNetwork::Context::STATE_IDLE;
    if (level != 0 && !inUse && mpCore)
        mpCore->clearFatalAll();
    for (nNetwork::Context& c : mContext) {
        if (c.mState != nNetwork::Context::STATE_IDLE && c.mUserIndex == userIndex && c.mService == service) {
            if (c.mOption == option) {
                c.mReqLevel = level;
                c.bootup();
            }
            return;
        }
    }
    for (nNetwork::Context& c : mContext) {
        if (c.mState == nNetwork::Context::STATE_IDLE) {
            c.mUserIndex = userIndex;
            c.mReqLevel = level;
            c.mService = service;
            c.mOption = option;
            c.bootup();
            return;
        }
    }
}

void sNetwork::shutdownContext(int32_t userIndex, int32_t service)
{
    ScopedLock hold(*this);
    for (nNetwork::Context& c : mContext)
        if (c.mUserIndex == userIndex && (service == 0 || c.mService == service))
            c.shutdown();
}

void sNetwork::shutdownContexts(int32_t service)
{
    ScopedLock hold(*this);
    for (nNetwork::Context& c : mContext)
        if (service == 0 || c.mService == service)
            c.shutdown();
}

void sNetwork::setAllContexts(int32_t service, int32_t option)
{
    ScopedLock hold(*this);
    for (nNetwork::Context& c : mContext) {
        c.clear();
        c.mService = service;
        c.mOption = option;
    }
}

const nNetwork::Context* sNetwork::findContext(int32_t userIndex, int32_t service) const
{
    const int32_t i = findContextIndex(userIndex, service);
    return i < 0 ? nullptr : &mContext[i];
}

int32_t sNetwork::findContextIndex(int32_t userIndex, int32_t service) const
{
    for (int32_t i = 0; i < kContexts; ++i) {
        const nNetwork::Context& c = mContext[i];
        if (c.mState != nNetwork::Context::STATE_IDLE && c.mUserIndex == userIndex &&
            (service == 0 || c.mService == service))
            return i;
    }
    return -1;
}

int32_t sNetwork::getActiveContextIndex() const
{
    for (int32_t i = 0; i < kContexts; ++i)
        if (mContext[i].mState != nNetwork::Context::STATE_IDLE &&
            mContext[i].mState != nNetwork::Context::STATE_STARTED)
            return i;
    return 0;
}

int32_t sNetwork::getActiveUserIndex() const
{
    return mContext[getActiveContextIndex()].mUserIndex;
}

KxNetUser* sNetwork::getActiveContext() const
{
    return mContext[getActiveContextIndex()].mpContext;
}

KxNetUser* sNetwork::getContext(int32_t userIndex, int32_t service) const
{
    const nNetwork::Context* c = findContext(userIndex, service);
    return c ? c->mpContext : nullptr;
}

int32_t sNetwork::getContextState(int32_t userIndex, int32_t service) const
{
    if (!isCoreSound())
        return kStateNoCore;
    const nNetwork::Context* c = findContext(userIndex, service);
    return c ? c->mState : 0;
}

int32_t sNetwork::getActiveContextState() const
{
    return isCoreSound() ? mContext[getActiveContextIndex()].mState : kStateNoCore;
}

bool sNetwork::isContextOnline(int32_t userIndex, int32_t service) const
{
    const int32_t state = getContextState(userIndex, service);
    return state == nNetwork::Context::STATE_SIGNED_IN || state == nNetwork::Context::STATE_SIGNED_IN_HIGH;
}

bool sNetwork::isActiveContextOnline() const
{
    const int32_t state = getActiveContextState();
    return state == nNetwork::Context::STATE_SIGNED_IN || state == nNetwork::Context::STATE_SIGNED_IN_HIGH;
}

int32_t sNetwork::getContextOption(int32_t userIndex, int32_t service) const
{
    const nNetwork::Context* c = findContext(userIndex, service);
    return c ? c->mOption : 0;
}

int32_t sNetwork::getCommonService() const
{
    return contextsAgree() ? mContext[0].mService : 0;
}

int32_t sNetwork::getCommonOption() const
{
    return contextsAgree() ? mContext[0].mOption : 0;
}

int32_t sNetwork::getSignInLevel(int32_t userIndex, int32_t service) const
{
    const KxNetUser* user = getContext(userIndex, service);
    return user ? user->getSignInState() : 0;
}

KxNetUniqueIdList* sNetwork::getActiveFriendList() const
{
    KxNetUser* user = getActiveContext();
    return user ? &user->getFriends() : nullptr;
}

void sNetwork::getServiceError(KxNetError* out) const
{
    if (!out)
        return;
    *out = isCoreSound() ? mContext[getActiveContextIndex()].mServiceError : mCoreError;
}

int32_t sNetwork::getInviteState(int32_t userIndex) const
{
    const nNetwork::Context* c = findContext(userIndex, 0);
    return c ? c->mInviteState : 0;
}

void sNetwork::getInviteData(int32_t userIndex, uint8_t out[nNetwork::Context::kInviteSize]) const
{
    if (const nNetwork::Context* c = findContext(userIndex, 0))
        c->getInvite(out);
}

void sNetwork::clearInvite(int32_t userIndex)
{
    const int32_t i = findContextIndex(userIndex, 0);
    if (i >= 0)
        mContext[i].clearInvite();
}

bool sNetwork::isCoreSound() const
{
    return mpCore && !mpCore->isFatal();
}

void sNetwork::move()
{
    if (mpCore) {
        const bool before = mpCore->isFatal();
        mpCore->update();
        if (!before && mpCore->isFatal()) {
            mpCore->getFatal(&mCoreError);
            reportServiceError(&mCoreError);
            onContextEvent(0, kStateNoCore, &mCoreError);
        }
    }
    for (nNetwork::Context& c : mContext)
        c.update();
    for (nNetwork::Session* s : mpSession)
        if (s)
            s->update();
    for (nNetwork::Session* s : mpSession)
        if (s)
            s->updateConnection();
    for (nNetwork::Session* s : mpSession)
        if (s)
            s->updateTransport();
    if (mpRanking)
        mpRanking->update();
    if (mpVoiceChat)
        mpVoiceChat->update();
    if (mpAchievement)
        mpAchievement->update();
    if (mpStorage)
        mpStorage->update();
    // Counted from the last run, not from now: a backlog runs on
    // consecutive frames.
    if (KxNetClock::instance().now() > mMaintenance) {
        for (nNetwork::Session* s : mpSession)
            if (s)
                s->maintain();
        mMaintenance += kMaintenanceMs;
    }
    mMuteListChange = false;
}

bool sNetwork::createAchievement()
{
    if (!mpAchievement)
        mpAchievement = new nNetwork::nAchievement::Object();
    return mpAchievement != nullptr;
}

bool sNetwork::createRanking()
{
    if (!mpRanking)
        mpRanking = new nNetwork::nRanking::Object();
    return mpRanking != nullptr;
}

void sNetwork::releaseRanking()
{
    delete mpRanking;
    mpRanking = nullptr;
}

bool sNetwork::createVoiceChat()
{
    if (!mpVoiceChat) {
        mpVoiceChat = new nNetwork::VoiceChat();
        if (mpVoiceChat)
            mpVoiceChat->init();
    }
    return mpVoiceChat != nullptr;
}

void sNetwork::releaseVoiceChat()
{
    delete mpVoiceChat;
    mpVoiceChat = nullptr;
}

bool sNetwork::createStorage()
{
    if (!mpStorage)
        mpStorage = new nNetwork::Storage();
    return mpStorage != nullptr;
}

void sNetwork::releaseStorage()
{
    delete mpStorage;
    mpStorage = nullptr;
}

bool sNetwork::createSharedMemory(int32_t index)
{
    if (index < 0 || index >= kSharedMemories)
        return false;
    if (mpSharedMemory[index])
        return true;
    mpSharedMemory[index] = new nNetwork::nSharedMemory2::Object();
    return mpSharedMemory[index] && mpSharedMemory[index]->start(index);
}

void sNetwork::releaseSharedMemory(int32_t index)
{
    if (index < 0 || index >= kSharedMemories || !mpSharedMemory[index])
        return;
    mpSharedMemory[index]->stop();
    delete mpSharedMemory[index];
    mpSharedMemory[index] = nullptr;
}

nNetwork::nSharedMemory2::Object* sNetwork::getSharedMemory(int32_t index) const
{
    return index >= 0 && index < kSharedMemories ? mpSharedMemory[index] : nullptr;
}

KxObject* sNetwork::getSessionAt(uint32_t i) const
{
    return i < uint32_t(kSessions) ? mpSession[i] : nullptr;
}

int32_t sNetwork::getLogLevel()
{
    return gLogLevel;
}

void sNetwork::setLogLevel(int32_t level)
{
    gLogLevel = level;
}

void sNetwork::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    using P = KxProperty;
    list->addProperty(
        P::accessor<P::TYPE_S32, &sNetwork::getLogLevelProperty, &sNetwork::setLogLevelProperty>(this, "LogLevel"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnresponsiveLimit", mUnresponsiveLimit));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mMuteListChange", mMuteListChange));
    list->addProperty(P::initMember(this, P::TYPE_CLASSREF, "mpCore", &mpCore, KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_CLASS, &sNetwork::getContextAt, nullptr, &sNetwork::contextCount>(
        this, "mContext", KX_PROP_TRANSIENT | KX_PROP_ARRAY));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &sNetwork::getSessionAt, nullptr, &sNetwork::sessionCount>(
        this, "mpSession", KX_PROP_TRANSIENT | KX_PROP_ARRAY | KX_PROP_READONLY));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASSREF, "mpRanking", &mpRanking, KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASSREF, "mpStorage", &mpStorage, KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(
        P::initMember(this, P::TYPE_CLASSREF, "mpVoiceChat", &mpVoiceChat, KX_PROP_TRANSIENT | KX_PROP_READONLY));
}

void sNetwork::createSession()
{
    createSessions(1, nNetwork::Session::DTI());
}

void sNetwork::registerCallback(int32_t index)
{
    if (!mpSession[0])
        return;
    nNetwork::Callback::Entry& e = mpSession[0]->getCallback().getEntry(index);
    e.mpParent = mpCallback[index];
    e.mBuffering = mpCallback[index] != nullptr;
    e.mRoute = false;
}

void sNetwork::setCallback(int32_t index, nNetwork::CallbackReceiver* receiver)
{
    if (index < 0 || index >= nNetwork::Callback::kEntries)
        return;
    mpCallback[index] = receiver;
    registerCallback(index);
}

void sNetwork::clearCallback(int32_t index)
{
    setCallback(index, nullptr);
}

bool sNetwork::createSessions(int32_t count, const KxDTI& type)
{
    if (!type.isKindOf(&nNetwork::Session::DTI()))
        return false;
    if (!mPool.isSetUp())
        mPool.allocate(KxAllocator::getCategoryAllocator(KxMemoryAllocator::NETWORK), kPoolSize);
    bool made = false;
    for (nNetwork::Session*& slot : mpSession) {
        if (count <= 0)
            break;
        if (slot)
            continue;
        KxObject* object = type.createInstance();
        if (!object)
            break;
        slot = static_cast<nNetwork::Session*>(object);
        slot->create();
        if (slot == mpSession[0])
            for (int32_t i = 0; i < nNetwork::Callback::kEntries; ++i)
                if (mpCallback[i])
                    registerCallback(i);
        made = true;
        --count;
    }
    if (!mpSession[0])
        mPool.release();
    return made;
}

void sNetwork::releaseSessions()
{
    for (nNetwork::Session*& s : mpSession) {
        delete s;
        s = nullptr;
    }
    mPool.release();
}

nNetwork::Session* sNetwork::getSession(int32_t index) const
{
    return index >= 0 && index < kSessions ? mpSession[index] : nullptr;
}

nNetwork::SessionDatabase* sNetwork::getSessionDatabase() const
{
    return mpSession[0] ? mpSession[0]->getDatabase() : nullptr;
}

void sNetwork::postContextEvent(int32_t userIndex, int32_t state, const KxNetError* error)
{
    if (isCoreSound())
        onContextEvent(userIndex, state, error);
}

void sNetwork::reportServiceError(const KxNetError* error)
{
    if (error && !(sMain::mpInstance && sMain::mpInstance->isQuit()))
        onServiceError(error);
}
