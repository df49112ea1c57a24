#include "engine/core/object/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(CriticalSection, LocksOnlyWhenEnabledOrSwitchedOn)
{
    struct Case {
        bool flag;
        bool globalSwitch;
        bool locks;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        KxCriticalSection section;
        section.setEnabled(c.flag);
        KxCriticalSection::setGlobalSwitch(c.globalSwitch);
        section.enter();
        // Recursive entry by the owner is allowed.
        section.enter();
        std::atomic<bool> otherGotIt{false};
        std::thread other([&] {
            section.enter();
            otherGotIt = true;
            section.leave();
        });
        if (c.locks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(otherGotIt);
        } else {
            other.join();
            EXPECT_TRUE(otherGotIt);
        }
        section.leave();
        section.leave();
        if (other.joinable())
            other.join();
        EXPECT_TRUE(otherGotIt);
        KxCriticalSection::setGlobalSwitch(false);
    }
}

TEST(CriticalSection, LeaveUnlocksOnlyWhatThisThreadLocked)
{
    KxCriticalSection section;
    // Entered while unlocked, left after the switch came on: nothing held.
    section.enter();
    KxCriticalSection::setGlobalSwitch(true);
    section.leave();
    std::thread([&] {
        section.enter();
        section.leave();
    }).join();

    // Entered locked, left after the switch went off: the lock is released.
    section.enter();
    KxCriticalSection::setGlobalSwitch(false);
    section.leave();
    section.setEnabled(true);
    std::atomic<bool> otherGotIt{false};
    std::thread([&] {
        section.enter();
        otherGotIt = true;
        section.leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

} // namespace
