// Local-network sessions between separate processes of the session peer
// program on loopback: host, search and join, messages through the socket
// shim's loss, duplication and reordering, a member leaving, the host
// killed and its role moving on, a killed member timed out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/network/platform/net_address.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One peer process: commands to its standard input, its report lines read
// from its standard output.
class Peer {
public:
    Peer(const std::string& name, uint16_t port, uint32_t linkTimeOutMs) : mName(name)
    {
        // A peer that has ended must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string portText = std::to_string(port), timeText = std::to_string(linkTimeOutMs);
        char* argv[] = {const_cast<char*>(KX_NET_SESSION_PEER), const_cast<char*>(portText.c_str()),
                        const_cast<char*>(timeText.c_str()), nullptr};
        if (posix_spawn(&mPid, KX_NET_SESSION_PEER, &actions, nullptr, argv, environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        mIn = toChild[1];
        mOut = fromChild[0];
        fcntl(mOut, F_SETFL, O_NONBLOCK);
    }
    ~Peer()
    {
        if (mPid > 0) {
            command("quit");
            if (!waitExit(std::chrono::seconds(3)))
                kill();
        }
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "%s heard: %s\n", mName.c_str(), heard().c_str());
        if (mIn >= 0)
            close(mIn);
        if (mOut >= 0)
            close(mOut);
    }
    bool started() const { return mPid > 0; }

    void command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (mIn >= 0 && write(mIn, text.data(), text.size()) != ssize_t(text.size()))
            ADD_FAILURE() << mName << ": command lost: " << line;
    }
    // Waits until every wanted line has come (in any order) after the
    // lines already taken, then takes up to the last of them. A fault line
    // fails at once.
    bool waitFor(const std::vector<std::string>& wanted, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const Clock::time_point end = Clock::now() + limit;
        for (;;) {
            size_t last = 0, found = 0;
            for (const std::string& w : wanted)
                for (size_t i = mSeen; i < mLines.size(); ++i)
                    if (mLines[i] == w) {
                        last = std::max(last, i);
                        ++found;
                        break;
                    }
            for (size_t i = mSeen; i < mLines.size(); ++i)
                if (mLines[i].rfind("fault", 0) == 0) {
                    ADD_FAILURE() << mName << ": " << mLines[i];
                    return false;
                }
            if (found == wanted.size()) {
                mSeen = last + 1;
                return true;
            }
            if (Clock::now() >= end || !pump()) {
                ADD_FAILURE() << mName << ": no \"" << wanted.front() << "\" in time; heard: " << heard();
                return false;
            }
        }
    }
    bool waitFor(const std::string& wanted) { return waitFor(std::vector<std::string>{wanted}); }
    // The rest of a line that starts with prefix, once it comes.
    bool waitForPrefix(const std::string& prefix, std::string& rest)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            for (; mSeen < mLines.size(); ++mSeen)
                if (mLines[mSeen].rfind(prefix, 0) == 0) {
                    rest = mLines[mSeen++].substr(prefix.size());
                    return true;
                }
            if (Clock::now() >= end || !pump()) {
                ADD_FAILURE() << mName << ": no \"" << prefix << "...\" in time; heard: " << heard();
                return false;
            }
        }
    }
    void kill()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }
    // Waits for the process to end; its status must be 0.
    bool waitExit(std::chrono::seconds limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                pump();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mName << " ended with " << status;
                return true;
            }
            pump();
        }
        return false;
    }
    std::string heard() const
    {
        std::string all;
        for (const std::string& l : mLines)
            all += l + "; ";
        return all;
    }

private:
    // Reads what is there (waiting a little); false once the output closed.
    bool pump()
    {
        pollfd p{mOut, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = read(mOut, buffer, sizeof(buffer));
        if (n == 0)
            return false;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                mLines.push_back(mPartial);
                mPartial.clear();
            } else {
                mPartial += buffer[i];
            }
        }
        return true;
    }

    std::string mName;
    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::string mPartial;
    std::vector<std::string> mLines;
    size_t mSeen = 0;
};

constexpr uint32_t kFaultSeed = 7;
constexpr uint32_t kLinkTimeOutMs = 3000;
// Each way, reliable and unreliable: enough for many datagrams to be
// lost, duplicated and reordered while the test stays within half a minute.
constexpr int32_t kMessages = 300;

std::unique_ptr<Peer> start(const std::string& name, uint16_t port)
{
    auto peer = std::make_unique<Peer>(name, port, kLinkTimeOutMs);
    EXPECT_TRUE(peer->started()) << name;
    EXPECT_TRUE(peer->waitFor("online")) << name;
    return peer;
}

// The member index a joiner reports.
int32_t join(Peer& peer)
{
    peer.command("join");
    std::string index;
    return peer.waitForPrefix("joined ", index) ? std::atoi(index.c_str()) : -1;
}

TEST(SessionProcesses, HostJoinExchangeLeaveAndLoseTheHostOverLoopback)
{
    const uint16_t port = probeFreePort();
    ASSERT_NE(port, 0);
    auto a = start("a", port);
    a->command("host");
    std::string hosted;
    ASSERT_TRUE(a->waitForPrefix("hosted ", hosted));
    const int32_t ma = std::atoi(hosted.c_str());
    auto b = start("b", port);
    auto c = start("c", port);
    const int32_t mb = join(*b), mc = join(*c);
    ASSERT_GE(mb, 0);
    ASSERT_GE(mc, 0);
    ASSERT_TRUE(mb != mc && mb != ma && mc != ma);
    for (Peer* p : {a.get(), b.get(), c.get()})
        ASSERT_TRUE(p->waitFor("members 3"));

    // Every member sends to the two others through a lossy network;
    // reliable messages arrive once and in order (each peer ends itself on
    // a fault).
    uint32_t seed = kFaultSeed;
    for (Peer* p : {a.get(), b.get(), c.get()}) {
        p->command("faults " + std::to_string(seed++));
        p->command("send " + std::to_string(kMessages));
    }
    const std::string all = " " + std::to_string(kMessages);
    for (auto [p, x, y] : {std::tuple{a.get(), mb, mc}, {b.get(), ma, mc}, {c.get(), ma, mb}})
        ASSERT_TRUE(p->waitFor({"got " + std::to_string(x) + all, "got " + std::to_string(y) + all},
                               std::chrono::seconds(120)));

    for (Peer* p : {a.get(), b.get(), c.get()})
        p->command("faults 0");

    // A member leaves; the others drop it.
    c->command("leave");
    ASSERT_TRUE(c->waitFor("ended"));
    c.reset();
    ASSERT_TRUE(a->waitFor("members 2"));
    ASSERT_TRUE(b->waitFor("members 2"));

    // Another joins, then the host is killed: the two left agree on a new
    // host.
    auto d = start("d", port);
    const int32_t md = join(*d);
    ASSERT_GE(md, 0);
    ASSERT_TRUE(b->waitFor("members 3"));
    a->kill();
    std::string hostB, hostD;
    ASSERT_TRUE(b->waitForPrefix("host ", hostB));
    ASSERT_TRUE(d->waitForPrefix("host ", hostD));
    EXPECT_EQ(hostB, hostD);
    EXPECT_NE(std::atoi(hostB.c_str()), ma);
    ASSERT_TRUE(b->waitFor("members 2"));
    ASSERT_TRUE(d->waitFor("members 2"));

    // A killed member's route times out and the last one drops it.
    d->kill();
    ASSERT_TRUE(b->waitFor("members 1"));
}

} // namespace
