// Loads arbitrary bytes as a "chn" chain block and reads the node count of
// every chain entry, as the joint-chain unit does. A load may fail; a kept
// block must hold one entry per chain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/chain_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rChain res;
    if (!res.load(&stream))
        return 0;
    if (size_t(res.getChainNum()) * rChain::kChainEntryBytes > res.getData().size())
        std::abort();
    uint32_t sink = 0;
    for (uint32_t i = 0; i < res.getChainNum(); ++i)
        sink += res.getData()[i * rChain::kChainEntryBytes];
    volatile uint32_t keep = sink;
    (void)keep;
    return 0;
}
