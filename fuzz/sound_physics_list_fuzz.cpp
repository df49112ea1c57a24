// Loads arbitrary bytes as a contact-sound list ("splr"). Without a resource
// system no table is found; the map and counts must stay in range, and a
// list that loads saves bytes that load and save the same again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound/sound_physics_list.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rSoundPhysicsList list;
    const bool read = fuzz_round_trip::loaded(list, bytes);
    fuzz_round_trip::require(list.getTableNum() <= rSoundPhysicsList::kTableNum);
    for (int32_t material = -2; material <= 64; ++material)
        list.getTableIndex(material);
    for (uint32_t i = 0; i <= rSoundPhysicsList::kTableNum; ++i)
        fuzz_round_trip::require(list.getTable(i) == nullptr);
    if (read)
        fuzz_round_trip::requireStableSave<rSoundPhysicsList>(list);
    return 0;
}
