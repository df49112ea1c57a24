#include "engine/network/platform/net_session.h"

#include "engine/core/base/random.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_service_error.h"
#include "engine/network/platform/net_user.h"

namespace {

struct KindRow {
    int32_t kind;
    int32_t success;
    int32_t failure;
    // Kinds whose running task holds this one back.
    int32_t blockers[7];
};

constexpr KindRow kKinds[] = {
    {KxNetSession::TASK_HOST, 15, 16, {770, 771, 772}},
    {KxNetSession::TASK_SEARCH, 17, 18, {769, 771, 772}},
    {KxNetSession::TASK_JOIN, 19, 20, {769, 770, 772}},
    {KxNetSession::TASK_LEAVE, 21, 21, {769, 770, 771, 773, 774, 775, 776}},
    {KxNetSession::TASK_CLOSE, 22, 23, {772}},
    {KxNetSession::TASK_BARRIER, 24, 24, {772}},
    {KxNetSession::TASK_IN_PLAY, 25, 25, {772, 773, 776}},
    {KxNetSession::TASK_OUT_OF_PLAY, 26, 26, {772, 773, 775}},
};

const KindRow* rowOf(int32_t kind)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

} // namespace

KxNetSession::KxNetSession(KxNetObject* owner) : mpOwner(owner)
{
    if (KxNetServiceError* errors = KxNetServiceError::get()) {
        errors->addSource(this);
        mErrorSource = true;
    }
    mpQueue = new KxNetTaskQueue(this);
}

KxNetSession::~KxNetSession()
{
    delete mpQueue;
    mpQueue = nullptr;
    if (mErrorSource)
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->removeSource(this);
}

int32_t KxNetSession::successSlot(int32_t kind)
{
    const KindRow* row = rowOf(kind);
    return row ? row->success : 0;
}

int32_t KxNetSession::failureSlot(int32_t kind)
{
    const KindRow* row = rowOf(kind);
    return row ? row->failure : 0;
}

uint32_t KxNetSession::joinStamp()
{
    uint32_t stamp = 0;
    while (stamp == 0)
        stamp = sharedRandom().rand() + uint32_t(KxNetClock::instance().now());
    return stamp;
}

uint32_t KxNetSession::requestTask(int32_t kind, int32_t count, const uintptr_t* arguments)
{
    uint32_t sequence = 0;
    mpQueue->addTask(&sequence, kind, KxNetTask::FLAG_NEED_ANSWER, count, arguments);
    return sequence;
}

void KxNetSession::setEventReceiver(KxNetSessionReceiver* receiver)
{
    KxNetLock hold(*this);
    mpReceiver = receiver;
}

void KxNetSession::recordFatal(const KxNetError* record)
{
    if (record)
        setFatal(record);
    else
        setFatal(kErrorNoRecord, 0, kNetNoNative);
}

void KxNetSession::setUser(KxNetUser* user)
{
    KxNetLock hold(*this);
    mpUser = user;
}

void KxNetSession::localUniqueId(KxNetUniqueId& out)
{
    KxNetUser* user = mpUser;
    if (!user)
        if (KxNetCore* core = KxNetCore::get())
            user = core->getCurrentTask();
    if (user)
        out.assign(user->getUniqueId());
    else
        out.reset();
}

void KxNetSession::update()
{
    if (!mpOwner) {
        if (!isFatal())
            setFatal(kErrorNoOwner, 0, kNetNoNative);
    } else if (mpOwner->isFatal() && !isFatal()) {
        KxNetError error;
        mpOwner->getFatal(&error);
        setFatal(&error);
    }
    if (isFatal() && mFatalState == 0) {
        mFatalState = 1;
        KxNetError error;
        getFatal(&error);
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->post(2, &error, this);
        {
            KxNetLock hold(*this);
            if (mpReceiver)
                mpReceiver->onSessionFatal(this, error);
        }
        if (mJoined)
            requestTask(TASK_LEAVE);
        mFatalState = 2;
    }
    mpQueue->step();
    if (mFatalState == 2 && !mpQueue->hasTasks()) {
        KxNetLock hold(*this);
        if (mpReceiver)
            mpReceiver->onSessionClosed(this);
        mFatalState = 3;
    }
}

void KxNetSession::pumpUntilIdle()
{
    mpQueue->pumpUntilIdle([this] { update(); });
}

void KxNetSession::shutdown()
{
    mClosing = true;
    if (mpQueue->hasTasks()) {
        setFatal(kErrorClosedWithTasks, 0, kNetNoNative);
        pumpUntilIdle();
    }
    if (mErrorSource) {
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->removeSource(this);
        mErrorSource = false;
    }
    if (mJoined) {
        requestTask(TASK_LEAVE);
        pumpUntilIdle();
    }
}

bool KxNetSession::admitTask(KxNetTask& task)
{
    const KindRow* row = rowOf(task.kind());
    if (!row)
        return true;
    for (int32_t blocker : row->blockers)
        if (blocker && mpQueue->isRunning(blocker))
            return false;
    return true;
}

int32_t KxNetSession::beginTask(KxNetTask& task)
{
    if (!mpOwner && !isFatal())
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    if (!isFatal())
        return 0;
    if (task.kind() == TASK_LEAVE)
        return beginLeave(task);
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return -1;
}

int32_t KxNetSession::runTask(KxNetTask& task)
{
    if (!rowOf(task.kind()))
        return 1;
    mRunningKinds |= 1u << (task.kind() - TASK_HOST);
    return stepTask(task);
}

void KxNetSession::finishedTask(KxNetTask& task)
{
    if (rowOf(task.kind()))
        mRunningKinds &= ~(1u << (task.kind() - TASK_HOST));
    if (!task.needAnswer())
        return;
    const bool failed = task.isFatal();
    KxNetError error;
    if (failed) {
        task.getFatal(&error);
        if (KxNetServiceError* errors = KxNetServiceError::get())
            errors->post(1, &error, this);
    }
    KxNetLock hold(*this);
    if (!mpReceiver)
        return;
    if (failed)
        mpReceiver->onSessionTaskReport(this, failureSlot(task.kind()), task.sequence(), &error);
    else if (!isFatal())
        mpReceiver->onSessionTaskReport(this, successSlot(task.kind()), task.sequence(), nullptr);
}

void KxNetSession::refusedTask(KxNetTask&)
{
    // The task carries the session's error; finishedTask reports it.
}
