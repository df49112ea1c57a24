// Loads arbitrary bytes as an "sbch" height field; an accepted field
// answers a query over every cell, saves, reloads, and saves the same bytes.
#include <cstring>
#include <vector>

#include "engine/collision/collision_height_field.h"
#include "engine/core/io/memory_stream.h"
#include "fuzz/static_mesh_fuzz_harness.h"

using namespace static_mesh_fuzz;

namespace {

std::vector<uint8_t> save(rCollisionHeightField& field)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(field.save(&out));
    const auto* p = static_cast<const uint8_t*>(out.getBuffer());
    return {p, p + out.tell()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    rCollisionHeightField field;
    if (!field.load(&stream)) {
        check(field.getCellNum() == 0);
        return 0;
    }
    const Shapes shapes;
    for (const KxGeometry* shape : shapes.all) {
        Counter c;
        field.query(shape, &c, Counter::cell(), nullptr, 0);
    }
    for (uint32_t i = 0; i < field.getCellNum(); ++i) {
        KxVector4 corners[4], triangles[2][3];
        check(field.getCellQuad(i, corners, triangles));
        check(field.getCellTriangle(i, 1, corners));
    }
    std::vector<uint8_t> first = save(field);
    KxMemoryStream again(first.data(), uint32_t(first.size()), KxMemoryStream::FLAG_READ);
    rCollisionHeightField reloaded;
    check(reloaded.load(&again));
    check(save(reloaded) == first);
    return 0;
}
