#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/object/object.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

// The engine's thread object: a thread created suspended whose body is run()
// of a derived class. The owner starts it with resume and ends it with join,
// which raises the end request the body polls through isEnding and waits
// for the thread to end. A derived class whose body uses its own members
// joins in its own destructor, before those members go.
class KxThread : public KxObject {
    KX_DTI_DECLARE(KxThread)

public:
    enum State : uint32_t { CREATED = 0, RUNNING = 1, FINISHED = 2 };

    static constexpr uint32_t kNameSize = 64;

    // A null name gives "KxThread"; longer names keep 63 characters. The type
    // record creates threads with the defaults.
    explicit KxThread(uint32_t stackSize = 4096, uint32_t argument = 0, const char* name = nullptr);
    // Joins, so a never-resumed thread ends without running its body. Never
    // from the thread itself.
    ~KxThread() override;

    // The body; the base one does nothing.
    virtual void run(uint32_t argument);

    // Starts a created thread; later calls do nothing. False when the
    // system could not start it (it then counts as finished).
    bool resume();
    // Requests the end and waits until the thread has ended; a thread never
    // resumed ends without running its body. From the thread itself it only
    // raises the request and returns at once.
    void join();
    bool isEnding() const { return mbEnding.load(std::memory_order_acquire); }
    // A Win32-style priority; see platform::Thread::setPriority.
    bool setPriority(int priority) { return mThread.setPriority(priority); }
    static void sleep(uint32_t milliseconds) { platform::Thread::sleep(milliseconds); }

    State getState() const { return static_cast<State>(mState.load(std::memory_order_acquire)); }
    uint32_t getArgument() const { return mArgument; }
    const char* getName() const { return mName; }

private:
    static uint32_t threadEntry(void* object);
    bool resumeLocked();

    // Guards the state changes and the end request between owner and thread.
    platform::CriticalSection mLock;
    platform::Thread mThread;
    uint32_t mArgument;
    std::atomic<bool> mbEnding{false};
    char mName[kNameSize];
    std::atomic<uint32_t> mState{CREATED};
};
