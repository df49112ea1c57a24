// Loads arbitrary bytes as a 2D effect ("e2d") without a resource system,
// so every side resource a file names is recorded as missing; a loaded
// effect reads every list word, the record each names and every particle
// layout, and must save and load again to the same bytes. A 2D effect unit
// then sets it up for every entry and for groups 1 and 2, puts scripted
// particles into each pool, steps them and draws once into a list's
// primitive recorder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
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

    static sEffect system;
    static sPrimitive primitives(1u << 20, 48 * 1024);
    static cDraw list;
    for (uint32_t mask : {~0u, 1u, 2u}) {
        uEffect2D unit;
        unit.setResource(&effect, mask, mask);
        for (uint32_t k = 0; k < unit.getEmitterNum(); ++k) {
            uEffect2D::Emitter* emitter = unit.getEmitter(k);
            ScriptedParticle2D script;
            script.life = uint16_t(k + 2);
            script.velocity[0] = 1.5f;
            for (uint32_t i = 0; i < 64 && emitScripted2D(emitter, script); ++i)
                ++script.life;
        }
        for (uint32_t step = 0; step < 4 && unit.isSetUp(); ++step)
            unit.postMove();
        primitives.resetFrame();
        cPrim* prim = primitives.getPrim(list.getWorkerNo());
        prim->pushLayer(1);
        unit.draw(&list);
        sum += prim->getTagList().getTopNum();
        prim->popLayer();
        sum += unit.getGeneratorMoveNum();
    }
    return int(sum & 0);
}
