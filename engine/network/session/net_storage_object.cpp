#include "engine/network/session/net_storage_object.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_core.h"
#include "engine/network/session/net_context.h"
#include "engine/network/session/net_system.h"

KX_DTI_DEFINE_RECORD(nNetwork::Storage, "nNetwork::Storage", KxObject, 0, 0, KxDTIFor<nNetwork::Storage>)

namespace nNetwork {

void Storage::Handle::onFailed(const KxNetError&)
{
    mPeerLost = true;
}

void Storage::Handle::onOpenForReadingFailed(uint32_t sequence, const KxNetError& error)
{
    answer(sequence, 0, &error, false);
}

void Storage::Handle::onOpenForWritingFailed(uint32_t sequence, const KxNetError& error)
{
    answer(sequence, 0, &error, false);
}

void Storage::Handle::onRead(uint32_t sequence, uint32_t count)
{
    if (mpTarget && count <= mStaged.size())
        std::memcpy(mpTarget, mStaged.data(), count);
    answer(sequence, count, nullptr, true);
}

void Storage::Handle::onReadFailed(uint32_t sequence, const KxNetError& error)
{
    answer(sequence, 0, &error, true);
}

void Storage::Handle::onWritten(uint32_t sequence)
{
    answer(sequence, uint32_t(mStaged.size()), nullptr, true);
}

void Storage::Handle::onWriteFailed(uint32_t sequence, const KxNetError& error)
{
    answer(sequence, 0, &error, true);
}

void Storage::Handle::answer(uint32_t sequence, uint32_t count, const KxNetError* error, bool last)
{
    if (!mpObject)
        return;
    Storage& o = *mpObject;
    // An open that failed answers first; the read or write behind it only
    // ends the operation.
    if (!o.mResultSet) {
        o.mResultSet = true;
        o.mResult.mSequence = sequence;
        o.mResult.mCount = count;
        o.mResult.mError = error ? *error : KxNetError{};
    }
    if (last) {
        o.mPending = false;
        o.mDone = true;
    }
}

bool Storage::Handle::isWorking() const
{
    return mpStorage && mpStorage->getQueue().hasTasks();
}

void Storage::Handle::destroy()
{
    if (mpStorage) {
        mpStorage->clearListener();
        delete mpStorage;
        mpStorage = nullptr;
    }
}

Storage::Storage() = default;

Storage::~Storage()
{
    if (mpHandle) {
        mpHandle->destroy();
        delete mpHandle;
    }
    for (Handle*& h : mpHandOff) {
        if (h)
            h->destroy();
        delete h;
        h = nullptr;
    }
}

void Storage::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "mState", mState, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_S32>(this, "mUserIndex", mUserIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mService", mService));
    list->addProperty(P::member<P::TYPE_U32>(this, "mOption", mOption));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Storage::getStorageProperty>(
        this, "mpStorage", KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "close", P::eventFunction<&Storage::closeEvent>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "abort", P::eventFunction<&Storage::abortEvent>()));
}

KxNetStorage* Storage::getHandle() const
{
    return mpHandle ? mpHandle->mpStorage : nullptr;
}

int32_t Storage::handOffCount() const
{
    int32_t n = 0;
    for (const Handle* h : mpHandOff)
        n += h != nullptr;
    return n;
}

uint32_t Storage::getDefaultService() const
{
    const sNetwork* network = sNetwork::get();
    return network ? uint32_t(network->getCommonService()) : 0u;
}

void Storage::clearProgress()
{
    mPending = false;
    mDone = false;
    mResultSet = false;
    mResult = Result{};
}

void Storage::setup(int32_t userIndex, uint32_t service, uint32_t option)
{
    if (service == 0)
        service = getDefaultService();
    if (service == 0)
        return;
    if (mState != STATE_IDLE || mpHandle || userIndex != mUserIndex || service != mService || option != mOption)
        close();
    clearProgress();
    mUserIndex = userIndex;
    mService = service;
    mOption = option;
}

