#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/assert.h"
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
    EXPECT_EXIT(fatalError("%s", longText.c_str()), testing::ExitedWithCode(1), "^x{1022}$");
}

TEST(AssertDeathTest, StopsWithTheFirst894Characters)
{
    const std::string longText(2000, 'y');
    EXPECT_DEATH(assertFailed("file.cpp", 10, "%s", longText.c_str()), "^y{894}\n$");
    EXPECT_DEATH(assertFailed("file.cpp", 10, "val is out of range(%d).", 70), "val is out of range\\(70\\)\\.");
}

} // namespace
