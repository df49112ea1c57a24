// Leaderboard downloads of entries the platform made up: the input gives
// the entries (user, score, detail words of any count, a name of any
// length), a range is downloaded and the entries are read back into the
// score list, then sorted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_ranking.h"
#include "engine/network/platform/net_user.h"
#include "platform/online/online_fake.h"

namespace {

// Reads the input front to back; zeros once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= uint32_t(byte()) << (8 * i);
        return int32_t(w);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    using platform::online::FakeClient;
    static FakeClient* client = [] {
        auto* c = new FakeClient("english");
        platform::online::setClient(0, c);
        return c;
    }();
    FakeClient::clearLeaderboards();
    Reader in{data, size};
    std::vector<FakeClient::BoardEntry> entries(in.byte() % 130);
    for (FakeClient::BoardEntry& e : entries) {
        e.user = FakeClient::userIdFor(in.byte());
        e.score = in.word();
        e.details.resize(in.byte() % 40);
        for (int32_t& w : e.details)
            w = in.word();
        std::string name(in.byte() % 80, 'x');
        for (char& c : name)
            c = char(in.byte() | 1);
        FakeClient::setPersonaNameOf(e.user, name.c_str());
    }
    FakeClient::setLeaderboardEntries("Board0", entries);
    KxNetCore core;
    core.getPlatform()->setLeaderboardNaming(0, "Board%d", nullptr);
    std::unique_ptr<KxNetUser> user(core.createUser(0, kNetServicePlatform, 0));
    std::unique_ptr<KxNetRanking> ranking(core.createRanking(user.get()));
    ranking->downloadRange(nullptr, 0, in.byte(), in.word());
    for (int i = 0; i < 10 && ranking->getQueue().hasTasks(); ++i) {
        client->runCallbacks();
        ranking->update();
    }
    ranking->sortScores(1 + in.byte() % 2);
    return 0;
}
