// Reads arbitrary bytes as the binary record of a collision geometry or
// node: the first byte picks the class, the rest is the record. A read must
// not crash or leak; a record that reads whole is written, read back and
// written again, and the two writes must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/collision_node_object.h"
#include "engine/collision/geometry.h"
#include "engine/collision/scroll/geometry2.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace {

using namespace nCollision;

std::unique_ptr<cObjectBase> create(uint8_t selector)
{
    switch (selector % 7) {
        case 0:
            return std::make_unique<cGeometry>();
        case 1:
            return std::make_unique<cGeometryExpansion>();
        case 2:
            return std::make_unique<cCollisionNode>();
        case 3:
            return std::make_unique<cCollisionNode>(&cGeometryExpansion::DTI());
        case 4:
            return std::make_unique<cCollisionNodeObject>();
        case 5:
            return std::make_unique<rGeometry2::cGeometry>();
        default:
            return std::make_unique<rGeometry2::cGeometryArray>();
    }
}

bool readFrom(cObjectBase& object, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 4096);
    return object.read(reader, stream);
}

std::vector<uint8_t> writeOut(cObjectBase& object)
{
    std::vector<uint8_t> block(1u << 18);
    KxMemoryStream stream(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_WRITE);
    {
        KxStreamWriter writer(&stream, 4096, 0);
        object.write(writer, stream);
        writer.flush();
    }
    block.resize(stream.tell());
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    std::unique_ptr<cObjectBase> object = create(data[0]);
    if (!readFrom(*object, data + 1, size - 1))
        return 0;
    const std::vector<uint8_t> first = writeOut(*object);
    std::unique_ptr<cObjectBase> again = create(data[0]);
    if (!readFrom(*again, first.data(), first.size()))
        std::abort();
    const std::vector<uint8_t> second = writeOut(*again);
    if (first != second)
        std::abort();
    return 0;
}
