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

using Result = platform::InstanceGuard::Result;

TEST(InstanceGuard, SecondHolderOfANameIsRefusedUntilTheFirstLetsGo)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    platform::InstanceGuard first;
    platform::InstanceGuard second;
    ASSERT_EQ(first.acquire("sVyrMain"), Result::Acquired);
    EXPECT_TRUE(first.isHeld());
    EXPECT_EQ(std::string(first.getPath()), folder / "sVyrMain.lock");
    EXPECT_EQ(second.acquire("sVyrMain"), Result::Busy);
    EXPECT_FALSE(second.isHeld());

    platform::InstanceGuard other;
    EXPECT_EQ(other.acquire("sOtherMain"), Result::Acquired);

    first.release();
    EXPECT_FALSE(first.isHeld());
    EXPECT_EQ(second.acquire("sVyrMain"), Result::Acquired);
}

TEST(InstanceGuard, AnotherProcessIsRefusedWhileTheLockIsHeld)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    platform::InstanceGuard guard;
    ASSERT_EQ(guard.acquire("sVyrMain"), Result::Acquired);

    auto childResult = [] {
        const pid_t child = fork();
        if (child == 0) {
            platform::InstanceGuard mine;
            _exit(static_cast<int>(mine.acquire("sVyrMain")));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childResult(), static_cast<int>(Result::Busy));
    guard.release();
    EXPECT_EQ(childResult(), static_cast<int>(Result::Acquired));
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
        EXPECT_EQ(guard.acquire(c.name), Result::Acquired) << c.name;
        EXPECT_EQ(std::string(guard.getPath()), folder / c.file) << c.name;
    }
    platform::InstanceGuard none;
    EXPECT_EQ(none.acquire(nullptr), Result::Unusable);
}

// Without a usable runtime folder the lock lives below the state folder,
// whatever the temporary folder is, so copies started with different
// TMPDIR values still meet.
TEST(InstanceGuard, WithoutARuntimeFolderTheStateFolderHoldsItWhateverTmpdirSays)
{
    TempFolder folder;
    const struct {
        const char* runtime;
        const char* state; // below the folder; null: unset
        const char* home;
        const char* lock; // below the folder
    } cases[] = {
        {nullptr, "state", "home", "state/kx-framework/sVyrMain.lock"},
        {"relative/not/valid", "state", "home", "state/kx-framework/sVyrMain.lock"},
        {"", nullptr, "home", "home/.local/state/kx-framework/sVyrMain.lock"},
    };
    for (const auto& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv state("XDG_STATE_HOME", c.state ? (folder / c.state).c_str() : nullptr);
        ScopedEnv home("HOME", folder / c.home);
        ScopedEnv temp("TMPDIR", folder / "tmp-a");
        platform::InstanceGuard first;
        EXPECT_EQ(first.acquire("sVyrMain"), Result::Acquired) << c.lock;
        EXPECT_EQ(std::string(first.getPath()), folder / c.lock);
        temp.set(folder / "tmp-b");
        platform::InstanceGuard second;
        EXPECT_EQ(second.acquire("sVyrMain"), Result::Busy) << c.lock;
    }
}

// The guard's answer in a child process, run as the unprivileged user
// "nobody" when the test runs as root so that folder permissions apply.
int acquireUnprivileged(const std::string& runtimeFolder)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        platform::InstanceGuard guard;
        const Result result = guard.acquire("sVyrMain");
        _exit(result == Result::Unusable && guard.getErrorNumber() == 0 ? 101 : static_cast<int>(result));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceGuard, AFolderThatCannotHoldTheLockIsUnusableNotBusy)
{
    using std::filesystem::perms;
    TempFolder folder;
    std::filesystem::permissions(folder.path(), perms::owner_all | perms::group_exec | perms::others_exec);
    std::filesystem::create_directory(folder / "locked");
    std::filesystem::permissions(folder / "locked", perms::owner_read | perms::owner_exec | perms::group_exec |
                                                        perms::others_read | perms::others_exec);
    writeBytes(folder / "file", "x");
    const struct {
        const char* what;
        std::string runtime;
    } cases[] = {
        {"read-only folder", folder / "locked"},
        {"folder that cannot be made", folder / "locked/new"},
        {"a file in the way", folder / "file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acquireUnprivileged(c.runtime), static_cast<int>(Result::Unusable)) << c.what;
    std::filesystem::permissions(folder / "locked", perms::owner_all);
}

TEST(InstanceGuard, LinkInPlaceOfTheLockFileIsNotFollowed)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    writeBytes(folder / "target.txt", "keep");
    std::filesystem::create_symlink(folder / "target.txt", folder / "sVyrMain.lock");
    platform::InstanceGuard guard;
    EXPECT_EQ(guard.acquire("sVyrMain"), Result::Unusable);
    EXPECT_EQ(readBytes(folder / "target.txt"), "keep");
}

} // namespace
