#include "engine/network/platform/net_storage.h"

#include <cstring>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_user.h"

KxNetFileRecord& KxNetFileRecord::operator=(const KxNetFileRecord& other)
{
    if (this == &other)
        return *this;
    std::memcpy(mName, other.mName, kNameSize);
    mName[kNameSize - 1] = '\0';
    mSize = other.mSize;
    if (other.mOwner.isValid())
        mOwner.assign(other.mOwner);
    return *this;
}

void KxNetFileRecord::clear()
{
    std::memset(mName, 0, kNameSize);
    mOwner.reset();
    mSize = 0;
}

void KxNetFileList::clear()
{
    for (KxNetFileRecord& record : mFiles)
        record.clear();
    mCount = 0;
}

KxNetStorage::KxNetStorage(KxNetUser* owner) : mpQueue(new KxNetTaskQueue(this)), mpOwner(owner)
{
    if (mpOwner)
        mpOwner->addListener(this);
}

KxNetStorage::~KxNetStorage()
{
    {
        KxNetLock hold(*this);
        if (mpListener)
            mpListener->onReleased();
    }
    if (mpOwner)
        mpOwner->removeListener(this);
    delete mpQueue;
}

void KxNetStorage::setListener(KxNetStorageListener* listener)
{
    KxNetLock hold(*this);
    mpListener = listener;
}

void KxNetStorage::openForReading(uint32_t* outSequence, const char* name)
{
    auto copy = std::make_unique<std::string>(name ? name : "");
    const uintptr_t argument = reinterpret_cast<uintptr_t>(name ? copy->c_str() : nullptr);
    uint32_t sequence = 0;
    mpQueue->addTask(&sequence, TASK_OPEN_READ, KxNetTask::FLAG_NEED_ANSWER, 1, &argument);
    if (sequence != 0)
        mNames[sequence] = std::move(copy);
    if (outSequence)
        *outSequence = sequence;
}

void KxNetStorage::read(uint32_t* outSequence, void* buffer, uint32_t size)
{
    const uintptr_t arguments[2] = {reinterpret_cast<uintptr_t>(buffer), size};
    mpQueue->addTask(outSequence, TASK_READ, KxNetTask::FLAG_NEED_ANSWER, 2, arguments);
}

void KxNetStorage::close(uint32_t* outSequence)
{
    mpQueue->addTask(outSequence, TASK_CLOSE, KxNetTask::FLAG_NEED_ANSWER | KxNetTask::FLAG_FINALIZE, 0, nullptr);
}

void KxNetStorage::update()
{
    if (!mpOwner) {
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    } else if (mpOwner->isFatal() && !isFatal()) {
        KxNetError error;
        mpOwner->getFatal(&error);
        setFatal(&error);
    }
    if (isFatal() && mFailurePhase == 0) {
        mFailurePhase = 1;
        KxNetError error;
        getFatal(&error);
        {
            KxNetLock hold(*this);
            if (mpListener)
                mpListener->onFailed(error);
        }
        if (mOpened)
            mpQueue->addTask(nullptr, TASK_CLOSE, KxNetTask::FLAG_FINALIZE, 0, nullptr);
        mFailurePhase = 2;
    }
    mpQueue->step();
}

void KxNetStorage::pump()
{
    mpQueue->pumpUntilIdle([this] { update(); });
}

void KxNetStorage::shutdown()
{
    if (mpQueue->hasTasks()) {
        setFatal(kErrorDestroyed, 0, kNetNoNative);
        pump();
    }
    if (mOpened) {
        mpQueue->addTask(nullptr, TASK_CLOSE, KxNetTask::FLAG_FINALIZE, 0, nullptr);
        pump();
    }
}

bool KxNetStorage::admitTask(KxNetTask& task)
{
    // The kinds each kind waits for while any of them runs.
    struct Rule {
        int32_t kind;
        int32_t waitsFor[5];
    };
    static constexpr Rule kRules[] = {
        {TASK_LIST, {TASK_OPEN_WRITE, TASK_CLOSE}},
        {TASK_OPEN_WRITE, {TASK_OPEN_READ, TASK_CLOSE, TASK_WRITE, TASK_READ}},
        {TASK_OPEN_READ, {TASK_OPEN_WRITE, TASK_CLOSE, TASK_WRITE, TASK_READ}},
        {TASK_CLOSE, {TASK_LIST, TASK_OPEN_WRITE, TASK_OPEN_READ, TASK_WRITE, TASK_READ}},
        {TASK_WRITE, {TASK_OPEN_READ, TASK_CLOSE, TASK_READ}},
        {TASK_READ, {TASK_OPEN_READ, TASK_CLOSE, TASK_WRITE}},
    };
    for (const Rule& rule : kRules) {
        if (rule.kind != task.kind())
            continue;
        for (int32_t other : rule.waitsFor)
            if (other != 0 && mpQueue->isRunning(other))
                return false;
    }
    return true;
}

int32_t KxNetStorage::beginTask(KxNetTask& task)
{
    if (!mpOwner && !isFatal())
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    const int32_t kind = task.kind();
    if (!isFatal() || kind < TASK_LIST || kind > TASK_READ || kind == TASK_CLOSE)
        return 0;
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return -1;
}

int32_t KxNetStorage::runTask(KxNetTask& task)
{
    int32_t result = 1;
    switch (task.kind()) {
        case TASK_LIST:
            result = runList(task);
            break;
        case TASK_OPEN_WRITE:
            result = runOpenForWriting(task);
            break;
        case TASK_OPEN_READ:
            result = runOpenForReading(task);
            break;
        case TASK_CLOSE:
            result = runClose(task);
            break;
        case TASK_WRITE:
            result = runWrite(task);
            break;
        case TASK_READ:
            result = runRead(task);
            break;
        default:
            return 1;
    }
    if (result != 0) {
        KxNetError error;
        task.getFatal(&error);
        notify(task, result > 0, error);
    }
    return result;
}

void KxNetStorage::finishedTask(KxNetTask& task)
{
    mOpened = task.kind() != TASK_CLOSE;
    mNames.erase(task.sequence());
}

void KxNetStorage::refusedTask(KxNetTask& task)
{
    KxNetError error;
    task.getFatal(&error);
    notify(task, false, error);
}

void KxNetStorage::notify(const KxNetTask& task, bool done, const KxNetError& taskError)
{
    if (!task.needAnswer())
        return;
    KxNetError error = taskError;
    // A failed storage turns every success but a close into its failure.
    if (done && isFatal() && task.kind() != TASK_CLOSE) {
        done = false;
        getFatal(&error);
    }
    const uint32_t sequence = task.sequence();
    KxNetLock hold(*this);
    if (!mpListener)
        return;
    KxNetStorageListener& l = *mpListener;
    switch (task.kind()) {
        case TASK_LIST:
            done ? l.onListed(sequence, getListing()) : l.onListFailed(sequence, error);
            break;
        case TASK_OPEN_WRITE:
            done ? l.onOpenedForWriting(sequence) : l.onOpenForWritingFailed(sequence, error);
            break;
        case TASK_OPEN_READ:
            done ? l.onOpenedForReading(sequence) : l.onOpenForReadingFailed(sequence, error);
            break;
        case TASK_CLOSE:
            l.onClosed(sequence);
            break;
        case TASK_WRITE:
            done ? l.onWritten(sequence) : l.onWriteFailed(sequence, error);
            break;
        case TASK_READ:
            done ? l.onRead(sequence, uint32_t(task.result(0))) : l.onReadFailed(sequence, error);
            break;
        default:
            break;
    }
}
