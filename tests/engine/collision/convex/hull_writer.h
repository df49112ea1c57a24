#pragma once
// Test-only writer of "hul" files and the bytes a resource's save writes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/collision/convex/convex_hull.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/vector.h"

namespace hull_file {

using Bytes = std::vector<uint8_t>;

inline void u32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void f32(Bytes& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(b, v);
}

inline void putU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A hull file's fields; stride 0 means the largest neighbour count.
struct HullDesc {
    uint32_t magic = rConvexHull::kMagic;
    uint32_t version = 2;
    std::vector<KxVector3> vertices;
    std::vector<std::vector<uint32_t>> neighbours;
    uint32_t stride = 0;
    KxVector3 boxMin, boxMax;
    float sphere[4] = {};

    Bytes build() const
    {
        Bytes b;
        u32(b, magic);
        u32(b, version);
        u32(b, uint32_t(vertices.size()));
        for (const KxVector3& v : vertices) {
            f32(b, v.x);
            f32(b, v.y);
            f32(b, v.z);
        }
        uint32_t largest = 0;
        for (const auto& row : neighbours) {
            u32(b, uint32_t(row.size()));
            largest = std::max(largest, uint32_t(row.size()));
        }
        u32(b, stride ? stride : largest);
        for (const auto& row : neighbours)
            for (uint32_t n : row)
                u32(b, n);
        for (const KxVector3* v : {&boxMax, &boxMin}) {
            f32(b, v->x);
            f32(b, v->y);
            f32(b, v->z);
        }
        for (float f : sphere)
            f32(b, f);
        return b;
    }
};

// The unit cube [0, 1]^3: vertex i has x = bit 0, y = bit 1, z = bit 2 and
// its three edge neighbours in the order x, y, z.
inline HullDesc unitCube()
{
    HullDesc d;
    for (uint32_t i = 0; i < 8; ++i) {
        d.vertices.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
        d.neighbours.push_back({i ^ 1u, i ^ 2u, i ^ 4u});
    }
    d.boxMin = {0, 0, 0};
    d.boxMax = {1, 1, 1};
    d.sphere[0] = d.sphere[1] = d.sphere[2] = 0.5f;
    d.sphere[3] = 0.8660254f;
    return d;
}

inline bool loadBytes(cResource& resource, Bytes bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

inline Bytes saveBytes(cResource& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!resource.save(&stream))
        return {};
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

struct NamedBytes {
    std::string name;
    Bytes data;
};

// What every QFS resource file must refuse, made from a good save: its
// version one above, the magic of another kind (fourth byte), cut short at
// three places, and a broken object stream.
inline std::vector<NamedBytes> qfsRefusalCases(const Bytes& bytes, uint32_t version, char otherKind)
{
    Bytes versionAbove = bytes;
    putU32(versionAbove, 4, version + 1);
    Bytes otherMagic = bytes;
    otherMagic[3] = uint8_t(otherKind);
    Bytes brokenBody = bytes;
    brokenBody[8] ^= 0xFF;
    return {{"version one above", versionAbove},
            {std::string("magic of kind ") + otherKind, otherMagic},
            {"truncated body", Bytes(bytes.begin(), bytes.end() - 9)},
            {"header only", Bytes(bytes.begin(), bytes.begin() + 8)},
            {"short header", Bytes(bytes.begin(), bytes.begin() + 6)},
            {"broken stream", brokenBody}};
}

} // namespace hull_file
