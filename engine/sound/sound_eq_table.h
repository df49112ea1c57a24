#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/sound/sound_effect_parameters.h"
#include "engine/sound/sound_preset_table.h"

// Numbered equaliser presets ("equr"), each tagged with the sound category
// whose equaliser it sets. The EQ fades look them up by id.
class rSoundEQ : public cResource {
    KX_DTI_DECLARE(rSoundEQ)

public:
    static constexpr uint32_t kMagic = 0x52555145; // "EQUR"
    static constexpr uint32_t kRecordSize = 68;

    // One preset.
    class cEQData : public KxObject {
        KX_DTI_DECLARE(cEQData)

    public:
        void registerProperties(KxPropertyList* list) override;
        void set(const SoundEqValues& values, uint32_t id, uint32_t category);

        uint32_t mId = cSoundPresetTable::kNoId;
        uint32_t mCategory = 0;
        SoundEqValues mValues;
    };

    rSoundEQ();

    const char* getExtension() override { return "equr"; }
    // Succeeds once the records are read, with or without the id index.
    bool load(KxStream* stream) override;

    cEQData* getPresetAt(uint32_t index) const { return static_cast<cEQData*>(mTable.getAt(index)); }
    cEQData* findPreset(uint32_t id) const { return static_cast<cEQData*>(mTable.find(id)); }
    cSoundPresetTable& getTable() { return mTable; }

private:
    cSoundPresetTable mTable;
};
