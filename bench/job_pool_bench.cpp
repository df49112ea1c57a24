// The cost of running a job list on the main system's pool against a plain
// std::thread pool doing the same work: 4 threads in use (the caller and
// three workers), lists of 64 to 4096 small jobs. Both build their list of
// calls in each run, as the main system's callers do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/framework/main_system.h"

namespace {

constexpr uint32_t kThreads = 4;

// A little arithmetic on its own cache line.
struct alignas(64) Work {
    void run()
    {
        float v = value;
        for (int i = 0; i < 256; ++i)
            v = v * 1.0001f + 0.5f;
        value = v;
    }
    float value = 1.0f;
};

// One call of the plain pool's list.
struct Call {
    void (*function)(void*);
    void* object;
};

// The plain pool: workers sleep on a condition variable until a new
// generation of work is posted, claim items with an atomic counter like
// the caller does, and the last one out wakes the caller.
class PlainPool {
public:
    explicit PlainPool(uint32_t workers)
    {
        for (uint32_t i = 0; i < workers; ++i)
            mThreads.emplace_back([this] { workerLoop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mbStop = true;
        }
        mWake.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }

    void run(std::span<const Call> items)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mItems = items;
            mNext.store(0, std::memory_order_relaxed);
            mBusy = static_cast<uint32_t>(mThreads.size());
            ++mGeneration;
        }
        mWake.notify_all();
        claim(items);
        std::unique_lock<std::mutex> guard(mLock);
        mDone.wait(guard, [this] { return mBusy == 0; });
    }

private:
    void claim(std::span<const Call> items)
    {
        for (size_t n; (n = mNext.fetch_add(1, std::memory_order_relaxed)) < items.size();)
            items[n].function(items[n].object);
    }

    void workerLoop()
    {
        uint64_t seen = 0;
        for (;;) {
            std::span<const Call> items;
            {
                std::unique_lock<std::mutex> guard(mLock);
                mWake.wait(guard, [&] { return mbStop || mGeneration != seen; });
                if (mbStop)
                    return;
                seen = mGeneration;
                items = mItems;
            }
            claim(items);
            std::lock_guard<std::mutex> guard(mLock);
            if (--mBusy == 0)
                mDone.notify_one();
        }
    }

    // Guards everything below but the claim counter.
    std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::span<const Call> mItems;
    uint64_t mGeneration = 0;
    uint32_t mBusy = 0;
    bool mbStop = false;
    std::atomic<size_t> mNext{0};
    std::vector<std::thread> mThreads;
};

void BM_SerialLoop(benchmark::State& state)
{
    std::vector<Work> work(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (Work& w : work)
            w.run();
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MainRunJobs(benchmark::State& state)
{
    std::unique_ptr<sMain> main(new sMain);
    main->setJobThreadNum(kThreads);
    main->updateFrameTimer();
    std::vector<Work> work(static_cast<size_t>(state.range(0)));
    // The first list starts the job threads; the plain pool starts its own
    // before timing too.
    main->addJob<&Work::run>(&work[0]);
    main->runJobs();
    for (auto _ : state) {
        for (Work& w : work)
            main->addJob<&Work::run>(&w);
        main->runJobs();
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainThreadPool(benchmark::State& state)
{
    PlainPool pool(kThreads - 1);
    std::vector<Work> work(static_cast<size_t>(state.range(0)));
    std::vector<Call> calls;
    calls.reserve(work.size());
    for (auto _ : state) {
        calls.clear();
        for (Work& w : work)
            calls.push_back({[](void* object) { static_cast<Work*>(object)->run(); }, &w});
        pool.run(calls);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SerialLoop)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BM_MainRunJobs)->RangeMultiplier(4)->Range(64, 4096)->UseRealTime();
BENCHMARK(BM_PlainThreadPool)->RangeMultiplier(4)->Range(64, 4096)->UseRealTime();

} // namespace
