// Loads arbitrary bytes as a directional set ("sdsr"); a set that loads is
// evaluated across ids and angles, and its save loads back and saves to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_directional_set.h"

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
    run<rSoundDirectionalSet>(copy, [](rSoundDirectionalSet& set) {
        for (uint32_t id = 0; id < 300; ++id)
            for (float angle : {-0.5f, 0.0f, 0.3f, 0.999f, 1.0f})
                set.evaluate(id, angle);
    });
    return 0;
}
