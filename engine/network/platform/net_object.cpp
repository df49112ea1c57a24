#include "engine/network/platform/net_object.h"

#include <atomic>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxNetObject, KxObject, 0, 0)

void KxNetObject::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsThreadSafe", mIsThreadSafe));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mLockCount", mLockCount));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mFatal.mNo", mFatal.mNo));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mFatal.mCause", mFatal.mCause));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mFatal.mNative", mFatal.mNative));
}

void KxNetObject::lock()
{
    if (!mIsThreadSafe)
        return;
    mSection.enter();
    ++mLockCount;
}

void KxNetObject::unlock()
{
    if (!mIsThreadSafe)
        return;
    --mLockCount;
    mSection.leave();
}

bool KxNetObject::isFatal() const
{
    // Read without the lock from any thread: the number is written
    // atomically under it.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(mFatal.mNo)).load(std::memory_order_acquire) != 0;
}

void KxNetObject::getFatal(KxNetError* out)
{
    if (!out)
        return;
    KxNetLock hold(*this);
    out->mNo = mFatal.mNo;
    out->mCause = mFatal.mCause;
    out->mNative = mFatal.mNative;
}

void KxNetObject::clearFatal()
{
    KxNetLock hold(*this);
    mFatal.mCause = 0;
    mFatal.mNative = 0;
    std::atomic_ref<int32_t>(mFatal.mNo).store(0, std::memory_order_release);
}

void KxNetObject::setFatal(int32_t no, int32_t cause, int32_t native)
{
    KxNetLock hold(*this);
    if (isFatal())
        return;
    mFatal.mCause = cause;
    mFatal.mNative = native;
    std::atomic_ref<int32_t>(mFatal.mNo).store(no, std::memory_order_release);
}

void KxNetObject::setFatal(const KxNetError* record)
{
    if (record)
        setFatal(record->mNo, record->mCause, record->mNative);
}
