#pragma once
#include "engine/math/vector.h"
#include "game/game_systems/vyr_model.h"

// The enemy system: the game's enemies as placed models. So far a least form.
class sEnemy : public sVyrModel {
    KX_DTI_DECLARE(sEnemy)

public:
    sEnemy();
    ~sEnemy() override;

    static constexpr uint32_t kGeneratedSlotCount = 200;

    // One enemy made by a generator: its key and two vectors.
    struct GeneratedSlot {
        int32_t mKey = 0;
        KxVector3 mA;
        KxVector3 mB;
    };

    // Resets slot n; nothing for n outside the table.
    void clearGeneratedSlot(uint32_t n);
    const GeneratedSlot& getGeneratedSlot(uint32_t n) const { return mGenerated[n % kGeneratedSlotCount]; }
    GeneratedSlot& generatedSlot(uint32_t n) { return mGenerated[n % kGeneratedSlotCount]; }

    static sEnemy* mpInstance;

private:
    GeneratedSlot mGenerated[kGeneratedSlotCount];
};
