// Loads arbitrary bytes as a parameter set and saves and reloads what it
// got. A load may fail, leaving no object; nothing may crash or read
// outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/prop_param.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto* resource = new rPropParam;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!resource->load(&stream)) {
        check(resource->getEditObject() == nullptr);
        delete resource;
        return 0;
    }
    KxMemoryStream out;
    if (resource->save(&out)) {
        auto* again = new rPropParam;
        KxMemoryStream back(out.getBuffer(), out.tell(), KxMemoryStream::FLAG_READ);
        again->load(&back);
        delete again;
    }
    delete resource;
    return 0;
}
