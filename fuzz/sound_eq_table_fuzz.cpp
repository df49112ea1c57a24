// Loads arbitrary bytes as EQ presets ("equr"); every preset that loads is
// found by its id and set on an equaliser that filters one buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/sound_eq_table.h"
#include "engine/sound/sound_multi_band_eq.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    rSoundEQ table;
    if (!fuzz_round_trip::loaded(table, copy))
        return 0;
    for (uint32_t i = 0; i < table.getTable().getCount() && i < 8; ++i) {
        const rSoundEQ::cEQData* preset = table.getPresetAt(i);
        if (!preset || (preset->mId < 0xFFFF && !table.findPreset(preset->mId)))
            std::abort();
        const SoundEqValues& v = preset->mValues;
        cSoundMultiBandEQ eq;
        eq.setEnable(v.enable != 0);
        eq.setLowBand((v.enable & 1) != 0, v.lowType, v.band[0], v.band[1], v.band[2]);
        eq.setMidLowBand((v.enable & 2) != 0, v.band[3], v.band[4], v.band[5]);
        eq.setMidHighBand((v.enable & 4) != 0, v.band[6], v.band[7], v.band[8]);
        eq.setHighBand((v.enable & 8) != 0, v.highType, v.band[9], v.band[10], v.band[11]);
        float frames[64] = {1.0f};
        eq.process(frames, 32, true);
    }
    return 0;
}
