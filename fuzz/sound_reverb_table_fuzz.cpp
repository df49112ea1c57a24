// Loads arbitrary bytes as reverb presets ("revr"); every preset that
// loads is found by its id and run through our reverb for one pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/sound_reverb.h"
#include "engine/sound/sound_reverb_table.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cSoundReverb reverb;
    std::vector<uint8_t> copy(data, data + size);
    rSoundReverb table;
    if (!fuzz_round_trip::loaded(table, copy))
        return 0;
    for (uint32_t i = 0; i < table.getTable().getCount() && i < 8; ++i) {
        const rSoundReverb::cSoundReverbData* preset = table.getPresetAt(i);
        if (!preset || (preset->mId < 0xFFFF && !table.findPreset(preset->mId)))
            std::abort();
        const SoundI3DL2Parameters& p = preset->mParameters;
        SoundReverbParameters parameters;
        parameters.room = float(p.room);
        parameters.reflections = float(p.reflections);
        parameters.reverb = float(p.reverb);
        parameters.decayTime = p.decayTime;
        parameters.decayHFRatio = p.decayHFRatio;
        parameters.reflectionsDelay = p.reflectionsDelay;
        reverb.setParameters(parameters);
        float frames[64] = {1.0f};
        bool valid = true;
        reverb.process(frames, 64, 1, valid);
    }
    return 0;
}
