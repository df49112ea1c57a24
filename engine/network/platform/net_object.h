#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "platform/critical_section.h"

// One failure of the network layer: {number, cause, native}. Numbers of
// failures have bit 31 set and the family in bits 16-23; native is the
// platform's own code, kNetNoNative when there is none.
struct KxNetError {
    int32_t mNo = 0;
    int32_t mCause = 0;
    int32_t mNative = 0;
};

constexpr int32_t kNetNoNative = int32_t(0x80000000);
// An object of the layer could not be created.
constexpr int32_t kNetErrorCreate = int32_t(0x80000013);

// Base of every low-tier network object: its own lock, which callback
// threads respect, and a sticky fatal-error record (the first error wins
// until cleared).
class KxNetObject : public KxObject {
    KX_DTI_DECLARE(KxNetObject)

public:
    KxNetObject() = default;
    ~KxNetObject() override = default;
    KxNetObject(const KxNetObject&) = delete;
    KxNetObject& operator=(const KxNetObject&) = delete;

    void registerProperties(KxPropertyList* list) override;

    // Enter and leave the object's lock; both do nothing while the object
    // is not marked thread safe.
    void lock();
    void unlock();

    // True when a fatal error is recorded (read without the lock).
    virtual bool isFatal() const;
    // Copies the record under the lock; a null out does nothing.
    virtual void getFatal(KxNetError* out);
    virtual void clearFatal();
    // Stores the values only while no error is recorded.
    virtual void setFatal(int32_t no, int32_t cause, int32_t native);
    // The record form; a null record is ignored.
    virtual void setFatal(const KxNetError* record);

    int32_t getLockCount() const { return mLockCount; }

protected:
    // Guards the fatal record and whatever state a derived class shares
    // with platform callbacks.
    platform::CriticalSection mSection;
    bool mIsThreadSafe = true;
    int32_t mLockCount = 0;
    KxNetError mFatal;
};

// Holds an object's lock for a scope.
class KxNetLock {
public:
    explicit KxNetLock(KxNetObject& object) : mObject(object) { mObject.lock(); }
    ~KxNetLock() { mObject.unlock(); }
    KxNetLock(const KxNetLock&) = delete;
    KxNetLock& operator=(const KxNetLock&) = delete;

private:
    KxNetObject& mObject;
};
