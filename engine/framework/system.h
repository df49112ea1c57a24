#pragma once
#include "engine/core/object/critical_section.h"
#include "engine/core/object/object.h"
#include "engine/math/vector.h"

class KxPropertyList;

// The base of every system: a singleton service created once, reached
// through its own global pointer, stepped once a frame by the main system
// and deleted by it at shut-down. Each carries a lock that is taken only
// while the system's own multi-thread flag or the process-wide switch is
// on, so code outside job phases pays no locking cost.
class cSystem : public KxObject {
    KX_DTI_DECLARE(cSystem)

public:
    cSystem() = default;
    ~cSystem() override;

    // Clears the system's scene content.
    virtual void reset();
    // The per-frame step.
    virtual void move();
    // Adds the system's entries to the tool menu.
    virtual void createMenuProperty(KxPropertyList* menu);
    // Moves everything the system holds in world space by offset, or to
    // origin when origin is not the zero vector.
    virtual void shiftOrigin(const KxVector3& offset, const KxVector3& origin);

    void lock() { mCriticalSection.enter(); }
    void unlock() { mCriticalSection.leave(); }
    // The system's own switch: on, its lock is always taken. Change it only
    // while no thread holds or waits for the lock.
    void setMultiThreadFlag(bool on) { mCriticalSection.setEnabled(on); }
    bool getMultiThreadFlag() const { return mCriticalSection.isEnabled(); }

    // The process-wide switch of every system's lock and of the allocators
    // that lock by it; on only while a job list runs.
    static void setMultiThread(bool on);
    static bool isMultiThread();

    // Holds a system's lock for a scope.
    class ScopedLock {
    public:
        explicit ScopedLock(cSystem& system) : mSystem(system) { mSystem.lock(); }
        ~ScopedLock() { mSystem.unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        cSystem& mSystem;
    };

private:
    KxCriticalSection mCriticalSection;
};
