#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sstream>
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

// What a started game is given besides its arguments.
struct GameSetup {
    const char* display = nullptr;        // DISPLAY; none when null
    const char* waylandDisplay = nullptr; // WAYLAND_DISPLAY; none when null
    // Environment entries replacing the defaults ("NAME=value", or "NAME"
    // alone to leave the variable out).
    std::vector<std::string> env = {};
    // Run as the unprivileged user "nobody" when the test runs as root, so
    // that folder permissions apply to the game.
    bool unprivileged = false;
};

// The game as a child process, with the test's folders in place of the
// user's: its settings, runtime and home folders all lie below one
// temporary folder, and no display is named unless the test names one.
// Its standard output and error go to files in that folder.
class GameProcess {
public:
    GameProcess(const TempFolder& folder, const std::vector<std::string>& args, const GameSetup& setup = {})
        : mOut(folder / ("out-" + std::to_string(sCount) + ".txt")),
          mErr(folder / ("err-" + std::to_string(sCount) + ".txt"))
    {
        ++sCount;
        std::vector<std::string> env = {
            "HOME=" + (folder / "home"),          "XDG_CONFIG_HOME=" + (folder / "config"),
            "XDG_DATA_HOME=" + (folder / "data"), "XDG_STATE_HOME=" + (folder / "state"),
            "XDG_RUNTIME_DIR=" + folder.path(),   "PATH=/usr/bin:/bin",
        };
        if (setup.display)
            env.push_back(std::string("DISPLAY=") + setup.display);
        if (setup.waylandDisplay)
            env.push_back(std::string("WAYLAND_DISPLAY=") + setup.waylandDisplay);
        for (const std::string& entry : setup.env) {
            const std::string name = entry.substr(0, entry.find('='));
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
            if (entry.find('=') != std::string::npos)
                env.push_back(entry);
        }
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
        const bool dropRoot = setup.unprivileged && geteuid() == 0;
        mPid = fork();
        if (mPid == 0) {
            const int out = open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            const int err = open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(126);
            if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(126);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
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
    std::string output() const { return readBytes(mOut); }
    // The error output without the sanitizers' or SDL's own lines.
    std::string errors() const
    {
        std::string kept;
        std::istringstream in(readBytes(mErr));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("==", 0) != 0 && line.find("XDG_RUNTIME_DIR") == std::string::npos)
                kept += line + "\n";
        return kept;
    }

    static constexpr uid_t kNobody = 65534;

private:
    static inline int sCount = 0;
    std::string mOut;
    std::string mErr;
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
    // One line at the start, one at the end, nothing else.
    EXPECT_EQ(game.errors(), "Running headless; settings in \"" + configFile() + "\".\nEnded with exit code 0.\n");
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

// A named display that cannot be reached: the game says so once, runs
// headless and ends by itself (it used to wait forever for the focus).
TEST_F(GameProgram, DisplayThatCannotOpenFallsBackToHeadless)
{
    const struct {
        GameSetup setup;
        const char* line;
    } cases[] = {
        {{.display = ":kx-no-such-display"},
         "The display \":kx-no-such-display\" could not be opened; running without a window.\n"},
        {{.waylandDisplay = "kx-no-such-wayland"},
         "The display \"kx-no-such-wayland\" could not be opened; running without a window.\n"},
    };
    for (const auto& c : cases) {
        GameProcess game(mFolder, {"--frames", "3"}, c.setup);
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0) << c.line;
        const std::string errors = game.errors();
        EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
        EXPECT_NE(errors.find("Running headless"), std::string::npos) << errors;
    }
}

TEST_F(GameProgram, HeadlessOptionWinsOverADisplay)
{
    GameProcess game(mFolder, {"--headless", "--frames", "3"}, {.display = ":kx-no-such-display"});
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(game.errors().find("could not be opened"), std::string::npos) << game.errors();
}

// Mistakes on the command line end at once with status 2 and one line
// naming them; help lists the options and ends with 0. Neither starts the
// game: no settings file, no lock.
TEST_F(GameProgram, CommandLineMistakesAndHelp)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* error; // the whole error output
    } cases[] = {
        {{"--frames", "abc"},
         2,
         "option '--frames' takes a whole number from 1 to 4294967295, not 'abc' (see --help)\n"},
        {{"--frames", "-5"}, 2, "option '--frames' takes a whole number from 1 to 4294967295, not '-5' (see --help)\n"},
        {{"--frames"}, 2, "option '--frames' needs a number of frames (see --help)\n"},
        {{"--frames=60"}, 2, "unknown argument '--frames=60' (see --help)\n"},
        {{"--nonsense"}, 2, "unknown argument '--nonsense' (see --help)\n"},
        {{"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        GameProcess game(mFolder, c.args);
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.wait(std::chrono::seconds(60)), c.status) << c.args[0];
        EXPECT_EQ(game.errors(), c.error) << c.args[0];
        if (c.status == 0) {
            EXPECT_NE(game.output().find("--frames N"), std::string::npos) << game.output();
            EXPECT_NE(game.output().find("--headless"), std::string::npos) << game.output();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(mFolder / "config"));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "sVyrMain.lock"));
}

