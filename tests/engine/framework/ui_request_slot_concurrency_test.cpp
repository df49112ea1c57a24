#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/framework/ui_request_slot.h"
#include "platform/process.h"

namespace {

// What the serving thread alone touches: plain fields, so that a request
// served outside the slot's ordering shows up as a race.
struct ServerState {
    uint32_t calls = 0;
    uint32_t destroyed = 0;
    uint32_t serverThread = 0;
};

void handle(cUIRequestSlot::Request& request, void* user)
{
    ServerState& state = *static_cast<ServerState*>(user);
    switch (request.code) {
        case cUIRequestSlot::CODE_CALL:
            ++state.calls;
            request.result = request.function(request.argument);
            return;
        case cUIRequestSlot::CODE_DESTROY_EXTERNAL_REGION:
            state.destroyed += request.window;
            return;
        case cUIRequestSlot::CODE_CREATE_EXTERNAL_REGION:
            request.window = static_cast<platform::WindowId>(request.rect.left + request.rect.top);
            return;
        default:
            return;
    }
}

// A requester's own block, written before the request and read after it:
// the server reads and changes it in between.
struct Work {
    uint32_t input = 0;
    uint32_t output = 0;
    uint32_t servedOn = 0;
};

int32_t doubleInput(void* argument)
{
    Work& work = *static_cast<Work*>(argument);
    work.output = work.input * 2;
    work.servedOn = platform::currentThreadId();
    return static_cast<int32_t>(work.input + 1);
}

// Serves the slot on its own thread until stopped, as the user-interface
// loop does: serve, take the cursor request, wait briefly when idle.
class Server {
public:
    explicit Server(cUIRequestSlot& slot) : mSlot(slot)
    {
        mThread = std::thread([this] {
            mSlot.setServerThread(platform::currentThreadId());
            while (!mbStop.load(std::memory_order_acquire)) {
                bool busy = mSlot.serve();
                bool visible = true;
                if (mSlot.takeCursorRequest(visible)) {
                    mCursorVisible.store(visible, std::memory_order_relaxed);
                    busy = true;
                }
                if (!busy)
                    mSlot.waitForWork(1);
            }
            // Whatever arrived last is served before leaving.
            while (mSlot.serve()) {}
            bool visible = true;
            if (mSlot.takeCursorRequest(visible))
                mCursorVisible.store(visible, std::memory_order_relaxed);
        });
    }
    ~Server() { stop(); }

    void stop()
    {
        mbStop.store(true, std::memory_order_release);
        if (mThread.joinable())
            mThread.join();
    }
    bool cursorVisible() const { return mCursorVisible.load(std::memory_order_relaxed); }

private:
    cUIRequestSlot& mSlot;
    std::atomic<bool> mbStop{false};
    std::atomic<bool> mCursorVisible{true};
    std::thread mThread;
};

TEST(UIRequestSlot, ConcurrentRequestersAreServedOneAtATimeWithTheirResults)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kRequests = 300;
    std::vector<uint32_t> failures(kThreads, 0);
    std::atomic<uint32_t> serverThread{0};
    {
        Server server(slot);
        std::vector<std::thread> requesters;
        for (uint32_t t = 0; t < kThreads; ++t) {
            requesters.emplace_back([&, t] {
                for (uint32_t i = 0; i < kRequests; ++i) {
                    Work work;
                    work.input = t * 1000 + i;
                    cUIRequestSlot::Request request;
                    request.code = cUIRequestSlot::CODE_CALL;
                    request.function = doubleInput;
                    request.argument = &work;
                    const bool ok = slot.submit(request, true);
                    if (!ok || request.result != static_cast<int32_t>(work.input + 1) ||
                        work.output != work.input * 2 || work.servedOn == platform::currentThreadId())
                        ++failures[t];
                    serverThread.store(work.servedOn, std::memory_order_relaxed);
                }
            });
        }
        for (std::thread& thread : requesters)
            thread.join();
    }
    for (uint32_t t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0u) << "requester " << t;
    EXPECT_EQ(state.calls, kThreads * kRequests);
    EXPECT_NE(serverThread.load(), 0u);
}

