// One machine of the multi-process session test: a network system running
// one local-network session on loopback. Lines on standard input drive it
// ("host", "join", "faults SEED", "send N", "leave", "quit"); what it sees
// goes to standard output as lines ("online", "hosted M", "joined M",
// "members N", "host M", "got M N", "sent", "ended", "unreliable N",
// "fault ..."). A fault in what arrives ends the process with status 3.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/network/platform/net_core.h"
#include "engine/network/session/net_callback.h"
#include "engine/network/session/net_member.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_driver.h"
#include "engine/network/session/net_session_listener.h"
#include "engine/network/session/net_system.h"
#include "platform/net/fault_shim.h"
#include "platform/net/net.h"

namespace {

using nNetwork::Session;
using nNetwork::SessionDriver;

constexpr int32_t kReliableChannel = 9;
constexpr int32_t kUnreliableChannel = 10;
constexpr uint32_t kAllOthers = 192;
constexpr int32_t kMembers = 16;
// Messages of each kind handed to the session per frame.
constexpr int32_t kPerFrame = 24;
constexpr auto kFrame = std::chrono::milliseconds(4);

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void fault(const std::string& what)
{
    say("fault " + what);
    std::exit(3);
}

bool loopbackOnly(uint32_t ip)
{
    if (platform::net::isLoopback(ip))
        return true;
    fault("destination outside loopback");
}

// A message: kind, sender's member index and number, then a filler whose
// length and bytes follow from them, so a cut or mixed message shows.
std::string message(char kind, int32_t from, int32_t n)
{
    char head[32];
    std::snprintf(head, sizeof(head), "%c%d:%d:", kind, from, n);
    std::string s = head;
    const size_t filler = size_t((n * 37 + from * 11) % 120);
    for (size_t i = 0; i < filler; ++i)
        s += char('a' + (i + size_t(n)) % 26);
    return s;
}

bool parse(const std::string& s, char kind, int32_t& from, int32_t& n)
{
    char k = 0;
    return std::sscanf(s.c_str(), "%c%d:%d:", &k, &from, &n) == 3 && k == kind && s == message(kind, from, n);
}

// Reliable messages: from each member exactly once and in order.
struct ReliableInbox final : nNetwork::CallbackReceiver {
    void receive(int32_t member, const void* data, int32_t size) override
    {
        int32_t from = -1, n = -1;
        const std::string s(static_cast<const char*>(data), size_t(size));
        if (member < 0 || member >= kMembers || !parse(s, 'r', from, n) || from != member)
            fault("reliable message from " + std::to_string(member) + " misapplied");
        if (n != next[member])
            fault("reliable " + std::to_string(n) + " from " + std::to_string(member) + " where " +
                  std::to_string(next[member]) + " was due");
        ++next[member];
        if (next[member] == expected)
            say("got " + std::to_string(member) + " " + std::to_string(expected));
    }
    int32_t next[kMembers] = {};
    int32_t expected = -1;
};

// Unreliable messages: intact and from their sender (a duplicated
// datagram may bring one twice).
struct UnreliableInbox final : nNetwork::CallbackReceiver {
    void receive(int32_t member, const void* data, int32_t size) override
    {
        int32_t from = -1, n = -1;
        const std::string s(static_cast<const char*>(data), size_t(size));
        if (member < 0 || member >= kMembers || !parse(s, 'u', from, n) || from != member || n < 0)
            fault("unreliable message from " + std::to_string(member) + " misapplied");
        ++count;
    }
    int32_t count = 0;
};

struct Reporter final : nNetwork::SessionListener {
    explicit Reporter(Session& s) : session(s) {}
    void members() { say("members " + std::to_string(session.getDatabase()->getInfo().mMemberCount)); }
    void onEnded() override { say("ended"); }
    void onError(const KxNetError* error) override
    {
        char code[16];
        std::snprintf(code, sizeof(code), "%08X", error ? uint32_t(error->mNo) : 0u);
        say(std::string("error ") + code);
    }
    void onMemberAdded(int32_t, const nNetwork::Member&) override { members(); }
    void onMemberRemoved(int32_t, const nNetwork::Member&) override { removed = true; }
    void onHostChanged(int32_t m, const nNetwork::Member&) override { say("host " + std::to_string(m)); }
    void onHostResult(bool ok, const KxNetError*) override
    {
        say(ok ? "hosted " + std::to_string(session.getDatabase()->getSelfIndex()) : "host failed");
    }
    void onJoinResult(bool ok, const KxNetError* error) override
    {
        char code[16];
        std::snprintf(code, sizeof(code), "%08X", error ? uint32_t(error->mNo) : 0u);
        say(ok ? "joined " + std::to_string(session.getDatabase()->getSelfIndex())
               : std::string("join failed ") + code);
    }
    void onSearchResult(bool ok, const KxNetError*) override
    {
        searched = true;
        found = ok ? session.getDatabase()->getSearchResults().mCount : 0;
    }
    Session& session;
    // Removal is told once the database has dropped the member.
    bool removed = false;
    bool searched = false;
    int32_t found = 0;
};

// One line from standard input when there is one.
bool readCommand(std::string& line)
{
    static std::string pending;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char c;
        if (read(STDIN_FILENO, &c, 1) != 1)
            std::exit(0); // the test has gone
        if (c == '\n') {
            line = pending;
            pending.clear();
            return true;
        }
        pending += c;
    }
    return false;
}