TEST_F(GameProgram, SecondConcurrentInstanceExitsWithOneAndSaysWhere)
{
    GameProcess first(mFolder, {"--frames", "100000000"});
    ASSERT_TRUE(first.started());

    ASSERT_TRUE(waitUntilRunning());

    GameProcess second(mFolder, {"--frames", "1"});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(60)), 1);
    EXPECT_EQ(second.errors(),
              "The game is already running (it holds the lock \"" + (mFolder / "sVyrMain.lock") + "\").\n");
    EXPECT_EQ(first.wait(std::chrono::seconds(0)), -1); // still running
}

// Without a runtime folder the lock sits below the state folder, whatever
// TMPDIR says: copies started with different temporary folders still meet.
TEST_F(GameProgram, LockIgnoresTheTemporaryFolder)
{
    const std::string lock = mFolder / "state/kx-framework/sVyrMain.lock";
    GameProcess first(mFolder, {"--frames", "100000000"}, {.env = {"XDG_RUNTIME_DIR", "TMPDIR=" + (mFolder / "a")}});
    ASSERT_TRUE(first.started());
    for (int i = 0; i < 6000 && !std::filesystem::exists(lock); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    GameProcess second(mFolder, {"--frames", "1"}, {.env = {"XDG_RUNTIME_DIR", "TMPDIR=" + (mFolder / "b")}});
    EXPECT_EQ(second.wait(std::chrono::seconds(60)), 1);
    EXPECT_NE(second.errors().find(lock), std::string::npos) << second.errors();
}

// A lock folder that cannot be used is not "already running": its own line
// and status.
TEST_F(GameProgram, UnusableLockFolderHasItsOwnMessageAndStatus)
{
    writeBytes(mFolder / "state", "a file where the folder should be");
    GameProcess game(mFolder, {"--frames", "1"}, {.env = {"XDG_RUNTIME_DIR"}});
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 73);
    EXPECT_EQ(game.errors(), "The lock file \"" + (mFolder / "state/kx-framework/sVyrMain.lock") +
                                 "\" cannot be used: Not a directory.\n");
}

// Settings that cannot be saved: one line, the old file untouched, and the
// game still runs and ends normally.
TEST_F(GameProgram, ReadOnlySettingsFolderKeepsTheOldFileAndSaysSo)
{
    const std::string folder = mFolder / "config/OSTREL/NIGHTFERN LEDGER2";
    const std::string old = "[DISPLAY]\r\nResolution=800x600\r\n";
    writeBytes(configFile(), old);
    std::filesystem::create_directories(mFolder / "run");
    for (const std::string& path : {mFolder.path(), mFolder / "config", mFolder / "config/OSTREL", folder})
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
    std::filesystem::permissions(mFolder / "run", std::filesystem::perms::all);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);

    GameProcess game(mFolder, {"--frames", "3"},
                     {.env = {"XDG_RUNTIME_DIR=" + (mFolder / "run")}, .unprivileged = true});
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0) << game.errors();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(readBytes(configFile()), old);
    const std::string errors = game.errors();
    const std::string line =
        "The settings could not be saved to \"" + configFile() + "\"; the file keeps what it held.\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind(line)) << "said once: " << errors;
    EXPECT_NE(errors.find("Ended with exit code 0."), std::string::npos) << errors;
}

} // namespace

namespace {

// An X server of its own for one test, drawing into memory: its screen is
// kept in an XWD file under the folder. White root so that any drawing shows.
class VirtualDisplay {
public:
    static constexpr const char* kServer = "/usr/bin/Xvfb";

