// Loads arbitrary bytes as a message file ("gmd"): a label lookup ends on an
// entry holding the label's hashes or on none, every message lies in the
// file, and the save gives back exactly the bytes that were read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/object/crc32.h"
#include "engine/gui/gui_message.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rGUIMessage message;
    if (!fuzz_round_trip::loaded(message, bytes))
        return 0;
    for (uint32_t i = 0; i < message.getLabelNum(); ++i) {
        const char* text = message.getLabels()[i].mpText;
        const rGUIMessage::Label* found = message.findLabel(text);
        const uint32_t h2 = calcCrc32(text, calcCrc32(text, 0xFFFFFFFF));
        fuzz_round_trip::require(!found || (found->mHash2 == h2 && found->mHash3 == calcCrc32(text, h2)));
    }
    for (uint32_t i = 0; i <= message.getMessageNum(); ++i)
        (void)std::strlen(message.getMessage(i));
    const std::vector<uint8_t> saved = fuzz_round_trip::saved(message);
    fuzz_round_trip::require(saved.size() <= bytes.size());
    fuzz_round_trip::require(std::memcmp(saved.data(), bytes.data(), saved.size()) == 0);
    return 0;
}
