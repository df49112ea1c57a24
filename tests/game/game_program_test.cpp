#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/platform/temp_folder.h"

extern char** environ;

namespace {

// The game program of the same build: <build>/game/game beside
// <build>/tests/game_tests.
std::string gameProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "game" / "game").string();
}

// The game as a child process, with the test's folders in place of the
// user's: its settings, runtime and home folders all lie below one
// temporary folder, and no display is named unless the test names one.
class GameProcess {
public:
    GameProcess(const TempFolder& folder, const std::vector<std::string>& args, const char* display = nullptr)
    {
        std::vector<std::string> env = {
            "HOME=" + (folder / "home"),
            "XDG_CONFIG_HOME=" + (folder / "config"),
            "XDG_DATA_HOME=" + (folder / "data"),
            "XDG_RUNTIME_DIR=" + folder.path(),
            "PATH=/usr/bin:/bin",
        };
        if (display)
            env.push_back(std::string("DISPLAY=") + display);
        // The sanitizers' settings of the test run reach the game too.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ASAN_", 0) == 0 || std::string(*e).rfind("UBSAN_", 0) == 0 ||
                std::string(*e).rfind("LSAN_", 0) == 0)
                env.push_back(*e);

        std::vector<std::string> argv = {gameProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&mPid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
            mPid = -1;
    }

    ~GameProcess()
    {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    // The exit code, -1 when it ended otherwise or was still running after
    // the time (it is then stopped).
    int wait(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (mPid > 0) {
            int status = 0;
            const pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    bool started() const { return mPid > 0; }
    bool signal(int number) { return mPid > 0 && kill(mPid, number) == 0; }

private:
    pid_t mPid = -1;
};

class GameProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(gameProgram()))
            GTEST_SKIP() << "the game program is not built: " << gameProgram();
    }

    std::string configFile() const { return mFolder / "config/OSTREL/NIGHTFERN LEDGER2/config.ini"; }

    // Waits (at most 30 s) until a game holds its instance lock: it is then
    // past its start-up, signal handlers included.
    bool waitUntilRunning() const
    {
        const std::string lock = mFolder / "sVyrMain.lock";
        for (int i = 0; i < 6000; ++i) {
            const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                close(fd);
                if (held)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TempFolder mFolder;
};

TEST_F(GameProgram, RunsHeadlessWithoutADisplayAndEndsAfterTheFrameCount)
{
    GameProcess game(mFolder, {"--frames", "30"});
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);

    // The settings file under the user's settings folder: the window's
    // position is kept; the keys the game never writes back are absent.
    const std::string text = readBytes(configFile());
    EXPECT_NE(text.find("[Window]\r\nMainX=32\r\nMainY=32\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("JobThread"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(mFolder / "home/.config"));
}

TEST_F(GameProgram, TerminationSignalEndsItCleanly)
{
    GameProcess game(mFolder, {});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitUntilRunning());
    ASSERT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);
    EXPECT_NE(readBytes(configFile()).find("[Window]"), std::string::npos);
}

TEST_F(GameProgram, HeadlessOptionWinsOverADisplay)
{
    GameProcess game(mFolder, {"--headless", "--frames", "3"}, ":kx-no-such-display");
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);
}

TEST_F(GameProgram, SecondConcurrentInstanceExitsWithOne)
{
    GameProcess first(mFolder, {"--frames", "100000000"});
    ASSERT_TRUE(first.started());

    ASSERT_TRUE(waitUntilRunning());

    GameProcess second(mFolder, {"--frames", "1"});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(60)), 1);
    EXPECT_EQ(first.wait(std::chrono::seconds(0)), -1); // still running
}

} // namespace
