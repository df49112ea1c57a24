#pragma once
#include <atomic>
#include <cstdint>

#include "platform/steam.h"

namespace platform {

// A client for tests: attaches, answers the given language name and counts
// the calls the application makes. Install it with setSteamClient.
class FakeSteamClient final : public SteamClient {
public:
    explicit FakeSteamClient(const char* language) : mpLanguage(language) {}

    bool init() override
    {
        ++mInitCount;
        return true;
    }
    const char* getCurrentGameLanguage() override { return mpLanguage; }
    void runCallbacks() override { mCallbackCount.fetch_add(1, std::memory_order_relaxed); }
    void shutdown() override { ++mShutdownCount; }

    uint32_t getInitCount() const { return mInitCount; }
    uint32_t getCallbackCount() const { return mCallbackCount.load(std::memory_order_relaxed); }
    uint32_t getShutdownCount() const { return mShutdownCount; }

private:
    const char* mpLanguage;
    uint32_t mInitCount = 0;
    std::atomic<uint32_t> mCallbackCount{0};
    uint32_t mShutdownCount = 0;
};

} // namespace platform
