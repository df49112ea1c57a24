// Opens fuzz bytes as one lobby peer message and checks the decoded ticket
// stays within its block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/network/platform/net_lobby_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto out = std::make_unique<KxNetLobbyMessageBody>();
    if (decodeLobbyMessage(bytes.data(), uint32_t(bytes.size()), *out) && out->mTicketSize > kNetLobbyTicketMax)
        std::abort();
    return 0;
}
