#include "engine/network/platform/net_user.h"

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_service_error.h"

KxNetUser::KxNetUser(int32_t userIndex, int32_t option) : mUserIndex(userIndex), mOption(option)
{
    if (KxNetCore* core = KxNetCore::get())
        core->addTask(this);
    if (KxNetServiceError* errors = KxNetServiceError::get()) {
        errors->addSource(this);
        mErrorQueueSource = true;
    }
    mpQueue = new KxNetTaskQueue(this);
    mFriends.init();
}

KxNetUser::~KxNetUser()
{
    // A service that never ran shutdown (it must, from its own destructor,
    // while its steps still exist) only lets go here.
    delete mpQueue;
    mpQueue = nullptr;
    if (KxNetCore* core = KxNetCore::get())
        core->removeTask(this);
}

void KxNetUser::registerProperties(KxPropertyList* list)
{
    KxNetObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsStartSucceed", mIsStartSucceed));
    list->addProperty(KxProperty::initMember(this, KxProperty::TYPE_CLASS, "mUniqueId", &mUniqueId));
}

void KxNetUser::start(uint32_t* outSequence, uintptr_t argument)
{
    mpQueue->addTask(outSequence, TASK_START, KxNetTask::FLAG_NEED_ANSWER, 1, &argument);
}

void KxNetUser::stop()
{
    if (KxNetServiceError* errors = KxNetServiceError::get())
        errors->removeSource(this);
    mErrorQueueSource = false;
    uint32_t sequence = 0;
    mpQueue->addTask(&sequence, TASK_STOP, KxNetTask::FLAG_NEED_ANSWER | KxNetTask::FLAG_FINALIZE, 0, nullptr);
}

void KxNetUser::update()
{
    KxNetCore* core = KxNetCore::get();
    if (!core) {
        setFatal(kNetNoCore, 0, kNetNoNative);
    } else if (core->isFatal() && !isFatal()) {
        KxNetError error;
        core->getFatal(&error);
        setFatal(&error);
    }
    mpQueue->step();
}

void KxNetUser::shutdown()
{
    mClosing = true;
    const auto pump = [this] { mpQueue->pumpUntilIdle([this] { update(); }); };
    if (mpQueue->hasTasks()) {
        setFatal(kNetOwnerClosedWithTasks, 0, kNetNoNative);
        pump();
    }
    if (KxNetServiceError* errors = KxNetServiceError::get())
        errors->removeSource(this);
    mErrorQueueSource = false;
    if (mStarted) {
        uint32_t sequence = 0;
        mpQueue->addTask(&sequence, TASK_STOP, KxNetTask::FLAG_FINALIZE, 0, nullptr);
        pump();
    }
    {
        KxNetLock hold(*this);
        if (mpReceiver)
            mpReceiver->onUserClosed(this);
        for (KxNetObject*& listener : mpListeners)
            listener = nullptr;
    }
    if (KxNetCore* core = KxNetCore::get())
        core->removeTask(this);
    delete mpQueue;
    mpQueue = nullptr;
}

int32_t KxNetUser::stepStop(KxNetTask& task)
{
    mIsStartSucceed = false;
    tell([&](KxNetUserReceiver& r) { r.onStopped(this); });
    if (task.needAnswer())
        reportTaskResult(task.sequence());
    return 1;
}

bool KxNetUser::admitTask(KxNetTask& task)
{
    if (task.kind() == TASK_START)
        return !mpQueue->isRunning(TASK_STOP);
    if (task.kind() == TASK_STOP)
        return !mpQueue->isRunning(TASK_START);
    return true;
}

int32_t KxNetUser::beginTask(KxNetTask& task)
{
    if (!KxNetCore::get())
        setFatal(kNetNoCore, 0, kNetNoNative);
    if (!isFatal())
        return 0;
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return task.kind() == TASK_START ? -1 : 0;
}

int32_t KxNetUser::runTask(KxNetTask& task)
{
    switch (task.kind()) {
        case TASK_START:
            return stepStart(task);
        case TASK_STOP:
            return stepStop(task);
        default:
            return 1;
    }
}

void KxNetUser::finishedTask(KxNetTask& task)
{
    mStarted = task.kind() != TASK_STOP;
}

void KxNetUser::refusedTask(KxNetTask& task)
{
    if (task.kind() != TASK_START)
        return;
    KxNetError error;
    task.getFatal(&error);
    reportTaskFailure(task.sequence(), error);
}

void KxNetUser::reportStartResult(KxNetTask& task)
{
    if (task.needAnswer())
        tell([&](KxNetUserReceiver& r) { r.onStartResult(this, task.sequence()); });
}

void KxNetUser::reportTaskFailure(uint32_t sequence, const KxNetError& error)
{
    {
        KxNetLock hold(*this);
        if (mpReceiver)
            mpReceiver->onTaskFailure(this, sequence, error);
    }
    if (KxNetServiceError* errors = KxNetServiceError::get())
        errors->post(1, &error, errorSource());
}

void KxNetUser::reportTaskResult(uint32_t sequence)
{
    KxNetLock hold(*this);
    if (!mpReceiver)
        return;
    if (isFatal()) {
        KxNetError error;
        getFatal(&error);
        mpReceiver->onTaskFailure(this, sequence, error);
    } else {
        mpReceiver->onTaskResult(this, sequence);
    }
}

void KxNetUser::reportError(int32_t number, int32_t cause, int32_t native)
{
    setFatal(number, cause, native);
    KxNetError error;
    getFatal(&error);
    if (KxNetServiceError* errors = KxNetServiceError::get()) {
        errors->post(3, &error, errorSource());
    }
    KxNetLock hold(*this);
    if (mpReceiver)
        mpReceiver->onUserError(this);
}

const void* KxNetUser::errorSource() const
{
    // Withdrawn from the queue (stopping): still reported, anonymously.
    return mErrorQueueSource ? static_cast<const void*>(this)
                             : reinterpret_cast<const void*>(KxNetServiceError::kAnonymousSource);
}

void KxNetUser::setEventReceiver(KxNetUserReceiver* receiver)
{
    KxNetLock hold(*this);
    mpReceiver = receiver;
}

bool KxNetUser::addListener(KxNetObject* listener)
{
    KxNetLock hold(*this);
    for (KxNetObject*& slot : mpListeners) {
        if (!slot) {
            slot = listener;
            return true;
        }
    }
    return false;
}

void KxNetUser::removeListener(KxNetObject* listener)
{
    KxNetLock hold(*this);
    for (KxNetObject*& slot : mpListeners)
        if (slot == listener)
            slot = nullptr;
}
