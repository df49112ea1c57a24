#include "engine/network/session/net_system.h"

#include "engine/core/memory/allocator.h"
#include "engine/framework/main_system.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_session.h"

KX_DTI_DEFINE(sNetwork, cSystem, 0, 0)

namespace {

sNetwork* gpNetwork = nullptr;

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
    if (mpSession[0])
        releaseSessions();
    for (nNetwork::Context& c : mContext) {
        c.clear();
        c.mService = kNetServicePlatform;
        c.mOption = 0;
    }
    mUnresponsiveLimit = kLinkTimeOutMs;
    mMaintenance = 0;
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
    // Counted from the last run, not from now: a backlog runs on
    // consecutive frames.
    if (KxNetClock::instance().now() > mMaintenance) {
        for (nNetwork::Session* s : mpSession)
            if (s)
                s->maintain();
        mMaintenance += kMaintenanceMs;
    }
}

void sNetwork::createSession()
{
    createSessions(1, nNetwork::Session::DTI());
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
