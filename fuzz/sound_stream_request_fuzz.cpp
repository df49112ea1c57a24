// Loads arbitrary bytes as a stream request table ("stqr") without a
// resource system, so no source is got. A table that loads answers every
// lookup, and its save loads back and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_stream_request.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rSoundStreamRequest table;
    // Resident sources cannot be got here: such tables fail.
    if (!table.load(&stream))
        return 0;
    for (uint32_t i = 0; i < table.getRequestNum(); ++i) {
        const rSoundStreamRequest::Request* request = table.getRequestAt(i);
        for (uint32_t field = 0; field < 17; ++field)
            request->getUserField(field);
        if (rSoundStreamRequest::SourceEntry* entry = table.getSourceEntry(request))
            fuzz_round_trip::require(entry->mpPath != nullptr && table.getSource(entry) == nullptr);
    }
    table.releaseUnusedSources();
    // A table without requests is only required to save.
    if (table.getRequestNum() == 0)
        fuzz_round_trip::saved(table);
    else
        fuzz_round_trip::requireStableSave<rSoundStreamRequest>(table);
    return 0;
}