    explicit VirtualDisplay(const TempFolder& folder) : mScreenFile(folder / "Xvfb_screen0")
    {
        // A display number unlikely to be taken by another run at once.
        const int number = 200 + getpid() % 500;
        mName = ":" + std::to_string(number);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        std::vector<std::string> argv = {kServer, mName,       "-screen", "0",      "640x480x24",
                                         "-wr",   "-nolisten", "tcp",     "-fbdir", folder.path()};
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        mPid = fork();
        if (mPid == 0) {
            const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(kServer, argp.data());
            _exit(127);
        }
        for (int i = 0; i < 2000 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mbReady = std::filesystem::exists(socket) && std::filesystem::exists(mScreenFile);
    }
    ~VirtualDisplay()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    bool ready() const { return std::filesystem::exists(mScreenFile); }
    bool started() const { return mbReady; }
    // Polls (at most 30 s) until pixel (x, y) has the colour.
    bool waitForPixel(uint32_t x, uint32_t y, uint32_t rgb) const
    {
        for (int i = 0; i < 3000; ++i) {
            if (pixel(x, y) == rgb)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const char* name() const { return mName.c_str(); }

    // The screen's pixel (x, y) as 0xRRGGBB, from the XWD file: a header of
    // big-endian words, a colour table, then rows of 32-bit pixels.
    uint32_t pixel(uint32_t x, uint32_t y) const
    {
        const std::string bytes = readBytes(mScreenFile);
        auto word = [&](size_t index) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + index * 4;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        constexpr size_t kHeaderWords = 25, kColorBytes = 12;
        if (bytes.size() < kHeaderWords * 4 || word(11) != 32)
            return 0xFFFFFFFF;
        const size_t offset = size_t(word(0)) + size_t(word(19)) * kColorBytes + size_t(y) * word(12) + x * 4;
        if (x >= word(4) || y >= word(5) || offset + 4 > bytes.size())
            return 0xFFFFFFFF;
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value & 0xFFFFFF;
    }

private:
    std::string mScreenFile;
    std::string mName;
    pid_t mPid = -1;
    bool mbReady = false;
};

} // namespace

// With a display the game opens its window on the OpenGL device and
// presents its frames (each cleared to black) until it is told to end.
TEST_F(GameProgram, PresentsOpenGLFramesInItsWindowUnderAVirtualDisplay)
{
    if (!std::filesystem::exists(VirtualDisplay::kServer))
        GTEST_SKIP() << "no Xvfb on this machine";
    VirtualDisplay display(mFolder);
    ASSERT_TRUE(display.started());
    // The window's drawing area starts at (32, 32), the kept position.
    constexpr uint32_t kInsideX = 80, kInsideY = 80;
    ASSERT_TRUE(display.waitForPixel(kInsideX, kInsideY, 0xFFFFFF)) << "the root is white before the game";
    // Mesa's X11 driver is unloaded before the leak check runs at exit, so
    // what it keeps cannot be told from a leak of ours; the headless cases
    // check the game's own memory.
    GameProcess game(mFolder, {}, {.display = display.name(), .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitUntilRunning());
    EXPECT_TRUE(display.waitForPixel(kInsideX, kInsideY, 0)) << "the window shows the cleared frame";
    EXPECT_EQ(display.pixel(8, 8), 0xFFFFFFu) << "outside the window";
    ASSERT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(game.errors().rfind("Running in a window", 0), 0u) << game.errors();
}

// "--gfx opengl" draws through an EGL context without a display; where no
// OpenGL can be had the renderer's own failure ends the game.
TEST_F(GameProgram, GfxOpenGLRunsHeadlessOrEndsWithTheRendererFailure)
{
    GameProcess drawing(mFolder, {"--gfx", "opengl", "--frames", "5"});
    ASSERT_TRUE(drawing.started());
    EXPECT_EQ(drawing.wait(std::chrono::seconds(60)), 0) << drawing.errors();
    EXPECT_EQ(drawing.errors().find("OpenGL device"), std::string::npos) << drawing.errors();

    // No EGL vendor library: no context. A fatal error skips the clean-up,
    // so leaks are not looked for.
    GameProcess failing(
        mFolder, {"--gfx", "opengl", "--frames", "5"},
        {.env = {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/kx.json", "ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_TRUE(failing.started());
    EXPECT_EQ(failing.wait(std::chrono::seconds(60)), 1);
    EXPECT_NE(failing.errors().find("ERR05 : Failed to initialize DirectX9."), std::string::npos) << failing.errors();
}
