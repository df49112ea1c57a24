#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/object/assert.h"
#include "engine/core/object/critical_section.h"
#include "engine/core/object/fatal_error.h"

namespace {

void writeMarker(const char* text, uintptr_t user)
{
    std::fprintf(stderr, "handler[%lu]:%s|", static_cast<unsigned long>(user), text);
}

TEST(FatalErrorDeathTest, CallsHandlerThenExitsWithOne)
{
    EXPECT_EXIT(
        {
            setFatalErrorHandler(writeMarker, 42);
            fatalError("Failed open file. %s %d\n", "a.arc", 3);
        },
        testing::ExitedWithCode(1), "handler\\[42\\]:Failed open file\\. a\\.arc 3");
}

TEST(FatalErrorDeathTest, NullHandlerCallsNoUserFunction)
{
    EXPECT_EXIT(
        {
            setFatalErrorHandler(writeMarker, 42);
            setFatalErrorHandler(nullptr, 99);
            fatalError("plain stop");
        },
        testing::ExitedWithCode(1), "^plain stop$");
}

TEST(FatalErrorDeathTest, TruncatesAt1022Characters)
{
    const std::string longText(3000, 'x');
    EXPECT_EXIT(fatalError("%s", longText.c_str()), testing::ExitedWithCode(1),
                "^x{1022}$");
}

TEST(AssertDeathTest, StopsWithTheFirst894Characters)
{
    const std::string longText(2000, 'y');
    EXPECT_DEATH(assertFailed("file.cpp", 10, "%s", longText.c_str()), "^y{894}\n$");
    EXPECT_DEATH(assertFailed("file.cpp", 10, "val is out of range(%d).", 70), "val is out of range\\(70\\)\\.");
}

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
        bool otherGotIt = false;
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

} // namespace