// Seed 0 turns the socket shim off.
void setFaults(uint32_t seed)
{
    platform::net::FaultPlan plan;
    plan.seed = seed;
    plan.dropPercent = 10;
    plan.duplicatePercent = 5;
    plan.reorderPercent = 5;
    platform::net::setFaultPlan(seed != 0 ? &plan : nullptr);
}

} // namespace

// peer PUBLIC_PORT LINK_TIMEOUT_MS
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PUBLIC_PORT LINK_TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    platform::net::setDestinationGuard(loopbackOnly);
    platform::net::Settings settings = platform::net::settings();
    settings.adapterOverride = platform::net::ipv4(127, 0, 0, 1);
    settings.broadcastTarget = platform::net::ipv4(127, 255, 255, 255);
    settings.ports[0] = uint16_t(std::atoi(argv[1]));
    settings.ports[1] = 0;
    settings.ports[2] = 0;
    platform::net::setSettings(settings);

    sNetwork network;
    network.mUnresponsiveLimit = uint32_t(std::atoi(argv[2]));
    network.bootContext(0, 2, kNetServiceLan, 0);
    for (int32_t f = 0; f < 2500 && !network.isContextOnline(0, kNetServiceLan); ++f) {
        network.move();
        std::this_thread::sleep_for(kFrame);
    }
    if (!network.isContextOnline(0, kNetServiceLan))
        fault("local-network context not online");
    if (!network.createSessions(1, Session::DTI()))
        fault("no session");
    Session& session = *network.getSession(0);
    SessionDriver& driver = session.getDriver();
    // Every machine may take the host role when the host goes.
    driver.mCanHost = true;
    Reporter reporter(session);
    session.addListener(&reporter);
    ReliableInbox reliable;
    UnreliableInbox unreliable;
    for (auto [channel, receiver] : {std::pair<int32_t, nNetwork::CallbackReceiver*>{kReliableChannel, &reliable},
                                     {kUnreliableChannel, &unreliable}}) {
        nNetwork::Callback::Entry& e = session.getCallback().getEntry(channel);
        e.mpParent = receiver;
        e.mBuffering = true;
    }
    say("online");

    bool joining = false;
    int32_t toSend = 0, sent = 0;
    for (;;) {
        std::string line;
        if (readCommand(line)) {
            if (line == "host" || line == "join") {
                if (!session.setUser(0, kNetServiceLan))
                    fault("no session start");
                joining = line == "join";
                if (!(joining ? driver.search() : driver.host()))
                    fault(line + " refused");
            } else if (line.rfind("faults ", 0) == 0) {
                setFaults(uint32_t(std::strtoul(line.c_str() + 7, nullptr, 10)));
            } else if (line.rfind("send ", 0) == 0) {
                toSend = std::atoi(line.c_str() + 5);
                reliable.expected = toSend;
                sent = 0;
            } else if (line == "leave") {
                if (!driver.leave())
                    fault("leave refused");
            } else if (line == "quit") {
                break;
            }
        }
        if (joining && reporter.searched) {
            reporter.searched = false;
            if (reporter.found > 0) {
                session.selectSearchResult(0);
                joining = false;
                if (!driver.join())
                    fault("join refused");
            } else if (!driver.search()) {
                fault("search refused");
            }
        }
        // A refused message fails its route: sending waits while a quarter
        // of the shared pool is held, less than one route's queue may hold.
        nNetwork::BlockPool& pool = network.getBlockPool();
        for (int32_t i = 0; i < kPerFrame && sent < toSend && pool.getFreeCount() * 4 > pool.getBlockCount() * 3;
             ++i, ++sent) {
            const int32_t self = session.getDatabase()->getSelfIndex();
            const std::string r = message('r', self, sent), u = message('u', self, sent);
            if (!session.send(r.data(), uint32_t(r.size()), kAllOthers, Session::SEND_RELIABLE, kReliableChannel))
                fault("reliable send refused");
            session.send(u.data(), uint32_t(u.size()), kAllOthers, 0, kUnreliableChannel);
            if (sent + 1 == toSend)
                say("sent");
        }
        network.move();
        if (reporter.removed) {
            reporter.removed = false;
            reporter.members();
        }
        std::this_thread::sleep_for(kFrame);
    }
    say("unreliable " + std::to_string(unreliable.count));
    // The session's last events reach the listener and inboxes while they live.
    network.reset();
    return 0;
}
