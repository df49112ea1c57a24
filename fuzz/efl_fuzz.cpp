// Loads arbitrary bytes as an effect list ("efl") without a resource
// system, so every side resource a file names is looked for and recorded as
// missing; a loaded list reads every index word, joint offset and side
// record and must save and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_list.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rEffectList list;
    if (!fuzz_round_trip::loaded(list, bytes)) {
        fuzz_round_trip::require(list.getSideNum() == 0 && list.getData() == nullptr);
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < list.getListNum(); ++i)
        for (uint32_t w = 0; w < 4; ++w)
            sum += list.getIndexWord(i, w);
    for (uint32_t j = 0; j <= list.getJointNum(); ++j)
        sum += list.getJointOffset(j);
    for (uint32_t i = 0; i < list.getSideNum(); ++i) {
        const rEffectList::SideResources* side = list.getSide(i);
        fuzz_round_trip::require(side && side->mpStrip == nullptr);
        sum += side->mMissing + side->mAttr + uint32_t(side->isComplete());
    }
    fuzz_round_trip::require(list.getSide(list.getSideNum()) == nullptr);
    fuzz_round_trip::requireStableSave<rEffectList>(list);
    return int(sum & 0);
}
