// Reads arbitrary bytes as the stream form of a collision shape: the first
// byte picks the class, the rest is the stream. A read must not crash, must
// keep every stored vector's fourth float 0, and must give back what it
// wrote when the shape is written and read again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_aabb4.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_line_segment4.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_plane.h"
#include "engine/math/geometry/geom_plane_xz.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The record's floats and the indices of its vectors' fourth floats.
struct RecordView {
    const float* floats;
    uint32_t count;
    std::array<int, 3> fourth;
};

template <class Shape, class Record>
RecordView viewOf(const Shape&, const Record& record, std::array<int, 3> fourth)
{
    return {reinterpret_cast<const float*>(&record), sizeof(Record) / sizeof(float), fourth};
}

RecordView view(const KxGeometry& shape)
{
    switch (static_cast<KxGeomType>(shape.getType())) {
        case KxGeomType::LINE: {
            const auto& s = static_cast<const KxGeomLine&>(shape);
            return viewOf(s, s.mLine, {3, 7, -1});
        }
        case KxGeomType::LINE_SEGMENT: {
            const auto& s = static_cast<const KxGeomLineSegment&>(shape);
            return viewOf(s, s.mLineSegment, {3, 7, -1});
        }
        case KxGeomType::RAY: {
            const auto& s = static_cast<const KxGeomRay&>(shape);
            return viewOf(s, s.mRay, {3, 7, -1});
        }
        case KxGeomType::PLANE: {
            const auto& s = static_cast<const KxGeomPlane&>(shape);
            return viewOf(s, s.mPlane, {-1, -1, -1});
        }
        case KxGeomType::SPHERE: {
            const auto& s = static_cast<const KxGeomSphere&>(shape);
            return viewOf(s, s.mSphere, {-1, -1, -1});
        }
        // The swept sphere keeps the capsule's record.
        case KxGeomType::CAPSULE:
        case KxGeomType::LINE_SWEPT_SPHERE: {
            const auto& s = static_cast<const KxGeomCapsule&>(shape);
            return {&s.mCapsule.p0.x, 9, {3, 7, -1}};
        }
        case KxGeomType::AABB: {
            const auto& s = static_cast<const KxGeomAABB&>(shape);
            return viewOf(s, s.mAABB, {3, 7, -1});
        }
        case KxGeomType::OBB: {
            const auto& s = static_cast<const KxGeomOBB&>(shape);
            return viewOf(s, s.mOBB, {19, -1, -1});
        }
        case KxGeomType::CYLINDER: {
            const auto& s = static_cast<const KxGeomCylinder&>(shape);
            return {&s.mCylinder.p0.x, 9, {3, 7, -1}};
        }
        case KxGeomType::TRIANGLE: {
            const auto& s = static_cast<const KxGeomTriangle&>(shape);
            return viewOf(s, s.mTriangle, {3, 7, 11});
        }
        case KxGeomType::LINE_SEGMENT4: {
            const auto& s = static_cast<const KxGeomLineSegment4&>(shape);
            return viewOf(s, s.mLineSegment4, {-1, -1, -1});
        }
        case KxGeomType::AABB4: {
            const auto& s = static_cast<const KxGeomAABB4&>(shape);
            return viewOf(s, s.mAABB4, {-1, -1, -1});
        }
        case KxGeomType::PLANE_XZ: {
            const auto& s = static_cast<const KxGeomPlaneXZ&>(shape);
            return viewOf(s, s.mPlaneXZ, {-1, -1, -1});
        }
        case KxGeomType::RAY_Y: {
            const auto& s = static_cast<const KxGeomRayY&>(shape);
            return viewOf(s, s.mRayY, {-1, -1, -1});
        }
        default:
            std::abort();
    }
}

// Every shape class with a stream form.
using Create = KxGeometry* (*)();
constexpr Create kCreate[] = {
    []() -> KxGeometry* { return KxGeomLine::createInstance(); },
    []() -> KxGeometry* { return KxGeomLineSegment::createInstance(); },
    []() -> KxGeometry* { return KxGeomRay::createInstance(); },
    []() -> KxGeometry* { return KxGeomPlane::createInstance(); },
    []() -> KxGeometry* { return KxGeomSphere::createInstance(); },
    []() -> KxGeometry* { return KxGeomCapsule::createInstance(); },
    []() -> KxGeometry* { return KxGeomAABB::createInstance(); },
    []() -> KxGeometry* { return KxGeomOBB::createInstance(); },
    []() -> KxGeometry* { return KxGeomCylinder::createInstance(); },
    []() -> KxGeometry* { return KxGeomTriangle::createInstance(); },
    []() -> KxGeometry* { return KxGeomLineSegment4::createInstance(); },
    []() -> KxGeometry* { return KxGeomAABB4::createInstance(); },
    []() -> KxGeometry* { return KxGeomLineSweptSphere::createInstance(); },
    []() -> KxGeometry* { return KxGeomPlaneXZ::createInstance(); },
    []() -> KxGeometry* { return KxGeomRayY::createInstance(); },
};

KxGeometry* create(uint8_t selector)
{
    return kCreate[selector % std::size(kCreate)]();
}

void readFrom(KxGeometry& shape, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 256);
    shape.read(&reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    KxGeometry* shape = create(data[0]);
    KxGeometry* again = create(data[0]);
    check(shape && again);
    readFrom(*shape, data + 1, size - 1);

    const RecordView first = view(*shape);
    for (int i : first.fourth)
        if (i >= 0)
            check(first.floats[i] == 0.0f);

    std::array<uint8_t, 512> block{};
    KxMemoryStream out(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_WRITE);
    {
        KxStreamWriter writer(&out, 256, 0);
        shape->write(&writer);
        writer.flush();
    }
    readFrom(*again, block.data(), out.tell());
    const RecordView second = view(*again);
    check(std::memcmp(first.floats, second.floats, first.count * sizeof(float)) == 0);
    delete shape;
    delete again;
    return 0;
}
