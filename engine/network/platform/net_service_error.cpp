#include "engine/network/platform/net_service_error.h"

#include <atomic>

namespace {

std::atomic<KxNetServiceError*> gpServiceError{nullptr};

} // namespace

KxNetServiceError::KxNetServiceError()
{
    gpServiceError.store(this, std::memory_order_release);
}

KxNetServiceError::~KxNetServiceError()
{
    KxNetServiceError* self = this;
    gpServiceError.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

KxNetServiceError* KxNetServiceError::get()
{
    return gpServiceError.load(std::memory_order_acquire);
}

void KxNetServiceError::addSource(const void* source)
{
    KxNetLock hold(*this);
    for (Source& s : mSources) {
        if (!s.mpObject) {
            s.mpObject = source;
            s.mValue = -1;
            return;
        }
    }
}

void KxNetServiceError::removeSource(const void* source)
{
    KxNetLock hold(*this);
    for (Source& s : mSources) {
        if (s.mpObject == source) {
            s.mpObject = nullptr;
            s.mValue = -1;
        }
    }
}

void KxNetServiceError::setSourceValue(const void* source, int32_t value)
{
    KxNetLock hold(*this);
    for (Source& s : mSources)
        if (s.mpObject == source)
            s.mValue = value;
}

int32_t KxNetServiceError::classOf(int32_t number)
{
    switch ((uint32_t(number) >> 16) & 0xFF) {
        case 0x00:
            return 1;
        case 0x05:
            return 2;
        case 0x09:
            return 4;
        default:
            return 0;
    }
}

void KxNetServiceError::post(int32_t priority, const KxNetError* record, const void* source)
{
    if (!record || priority == 0 || !source)
        return;
    KxNetLock hold(*this);
    int32_t value = -1;
    if (reinterpret_cast<uintptr_t>(source) != kAnonymousSource) {
        const Source* found = nullptr;
        for (const Source& s : mSources)
            if (s.mpObject == source)
                found = &s;
        if (!found)
            return;
        value = found->mValue;
    }
    const int32_t cls = classOf(record->mNo);
    if (cls == 0 || (mClassMask & cls) == 0)
        return;
    for (Pending& slot : mPending) {
        if (slot.mPriority >= priority)
            return;
        if (!slot.mShown) {
            slot.mPriority = priority;
            slot.mRecord = *record;
            slot.mValue = value;
            return;
        }
    }
}

int32_t KxNetServiceError::peek(KxNetError* outRecord, int32_t* outValue)
{
    KxNetLock hold(*this);
    Pending& front = mPending[0];
    if (front.mPriority == 0)
        return 0;
    front.mShown = true;
    if (outRecord)
        *outRecord = front.mRecord;
    if (outValue)
        *outValue = front.mValue;
    return front.mPriority;
}

void KxNetServiceError::pop()
{
    KxNetLock hold(*this);
    if (mPending[0].mPriority == 0)
        return;
    mPending[0] = mPending[1];
    mPending[1] = Pending{};
}

bool KxNetServiceError::hasError()
{
    KxNetLock hold(*this);
    return mPending[0].mPriority != 0;
}

void KxNetServiceError::clearLast()
{
    KxNetLock hold(*this);
    mLast = KxNetError{};
}

void KxNetServiceError::setClassMask(int32_t mask)
{
    KxNetLock hold(*this);
    mClassMask = mask;
}
