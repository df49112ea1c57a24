// Reads a lobby whose keys and values come from fuzz bytes (zero-separated
// key, value pairs) and checks that the record stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/network/platform/net_lobby_info.h"
#include "platform/online/fake_lobbies.h"
#include "platform/online/online_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::online::FakeLobbies lobbies;
    platform::online::FakeClient client("english", 0);
    client.useLobbies(&lobbies);
    const uint64_t lobby = lobbies.create(client.getId(), platform::online::LobbyType::Public, 4);

    std::string parts[2];
    int which = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (which == 1)
                lobbies.setData(client.getId(), lobby, parts[0].c_str(), parts[1].c_str());
            which ^= 1;
            parts[which].clear();
            continue;
        }
        parts[which].push_back(char(data[i]));
    }

    LobbyInfo info;
    if (readLobbyInfo(*client.matchmaking(), lobby, info)) {
        if (info.mKeys.Num < 0 || info.mKeys.Num > SearchKeyList::kMaxKeys)
            std::abort();
        if (info.mBinary.mSize < 0 || info.mBinary.mSize > int32_t(BinaryBlock::kCapacity))
            std::abort();
    }
    return 0;
}
