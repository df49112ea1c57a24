// Loads arbitrary bytes as a parameter set and saves and reloads what it
// got. A load may fail, leaving no object; nothing may crash or read
// outside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/prop_param.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    rPropParam resource;
    if (!fuzz_round_trip::loaded(resource, bytes)) {
        fuzz_round_trip::require(resource.getEditObject() == nullptr);
        return 0;
    }
    KxMemoryStream out;
    if (resource.save(&out)) {
        rPropParam again;
        KxMemoryStream back(out.getBuffer(), out.tell(), KxMemoryStream::FLAG_READ);
        again.load(&back);
    }
    return 0;
}
