#pragma once
// Test-only: counts the heap allocations of the whole program between
// start and stop, through the address sanitizer's allocation hooks
// (malloc and operator new alike). Without the address sanitizer nothing
// can be counted: available() answers false and the tests skip.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace kx::test {

class AllocationCounter {
public:
    static bool available()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onAlloc, &onFree) != 0;
        return installed;
#else
        return false;
#endif
    }
    static void start()
    {
        count().store(0, std::memory_order_relaxed);
        counting().store(true, std::memory_order_relaxed);
    }
    // The allocations since start.
    static uint32_t stop()
    {
        counting().store(false, std::memory_order_relaxed);
        return count().load(std::memory_order_relaxed);
    }

private:
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<uint32_t>& count()
    {
        static std::atomic<uint32_t> n{0};
        return n;
    }
    static void onAlloc(const volatile void*, size_t)
    {
        if (counting().load(std::memory_order_relaxed))
            count().fetch_add(1, std::memory_order_relaxed);
    }
    static void onFree(const volatile void*) {}
};

} // namespace kx::test
