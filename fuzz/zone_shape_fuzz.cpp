// Reads a kind code and a zone shape record, then runs every query of the
// shape on points and segments taken from the rest of the input.
#include <cstring>

#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

float takeFloat(const uint8_t*& p, const uint8_t* end)
{
    float f = 0.0f;
    if (end - p >= 4) {
        std::memcpy(&f, p, 4);
        p += 4;
    } else {
        p = end; // a short tail gives zeros
    }
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    nZone::cLayoutElement element;
    element.setShapeType(data[0] % 12);
    nZone::ShapeInfoBase* shape = element.mpShapeInfo;
    if (shape == nullptr)
        return 0;
    const uint32_t recordSize = data[1];
    const size_t taken = recordSize < size - 2 ? recordSize : size - 2;
    KxMemoryStream stream(const_cast<uint8_t*>(data + 2), uint32_t(taken), KxMemoryStream::FLAG_READ);
    {
        KxStreamReader reader(&stream, 4096);
        shape->load(reader);
    }
    const uint8_t* p = data + 2 + taken;
    const uint8_t* end = data + size;
    KxGeomAABB probe;
    while (p < end) {
        const KxVector3 a{takeFloat(p, end), takeFloat(p, end), takeFloat(p, end)};
        const KxVector3 b{takeFloat(p, end), takeFloat(p, end), takeFloat(p, end)};
        KxContactInfo info;
        shape->containsPoint(a);
        shape->getDecayRate(a);
        shape->contactPoint(a, &info);
        shape->intersectsSegment({a, b});
        shape->overlapsAABB({a, a + KxVector3(1, 1, 1)});
        probe.mAABB = {a, a + KxVector3(2, 2, 2)};
        shape->intersectsGeometry(&probe);
        KxAABB box;
        KxSphere sphere;
        shape->getBoundingBox(&box);
        shape->getBoundingSphere(&sphere);
    }
    return 0;
}
