#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_guard.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

TEST(InstanceGuard, SecondHolderOfANameIsRefusedUntilTheFirstLetsGo)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    platform::InstanceGuard first;
    platform::InstanceGuard second;
    ASSERT_TRUE(first.acquire("sVyrMain"));
    EXPECT_TRUE(first.isHeld());
    EXPECT_EQ(std::string(first.getPath()), folder / "sVyrMain.lock");
    EXPECT_FALSE(second.acquire("sVyrMain"));
    EXPECT_FALSE(second.isHeld());

    platform::InstanceGuard other;
    EXPECT_TRUE(other.acquire("sOtherMain"));

    first.release();
    EXPECT_FALSE(first.isHeld());
    EXPECT_TRUE(second.acquire("sVyrMain"));
}

TEST(InstanceGuard, AnotherProcessIsRefusedWhileTheLockIsHeld)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    platform::InstanceGuard guard;
    ASSERT_TRUE(guard.acquire("sVyrMain"));

    auto childResult = [] {
        const pid_t child = fork();
        if (child == 0) {
            platform::InstanceGuard mine;
            _exit(mine.acquire("sVyrMain") ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childResult(), 1);
    guard.release();
    EXPECT_EQ(childResult(), 0);
}

TEST(InstanceGuard, LockFileNamesAreMadeSafe)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"a/b", "a_b.lock"},         {"..", "_...lock"}, {"", "_.lock"}, {"Kx Main::Sys", "Kx_Main__Sys.lock"},
        {"x-y_z.1", "x-y_z.1.lock"},
    };
    for (const auto& c : cases) {
        platform::InstanceGuard guard;
        EXPECT_TRUE(guard.acquire(c.name)) << c.name;
        EXPECT_EQ(std::string(guard.getPath()), folder / c.file) << c.name;
    }
    platform::InstanceGuard none;
    EXPECT_FALSE(none.acquire(nullptr));
}

TEST(InstanceGuard, WithoutARuntimeFolderTheTemporaryFolderHoldsAPerUserFile)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/not/valid");
    platform::InstanceGuard guard;
    bool ok = false;
    {
        ScopedEnv temp("TMPDIR", folder.path());
        ok = guard.acquire("sVyrMain");
    }
    const std::string path = guard.getPath();

    EXPECT_TRUE(ok);
    EXPECT_EQ(path, folder / ("sVyrMain-" + std::to_string(getuid()) + ".lock"));
}

TEST(InstanceGuard, LinkInPlaceOfTheLockFileIsNotFollowed)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    writeBytes(folder / "target.txt", "keep");
    std::filesystem::create_symlink(folder / "target.txt", folder / "sVyrMain.lock");
    platform::InstanceGuard guard;
    EXPECT_FALSE(guard.acquire("sVyrMain"));
    EXPECT_EQ(readBytes(folder / "target.txt"), "keep");
}

} // namespace
