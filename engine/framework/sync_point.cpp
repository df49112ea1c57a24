#include "engine/framework/sync_point.h"

#include <bit>
#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(sSyncPoint, cSystem, 0, 0)
KX_DTI_DEFINE(sSyncPoint::syncPointElement, KxObject, 0, 0)

sSyncPoint* sSyncPoint::mpInstance = nullptr;

namespace {

// The pool is sized in entries of this many bytes.
constexpr uint32_t kPoolEntryBytes = 16;

} // namespace

void sSyncPoint::syncPointElement::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mCallbackWPtr", mCallbackWPtr, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCallbackRPtr", mCallbackRPtr, KX_PROP_READONLY));
}

sSyncPoint::sSyncPoint()
{
    setMultiThreadFlag(true);
}

sSyncPoint::~sSyncPoint()
{
    releasePool();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sSyncPoint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "Pool size", mPoolSize, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mCallbackInfo", mCallbackInfo));
}

void sSyncPoint::releasePool()
{
    if (mpPool)
        DTI().getAllocator()->free(mpPool);
    mpPool = nullptr;
    mPoolSize = 0;
    mEntriesPerPoint = 0;
    for (syncPointElement& element : mCallbackInfo) {
        element.mpPool = nullptr;
        element.mCallbackWPtr = 0;
        element.mCallbackRPtr = 0;
    }
}

bool sSyncPoint::createPool(uint32_t bytes)
{
    releasePool();
    mCurrentPoint = -1;
    if (bytes == 0)
        return false;
    const uint32_t poolSize = std::bit_floor(bytes / kPoolEntryBytes);
    const uint32_t perPoint = poolSize / kPointCount;
    if (perPoint != 0) {
        const uint32_t size = perPoint * kPointCount * static_cast<uint32_t>(sizeof(syncPointElement::Entry));
        KxAllocator* allocator = DTI().getAllocator();
        mpPool = allocator ? static_cast<syncPointElement::Entry*>(allocator->allocate(size, 16)) : nullptr;
        if (!mpPool)
            return false;
        std::memset(static_cast<void*>(mpPool), 0, size);
    }
    mPoolSize = poolSize;
    mEntriesPerPoint = perPoint;
    // Both positions start together: the first call queued is the first run.
    for (int32_t i = 0; i < kPointCount; ++i)
        mCallbackInfo[i].mpPool = mpPool ? mpPool + i * perPoint : nullptr;
    return true;
}

bool sSyncPoint::queueCall(int32_t point, KxObject* object, Call call, uintptr_t argument)
{
    if (point < 0 || point >= kPointCount || mEntriesPerPoint == 0)
        return false;
    syncPointElement& element = mCallbackInfo[point];
    syncPointElement::Entry& entry = element.mpPool[element.mCallbackWPtr];
    // A full ring keeps every waiting call.
    if (entry.mpCall)
        return false;
    entry = syncPointElement::Entry{object, call, argument};
    element.mCallbackWPtr = (element.mCallbackWPtr + 1) % mEntriesPerPoint;
    return true;
}

void sSyncPoint::run(int32_t point)
{
    if (point < 0 || point >= kPointCount)
        return;
    mCurrentPoint = point;
    if (mEntriesPerPoint == 0)
        return;
    syncPointElement& element = mCallbackInfo[point];
    // Only the calls waiting now: one that queues at its own point runs at
    // the point's next turn.
    uint32_t waiting = (element.mCallbackWPtr + mEntriesPerPoint - element.mCallbackRPtr) % mEntriesPerPoint;
    if (waiting == 0 && element.mpPool[element.mCallbackRPtr].mpCall)
        waiting = mEntriesPerPoint; // full
    for (; waiting != 0; --waiting) {
        syncPointElement::Entry& entry = element.mpPool[element.mCallbackRPtr];
        const syncPointElement::Entry call = entry;
        entry = syncPointElement::Entry{};
        element.mCallbackRPtr = (element.mCallbackRPtr + 1) % mEntriesPerPoint;
        if (!call.mpObject)
            call.mpCall(nullptr, call.mArgument);
        else if (call.mpObject->isValid())
            call.mpCall(call.mpObject, call.mArgument);
    }
}

cSyncPointScope::cSyncPointScope(int32_t point)
{
    if (sSyncPoint::mpInstance)
        sSyncPoint::mpInstance->run(point);
}
