#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/sound/sound_effect_parameters.h"
#include "engine/sound/sound_preset_table.h"

// Numbered reverb presets ("revr"): the I3DL2 values and an output level
// per preset. The game picks presets by position or id; the reverb fades
// look them up by id.
class rSoundReverb : public cResource {
    KX_DTI_DECLARE(rSoundReverb)

public:
    static constexpr uint32_t kMagic = 0x52564552; // "REVR"
    static constexpr uint32_t kRecordSize = 64;

    // One preset.
    class cSoundReverbData : public KxObject {
        KX_DTI_DECLARE(cSoundReverbData)

    public:
        void registerProperties(KxPropertyList* list) override;
        void set(const SoundI3DL2Parameters& parameters, uint32_t id, float outputLevel);

        uint32_t mId = cSoundPresetTable::kNoId;
        SoundI3DL2Parameters mParameters;
        float mOutputLevel = 0.0f; // decibels
    };

    rSoundReverb();

    const char* getExtension() override { return "revr"; }
    void registerProperties(KxPropertyList* list) override;
    // Fails as the table does, and when the id index cannot be built.
    bool load(KxStream* stream) override;

    cSoundReverbData* getPresetAt(uint32_t index) const { return static_cast<cSoundReverbData*>(mTable.getAt(index)); }
    cSoundReverbData* findPreset(uint32_t id) const { return static_cast<cSoundReverbData*>(mTable.find(id)); }
    cSoundPresetTable& getTable() { return mTable; }

private:
    cSoundPresetTable mTable;
};
