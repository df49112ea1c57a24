// Plays every effect list the "efl" loader accepts: an effect unit creates
// a test manager for every kind, whose steps read each record of its
// element (common, body, second and move, and the body's curves through the
// manager's services), for 30 updates.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_manager.h"

namespace {

class ReadingManager : public cParticleManager {
public:
    bool setup(uEffect* owner, uint32_t elementNo, uint32_t number) override
    {
        if (!cParticleManager::setup(owner, elementNo, number))
            return false;
        const rEffectList* list = getList();
        mBodyOffset = list->getIndexWord(elementNo, 1) >> 8;
        mSecondOffset = list->getIndexWord(elementNo, 2) >> 8;
        mMoveOffset = list->getIndexWord(elementNo, 3) >> 8;
        return true;
    }
    void preStep() override
    {
        updateViewState();
        updateDrawRange();
    }
    void addOffset(const KxVector3&) override {}
    bool step() override
    {
        preStep();
        uint32_t sum = 0;
        for (uint32_t at = 0; at < 512; at += 4)
            sum += commonU32(at) + bodyU32(at) + readRecord(mSecondOffset, at, 4) + readRecord(mMoveOffset, at, 4);
        // Every body word read as a curve link.
        const rEffectList* list = getList();
        const std::span<const uint8_t> data(list->getData(), list->getDataSize());
        for (uint32_t at = 0; at < 64 && mBodyOffset; at += 2) {
            ParamCurve curve;
            const uint64_t link = uint64_t(mBodyOffset) + bodyU16(at);
            if (link <= 0xFFFFFFFFu && readParamCurve(data, uint32_t(link), kScalarKeySize, curve))
                sum += uint32_t(evalScalarBlended(curve, 0.5f) != 0.0f);
        }
        mSum += sum;
        ++mAge;
        return true;
    }
    void idleStep() override {}
    void postStep() override {}
    void draw(cDraw*, uint32_t, void*) override {}

    static cParticleManager* make() { return new ReadingManager; }
    uint32_t mSum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 16)
        return 0;
    static sEffect* system = new sEffect;
    for (auto& row : cParticleManager::sFactory)
        row[0] = row[1] = &ReadingManager::make;
    cParticleManager::sUnitGeneratorFactory = &ReadingManager::make;
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rEffectList* list = new rEffectList;
    if (list->load(&stream)) {
        uEffect effect;
        effect.setState(cUnit::STATE_ACTIVE);
        effect.startAt(list, ~0u, ~0u, KxQuaternion::IDENTITY, {}, 4);
        for (int i = 0; i < 30 && effect.isActive(); ++i) {
            effect.preStep();
            effect.postStep();
            effect.step();
        }
    }
    list->release();
    (void)system;
    return 0;
}
