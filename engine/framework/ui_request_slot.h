#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/core/base/rect.h"
#include "platform/window.h"

// The one slot through which other threads have the user-interface thread
// make the calls that belong to the window's thread. A requester fills its
// parameters and then publishes the code (release); the serving thread
// sees the code (acquire), runs the request and clears the code (release)
// only after the call has returned, so the requester reads the results
// once it sees the slot empty again. Requesters are serialised by a lock,
// so any number of threads may make requests. When the serving thread
// stops for good it closes the slot: requests already made are served,
// later ones are refused instead of waiting forever. A cursor-visibility
// request travels beside the slot without waiting. Owned by the
// application.
class cUIRequestSlot {
public:
    enum Code : int32_t {
        CODE_NONE = 0,
        CODE_CREATE_EXTERNAL_REGION = 1,  // in: rect, activate; out: window
        CODE_DESTROY_EXTERNAL_REGION = 2, // in: window
        CODE_CALL = 3,                    // in: function, argument; out: result
    };

    struct Request {
        int32_t code = CODE_NONE;
        platform::WindowId window = 0;
        KxRect rect;
        bool activate = false;
        int32_t (*function)(void* argument) = nullptr;
        void* argument = nullptr;
        int32_t result = 0;
    };

    // Runs one request on the serving thread.
    using Handler = void (*)(Request& request, void* user);

    cUIRequestSlot(Handler handler, void* user);

    // The thread that serves from now on; requests made on it are run at
    // once instead of waiting for a service that would never come.
    void setServerThread(uint32_t threadId) { mServerThread.store(threadId, std::memory_order_release); }

    // Waits until the slot is free and hands the request over. With wait,
    // returns once it was served, with the results copied back into it.
    // False, with nothing done, for a code outside
    // CODE_CREATE_EXTERNAL_REGION..CODE_CALL or a closed slot.
    bool submit(Request& request, bool wait);
    // Any thread, never waits: the serving thread shows or hides the
    // cursor at its next service; the last wish wins.
    void postCursorVisible(bool visible);

    // Serving thread: runs a waiting request; true when there was one.
    bool serve();
    // Serving thread: true, with the wanted visibility, when a cursor
    // request waits; taking it clears it.
    bool takeCursorRequest(bool& visible);
    // Serving thread: waits at most the time for a request to arrive.
    void waitForWork(uint32_t milliseconds);
    // Serving thread, once it serves no more: serves what requesters have
    // handed over and refuses every later request.
    void close();

private:
    void ringDoorbell();

    Handler mpHandler;
    void* mpUser;
    std::atomic<uint32_t> mServerThread{0};

    // Serialises requesters: one request at a time in the slot.
    std::mutex mRequesterLock;
    // Owned by the requester while the code is 0, by the server otherwise.
    Request mRequest;
    std::atomic<int32_t> mCode{CODE_NONE};
    // Read by requesters under mRequesterLock.
    std::atomic<bool> mbClosed{false};

    std::atomic<bool> mbCursorVisible{true};
    std::atomic<bool> mbCursorPending{false};

    // Lets an idle serving thread sleep until something arrives.
    std::mutex mDoorbellLock;
    std::condition_variable mDoorbell;
};
