// Reads arbitrary bytes as a grid's stream form, into own storage and into
// a load block; an accepted grid answers every query shape and writes back
// the stream form it read.
#include <vector>

#include "engine/collision/grid_collision.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "fuzz/static_mesh_fuzz_harness.h"

using namespace static_mesh_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::vector<uint8_t> arena(size * 2 + 64);
    for (int useBlock = 0; useBlock < 2; ++useBlock) {
        KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
        KxStreamReader reader(&stream, 4096);
        cLoadBlock block(arena.data(), arena.size());
        cGridCollision grid;
        if (!grid.read(reader, useBlock ? &block : nullptr))
            continue;
        const uint32_t consumed = reader.tell();
        const Shapes shapes;
        for (const KxGeometry* shape : shapes.all) {
            Counter c;
            grid.query(shape, &c, Counter::cell(), nullptr, 0);
            grid.queryFirst(shape, &c, Counter::leaf(), nullptr, 1);
            check(grid.getDepth(0) == 0 && grid.getDepth(1) == 0);
        }
        KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
        {
            KxStreamWriter writer(&out, 4096, 0);
            grid.write(writer);
        }
        // Only the fourth floats of the bounds are not kept.
        check(out.tell() == consumed);
    }
    return 0;
}
