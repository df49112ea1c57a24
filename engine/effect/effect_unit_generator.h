#pragma once
#include <cstdint>

#include "engine/effect/particle_generator.h"

// cEffectUnitGenerator: the generator of an effect in unit mode. Instead of
// particles it spawns child effect units, one per scheduled birth; each
// child keeps a follow record (a particle head and its motion block) in its
// own buffer, which this generator starts and moves like a particle. The
// children read its end and hold-release bits.
class cEffectUnitGenerator : public cParticleGenerator {
    KX_DTI_DECLARE(cEffectUnitGenerator)

public:
    // The unit generator's own common and move records, unit-mode emission.
    bool setup(uEffect* owner, uint32_t elementNo, uint32_t number) override;
    // Placement, schedule and one child per birth.
    bool step() override;
    void draw(cDraw*, uint32_t, void*) override {}

    uint32_t getUnitRecordSize() const override;
    void startUnitRecord(void* record, uint32_t serial, float offsetFrames, uEffect* child) override;
    void stepUnitRecord(void* record) override;
    UnitRecordState getUnitRecordState(const void* record) const override;
    void shiftUnitRecord(void* record, const KxVector3& offset) override;

    // Children spawned since the start.
    uint32_t mSpawned = 0;

    static cParticleManager* make();

private:
    Particle& headOf(void* record) const { return *static_cast<Particle*>(record); }
    ParticleMotion& motionIn(void* record) const
    {
        return *reinterpret_cast<ParticleMotion*>(static_cast<uint8_t*>(record) + headerSize);
    }
};
