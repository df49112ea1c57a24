// Loads arbitrary bytes as a "ccl" shape list and reads every record it
// kept. A load may fail; nothing may crash or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/chain_col_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rChainCol res;
    if (!res.load(&stream))
        return 0;
    if (size_t(res.getRecords().size()) * rChainCol::kRecordBytes != res.mRecordBytes)
        std::abort();
    float sink = 0.0f;
    for (const rChainCol::Record& record : res.getRecords())
        sink += record.radius + record.posA.x + record.posB.y + record.angles.z + float(record.kind);
    volatile float keep = sink;
    (void)keep;
    return 0;
}
