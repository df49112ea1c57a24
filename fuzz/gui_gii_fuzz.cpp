// Loads arbitrary bytes as an icon info file ("gii"): every name found looks
// up to a code, the copied table answers the same, and the save is stable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/memory/default_allocator.h"
#include "engine/gui/gui_icon_info.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rGUIIconInfo info;
    if (!info.load(&stream))
        return 0;
    KxAllocator* allocator = &KxDefaultAllocator::instance();
    rGUIIconInfo::Entry* table = nullptr;
    char* names = nullptr;
    fuzz_round_trip::require(info.copyTable(&table, &names, allocator));
    for (uint32_t i = 0; i < info.getEntryNum(); ++i) {
        const char* name = info.getTable()[i].mpName;
        const int32_t code = rGUIIconInfo::findByName(info.getTable(), name);
        // The first entry of the name answers (codes of 0xFFFFFFFF read as -1).
        uint32_t first = 0;
        while (std::strcmp(info.getTable()[first].mpName, name) != 0)
            ++first;
        fuzz_round_trip::require(code == static_cast<int32_t>(info.getTable()[first].mCode));
        fuzz_round_trip::require(rGUIIconInfo::findByName(table, name) == code);
    }
    allocator->free(table);
    allocator->free(names);
    fuzz_round_trip::requireStableSave<rGUIIconInfo>(info);
    return 0;
}
