// Loads arbitrary bytes as an "sbc" static collision mesh; an accepted mesh
// answers every query form on the body and on every part.
#include "engine/collision/collision_resource.h"
#include "engine/core/io/memory_stream.h"
#include "fuzz/static_mesh_fuzz_harness.h"

using namespace static_mesh_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    ensureStacks();
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    rCollision mesh;
    if (!mesh.load(&stream)) {
        check(mesh.getPartsNum() == 0);
        return 0;
    }
    const Shapes shapes;
    for (const KxGeometry* shape : shapes.all) {
        Counter c;
        mesh.query(shape, &c, Counter::leaf(), nullptr, 0);
        mesh.queryFirst(shape, &c, Counter::leaf(), nullptr, 0);
        for (uint32_t p = 0; p < mesh.getPartsNum(); ++p) {
            mesh.queryPart(p, shape, &c, Counter::leaf(), nullptr, 0);
            mesh.queryPartFirst(p, shape, &c, Counter::leaf(), nullptr, 0);
        }
    }
    mesh.clear();
    return 0;
}
