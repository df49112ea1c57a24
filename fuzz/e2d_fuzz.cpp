// Loads arbitrary bytes as a 2D effect ("e2d") without a resource system,
// so every side resource a file names is recorded as missing; a loaded
// effect reads every list word, the record each names and every particle
// layout, and must save and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_2d_resource.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rEffect2D effect;
    if (!fuzz_round_trip::loaded(effect, bytes)) {
        fuzz_round_trip::require(effect.getData() == nullptr && effect.getListNum() == 0);
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t e = 0; e < effect.getListNum(); ++e) {
        for (uint32_t w = 0; w < 4; ++w) {
            if (const uint8_t* record = effect.resolve(effect.getListWord(e, w)))
                sum += record[0];
        }
        const rEffect2D::ParticleLayout layout = effect.getParticleLayout(e);
        fuzz_round_trip::require(layout.blockB < layout.size || layout.size == 0);
        sum += layout.size + effect.getElementResources(e)->mLoadFlags;
    }
    fuzz_round_trip::require(effect.getElementResources(effect.getListNum()) == nullptr);
    fuzz_round_trip::requireStableSave<rEffect2D>(effect);
    return int(sum & 0);
}
