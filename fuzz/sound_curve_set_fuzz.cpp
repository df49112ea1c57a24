// Loads arbitrary bytes as a distance curve set ("scsr"); a set that loads
// is evaluated across its entries, and its save loads back and saves to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_curve_set.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class Set>
std::vector<uint8_t> save(Set& set)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(set.save(&out));
    const auto* bytes = static_cast<const uint8_t*>(out.getBuffer());
    return {bytes, bytes + out.tell()};
}

template <class Set, class Evaluate>
void run(std::vector<uint8_t>& copy, Evaluate evaluate)
{
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    Set set;
    if (!set.load(&stream))
        return;
    evaluate(set);
    const std::vector<uint8_t> saved = save(set);
    KxMemoryStream again(const_cast<uint8_t*>(saved.data()), static_cast<uint32_t>(saved.size()),
                         KxMemoryStream::FLAG_READ);
    Set reloaded;
    check(reloaded.load(&again));
    check(save(reloaded) == saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    run<rSoundCurveSet>(copy, [](rSoundCurveSet& set) {
        for (uint32_t entry = 0; entry <= set.getEntryNum() && entry < 256; ++entry)
            for (uint32_t kind = 0; kind < 4; ++kind)
                for (float distance : {-1.0f, 0.0f, 3.0f, 500.0f, 1e9f})
                    set.evaluate(kind, entry, distance);
    });
    return 0;
}
