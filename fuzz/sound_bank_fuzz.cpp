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

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> save(rSoundBank& bank)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(bank.save(&out));
    const auto* bytes = static_cast<const uint8_t*>(out.getBuffer());
    return {bytes, bytes + out.tell()};
}

struct Count {
    const rSoundBank* bank;
    uint32_t calls;
};

bool countPick(const rSoundBank::Entry* entry, void* context, uint32_t ordinal)
{
    auto* count = static_cast<Count*>(context);
    check(count->bank->getEntryIndex(entry) >= 0 && ordinal == count->calls);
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
                check(bank.pickEntries(&countPick, &count, number, selector, key, random) == count.calls);
            }
        }
    }
    const std::vector<uint8_t> saved = save(bank);
    KxMemoryStream again(const_cast<uint8_t*>(saved.data()), static_cast<uint32_t>(saved.size()),
                         KxMemoryStream::FLAG_READ);
    rSoundBank reloaded;
    check(reloaded.load(&again));
    check(save(reloaded) == saved);
    return 0;
}
