#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/network/platform/net_clock.h"
#include "platform/net/adapters.h"
#include "platform/net/net.h"
#include "platform/online/online_fake.h"

// The machine and platform as network tests describe them: adapters from a
// list, a network clock the test moves (waits advance it), and the fake
// store client installed for user 0.
namespace kxtest {

class ListedAdapters final : public platform::net::AdapterSource {
public:
    bool list(std::vector<platform::net::Adapter>& out) override
    {
        if (failList)
            return false;
        out = adapters;
        return true;
    }
    int32_t linkState(uint32_t index) override
    {
        ++linkChecks;
        if (unreadable)
            return -1;
        for (const platform::net::Adapter& a : adapters)
            if (a.index == index)
                return a.up ? 1 : 0;
        return -1;
    }

    // An Ethernet adapter a.b.c.d with a 6-byte hardware address.
    static platform::net::Adapter ethernet(uint32_t ip, uint32_t index, bool up = true)
    {
        platform::net::Adapter a;
        a.ip = ip;
        a.hardwareLength = 6;
        for (uint32_t i = 0; i < 6; ++i)
            a.hardware[i] = uint8_t(0x10 + index + i);
        a.index = index;
        a.up = up;
        return a;
    }

    std::vector<platform::net::Adapter> adapters;
    bool failList = false;
    bool unreadable = false;
    int linkChecks = 0;
};

struct NetFixture : ::testing::Test {
    NetFixture() : client("english")
    {
        platform::net::setAdapterSource(&adapters);
        KxNetClock::instance().reset(readClock, this);
        KxNetClock::instance().setSleeper(sleepClock, this);
        platform::online::setClient(0, &client);
    }
    ~NetFixture() override
    {
        platform::online::setClient(0, nullptr);
        KxNetClock::instance().setSleeper(nullptr, nullptr);
        KxNetClock::instance().reset(nullptr, nullptr);
        platform::net::setAdapterSource(nullptr);
    }

    static uint32_t readClock(void* self) { return static_cast<NetFixture*>(self)->milliseconds; }
    static void sleepClock(void* self, uint32_t ms)
    {
        auto* f = static_cast<NetFixture*>(self);
        f->milliseconds += ms;
        ++f->sleeps;
    }
    // Moves the reading and updates the clock.
    void advance(uint32_t ms)
    {
        milliseconds += ms;
        KxNetClock::instance().update();
    }

    ListedAdapters adapters;
    platform::online::FakeClient client;
    uint32_t milliseconds = 1000;
    int sleeps = 0;
};

} // namespace kxtest