bool Storage::openHandle()
{
    if (mpHandle)
        return true;
    sNetwork* network = sNetwork::get();
    KxNetCore* core = network ? network->getCore() : nullptr;
    if (!core || mService == 0)
        return false;
    // The service is there for the user once the context has started.
    const int32_t state = network->getContextState(mUserIndex, int32_t(mService));
    if (state < Context::STATE_STARTED || state > Context::STATE_SIGNED_IN_HIGH)
        return false;
    KxNetUser* peer = network->getContext(mUserIndex, int32_t(mService));
    KxNetStorage* storage = peer ? core->createStorage(peer, int32_t(mService), mOption) : nullptr;
    if (!storage)
        return false;
    mpHandle = new Handle;
    mpHandle->mpObject = this;
    mpHandle->mpStorage = storage;
    mpHandle->mpPeer = peer;
    storage->setListener(mpHandle);
    return true;
}

bool Storage::read(const char* name, void* buffer, uint32_t size)
{
    if (mState != STATE_IDLE || !name || !buffer || size == 0 || !openHandle())
        return false;
    Handle& h = *mpHandle;
    h.mName = name;
    h.mStaged.assign(size, 0);
    h.mpTarget = buffer;
    clearProgress();
    uint32_t open = 0;
    h.mpStorage->openForReading(&open, h.mName.c_str());
    if (open == 0)
        return false;
    h.mpStorage->read(&mReadRequest, h.mStaged.data(), size);
    if (mReadRequest == 0)
        return false;
    mPending = true;
    mState = STATE_READ;
    return true;
}

bool Storage::write(const void* data, uint32_t size)
{
    if (mState != STATE_READ || !mpHandle || !data || size == 0)
        return false;
    Handle& h = *mpHandle;
    if (mPending)
        return false;
    // The read's bytes are delivered; the caller's buffer is not needed now.
    h.mpTarget = nullptr;
    h.mStaged.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    const uintptr_t name = reinterpret_cast<uintptr_t>(h.mName.c_str());
    clearProgress();
    uint32_t open = 0;
    h.mpStorage->getQueue().addTask(&open, KxNetStorage::TASK_OPEN_WRITE, KxNetTask::FLAG_NEED_ANSWER, 1, &name);
    if (open == 0)
        return false;
    const uintptr_t arguments[2] = {reinterpret_cast<uintptr_t>(h.mStaged.data()), size};
    h.mpStorage->getQueue().addTask(&mWriteRequest, KxNetStorage::TASK_WRITE, KxNetTask::FLAG_NEED_ANSWER, 2,
                                    arguments);
    if (mWriteRequest == 0)
        return false;
    mPending = true;
    mState = STATE_WRITE;
    return true;
}

void Storage::close()
{
    if (mpHandle) {
        Handle* h = mpHandle;
        mpHandle = nullptr;
        h->mpObject = nullptr;
        h->mpTarget = nullptr;
        const bool writing = mState == STATE_WRITE && mPending;
        Handle** slot = nullptr;
        for (Handle*& s : mpHandOff) {
            if (!s) {
                slot = &s;
                break;
            }
        }
        if (!writing && slot) {
            // The last operation ends there; the file is closed after it.
            h->mpStorage->close(nullptr);
            *slot = h;
        } else {
            h->destroy();
            delete h;
        }
    }
    mState = STATE_IDLE;
    mPending = false;
    mReadRequest = mWriteRequest = 0;
}

void Storage::abort()
{
    if (!mpHandle)
        return;
    KxNetTaskQueue& queue = mpHandle->mpStorage->getQueue();
    if (mReadRequest != 0)
        queue.cancel(mReadRequest);
    if (mWriteRequest != 0)
        queue.cancel(mWriteRequest);
}

void Storage::update()
{
    if (mpHandle) {
        mpHandle->mpStorage->update();
        const bool writing = mState == STATE_WRITE && mPending;
        if (mpHandle->mPeerLost && !writing)
            close();
    }
    for (Handle*& h : mpHandOff) {
        if (!h)
            continue;
        h->mpStorage->update();
        if (!h->isWorking()) {
            h->destroy();
            delete h;
            h = nullptr;
        }
    }
}

bool Storage::releaseUser(const KxNetUser* user)
{
    if (!user)
        return true;
    if (mpHandle && mpHandle->mpPeer == user)
        close();
    bool free = true;
    for (Handle*& h : mpHandOff) {
        if (!h || h->mpPeer != user)
            continue;
        if (h->isWorking()) {
            free = false;
            continue;
        }
        h->destroy();
        delete h;
        h = nullptr;
    }
    return free;
}

} // namespace nNetwork
