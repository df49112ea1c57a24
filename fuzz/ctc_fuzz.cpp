// Loads arbitrary bytes as a "ctc" chain set-up and walks every group and
// node record it kept. A load may fail; nothing may crash or read outside
// the file, and the node records must be the groups' nodes exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/cns_tiny_chain_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rCnsTinyChain res;
    if (!res.load(&stream))
        return 0;
    size_t nodes = 0;
    for (const rCnsTinyChain::GroupRecord& group : res.getGroups())
        nodes += group.nodeNum;
    if (nodes != res.getNodes().size() || res.getGroups().size() != res.getHeader().groupNum)
        std::abort();
    float sink = 0.0f;
    for (const rCnsTinyChain::NodeRecord& node : res.getNodes())
        sink += node.r + node.angleAxis.m[3][3] + float(node.jointNo);
    volatile float keep = sink;
    (void)keep;
    return 0;
}
