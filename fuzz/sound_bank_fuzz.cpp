// Loads arbitrary bytes as a sound bank ("sbkr") without a resource system,
// so no source is got; picks every request with every kind of selector and
// key, and checks that the save loads back and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/base/random.h"
#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_bank.h"
#include "fuzz/resource_round_trip.h"

namespace {

struct Count {
    const rSoundBank* bank;
    uint32_t calls;
};

bool countPick(const rSoundBank::Entry* entry, void* context, uint32_t ordinal)
{
    auto* count = static_cast<Count*>(context);
    fuzz_round_trip::require(count->bank->getEntryIndex(entry) >= 0 && ordinal == count->calls);
    ++count->calls;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rSoundBank bank;
    if (!bank.load(&stream) || !bank.afterLoad())
        return 0;
    KxRandom random;
    for (uint32_t i = 0; i < bank.getRequestNum() && i < 64; ++i) {
        for (uint32_t selector : {0u, 7u, 255u}) {
            for (uint32_t key : {0u, 64u, 127u}) {
                Count count{&bank, 0};
                const uint32_t number = bank.findRequest(i) ? i : 0;
                fuzz_round_trip::require(bank.pickEntries(&countPick, &count, number, selector, key, random) ==
                                         count.calls);
            }
        }
    }
    fuzz_round_trip::requireStableSave<rSoundBank>(bank);
    return 0;
}
