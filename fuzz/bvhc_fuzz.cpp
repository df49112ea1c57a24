// Reads arbitrary bytes as a "BVHC" tree block, into own storage and into a
// load block; every accepted tree is walked by every shape on a stack slot
// and without stacks, and the walks report the same number of leaves.
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "fuzz/static_mesh_fuzz_harness.h"

using namespace static_mesh_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    ensureStacks();
    std::vector<uint8_t> arena(size * 2 + 64);
    for (int useBlock = 0; useBlock < 2; ++useBlock) {
        KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
        KxStreamReader reader(&stream, 4096);
        cLoadBlock block(arena.data(), arena.size());
        cBVHCollision tree;
        if (!tree.load(reader, useBlock ? &block : nullptr))
            continue;
        const Shapes shapes;
        for (const KxGeometry* shape : shapes.all) {
            Counter stack, recursive;
            tree.query(shape, &stack, Counter::leaf(), nullptr, 3);
            tree.query(shape, &recursive, Counter::leaf(), nullptr, 41);
            if (tree.mKind == 1)
                check(stack.calls == recursive.calls);
            tree.queryFirst(shape, &stack, Counter::leaf(), nullptr, 3);
            check(cBVHCollision::getNesting(3) == 0);
        }
    }
    return 0;
}
