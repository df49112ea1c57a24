// Loads arbitrary bytes as a vibration file; when the load succeeds, reads
// every entry's records and saves it again, which must give back the bytes
// the header counts. A load may fail; nothing may crash or read outside
// the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/vibration_resource.h"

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
    auto* resource = new rVibration;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!resource->load(&stream)) {
        check(resource->getListNum() == 0 && resource->getResourceSize() == 0);
        delete resource;
        return 0;
    }
    for (uint32_t n = 0; n <= resource->getListNum(); ++n) {
        rVibration::PadRecord pad;
        rVibration::CameraRecord camera;
        check(resource->getPadRecord(n, pad) == (resource->getPadKind(n) == rVibration::KIND_ENVELOPE));
        check(resource->getCameraRecord(n, camera) == (resource->getCameraKind(n) == rVibration::KIND_ENVELOPE));
    }
    KxMemoryStream out;
    check(resource->save(&out));
    const uint32_t saved = out.tell();
    check(saved == rVibration::kHeaderSize + resource->getResourceSize() && saved <= size);
    check(std::equal(bytes.begin(), bytes.begin() + saved, static_cast<const uint8_t*>(out.getBuffer())));
    delete resource;
    return 0;
}