TEST(UIRequestSlot, RequestsThatDoNotWaitAreAllServed)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    constexpr uint32_t kThreads = 3;
    constexpr uint32_t kRequests = 200;
    std::vector<uint32_t> created(kThreads, 0);
    {
        Server server(slot);
        std::vector<std::thread> requesters;
        for (uint32_t t = 0; t < kThreads; ++t) {
            requesters.emplace_back([&, t] {
                for (uint32_t i = 0; i < kRequests; ++i) {
                    cUIRequestSlot::Request destroy;
                    destroy.code = cUIRequestSlot::CODE_DESTROY_EXTERNAL_REGION;
                    destroy.window = 1;
                    slot.submit(destroy, false);
                    // A waiting request right behind one that did not wait.
                    cUIRequestSlot::Request create;
                    create.code = cUIRequestSlot::CODE_CREATE_EXTERNAL_REGION;
                    create.rect = {static_cast<int32_t>(t), static_cast<int32_t>(i), 0, 0};
                    slot.submit(create, true);
                    if (create.window == t + i)
                        ++created[t];
                }
            });
        }
        for (std::thread& thread : requesters)
            thread.join();
    }
    EXPECT_EQ(state.destroyed, kThreads * kRequests);
    for (uint32_t t = 0; t < kThreads; ++t)
        EXPECT_EQ(created[t], kRequests) << "requester " << t;
}

TEST(UIRequestSlot, ClosingServesWhatWasHandedOverAndRefusesTheRest)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    constexpr uint32_t kThreads = 4;
    std::atomic<bool> start{false};
    std::vector<uint32_t> served(kThreads, 0);
    std::vector<uint32_t> refused(kThreads, 0);
    std::vector<std::thread> requesters;
    for (uint32_t t = 0; t < kThreads; ++t) {
        requesters.emplace_back([&, t] {
            while (!start.load())
                std::this_thread::yield();
            // Requests keep coming until the slot refuses one; none may hang.
            for (;;) {
                Work work;
                work.input = t;
                cUIRequestSlot::Request request;
                request.code = cUIRequestSlot::CODE_CALL;
                request.function = doubleInput;
                request.argument = &work;
                if (!slot.submit(request, true)) {
                    ++refused[t];
                    return;
                }
                if (work.output == t * 2)
                    ++served[t];
            }
        });
    }
    std::thread serverThread([&] {
        slot.setServerThread(platform::currentThreadId());
        start = true;
        for (int i = 0; i < 200; ++i) {
            if (!slot.serve())
                slot.waitForWork(1);
        }
        slot.close();
    });
    serverThread.join();
    for (std::thread& thread : requesters)
        thread.join();

    uint32_t total = 0;
    for (uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(refused[t], 1u) << "requester " << t;
        total += served[t];
    }
    EXPECT_EQ(state.calls, total);
    cUIRequestSlot::Request late;
    late.code = cUIRequestSlot::CODE_DESTROY_EXTERNAL_REGION;
    EXPECT_FALSE(slot.submit(late, false));
}

TEST(UIRequestSlot, LastCursorWishWins)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    Server server(slot);
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < 4; ++t)
        posters.emplace_back([&slot, t] {
            for (uint32_t i = 0; i < 500; ++i)
                slot.postCursorVisible(((i + t) & 1) != 0);
        });
    for (std::thread& thread : posters)
        thread.join();
    slot.postCursorVisible(false);
    server.stop();
    EXPECT_FALSE(server.cursorVisible());
}

TEST(UIRequestSlot, RequestOnTheServingThreadRunsAtOnce)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    slot.setServerThread(platform::currentThreadId());
    Work work;
    work.input = 20;
    cUIRequestSlot::Request request;
    request.code = cUIRequestSlot::CODE_CALL;
    request.function = doubleInput;
    request.argument = &work;
    EXPECT_TRUE(slot.submit(request, true));
    EXPECT_EQ(request.result, 21);
    EXPECT_EQ(work.output, 40u);
    EXPECT_FALSE(slot.serve());
}

TEST(UIRequestSlot, UnknownCodesAreRefused)
{
    ServerState state;
    cUIRequestSlot slot(handle, &state);
    for (int32_t code : {0, 4, -1, 99}) {
        cUIRequestSlot::Request request;
        request.code = code;
        EXPECT_FALSE(slot.submit(request, false)) << code;
    }
    EXPECT_FALSE(slot.serve());
}

} // namespace
