// Loads arbitrary bytes as a model system's saved instance blocks, then
// saves them again: every block with a class comes back byte for byte, in
// order, and no more records exist than the capacity and the bytes allow.
// The record operations then run over what was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "game/game_systems/instance_manage_data.h"
#include "game/game_systems/vyr_model.h"

namespace {

constexpr uint32_t kBlockSize = cInstanceManageData::kBlockSize;

class FuzzInstanceSystem : public sVyrModel {
public:
    uint32_t instanceCapacity() override { return mCapacity; }
    uint32_t mCapacity = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzInstanceSystem system;
    system.mCapacity = data[0] % 40;
    const std::span<const uint8_t> blocks(data + 1, size - 1);
    const uint32_t made = system.loadInstances(blocks);

    std::vector<const uint8_t*> kept;
    const uint32_t readable = std::min<uint32_t>(system.mCapacity, uint32_t(blocks.size() / kBlockSize));
    for (uint32_t i = 0; i < readable; ++i) {
        uint32_t classId = 0;
        std::memcpy(&classId, blocks.data() + i * kBlockSize + 8, sizeof(classId));
        if (classId != 0 && classId != cInstanceManageData::kNoClass)
            kept.push_back(blocks.data() + i * kBlockSize);
    }
    if (made != kept.size() || system.getInstanceCount() != made)
        std::abort();

    std::vector<uint8_t> out(size_t(made) * kBlockSize);
    if (system.saveInstances(out, made) != made)
        std::abort();
    for (uint32_t i = 0; i < made; ++i) {
        if (std::memcmp(out.data() + i * kBlockSize, kept[i], kBlockSize) != 0)
            std::abort();
    }

    for (uint32_t i = 0; i < made; ++i) {
        const cInstanceManageData* record = system.getInstance(i);
        const uVyrModel::LayoutID id(record->mBlock.mStageNo, record->mBlock.mGroup, record->mBlock.mId);
        if (!system.findModelByLayout(id))
            std::abort();
        system.findInstance(id);
    }
    system.setAllStateA(data[0]);
    system.instancePass();
    if (made > 0)
        system.removeStageInstances(system.getInstance(0)->mBlock.mStageNo);
    system.removeInstanceBySerial(int32_t(data[0]));
    return 0;
}
