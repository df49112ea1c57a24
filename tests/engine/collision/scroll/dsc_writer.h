#pragma once
// Test-only writer of "dsc" files (meshes skinned to a model), built field by
// field from a description, and a mesh generator for the body tests.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collision/scroll/dynamic_sbc_resource.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"
#include "tests/engine/collision/convex/hull_writer.h"

namespace dsc_file {

using hull_file::Bytes;
using hull_file::f32;
using hull_file::u32;

inline void u16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

struct Bone {
    KxMatrix44 invBind;
    std::array<uint8_t, 16> extra{};
};

struct Part {
    uint32_t partNo = 0;
    std::vector<uint32_t> triangles;
};

// A file's fields; the counts are the arrays' lengths.
struct DscDesc {
    uint32_t magic = rDynamicSbc::kMagic;
    uint32_t version = rDynamicSbc::kVersion;
    std::vector<std::array<uint8_t, 4>> boneSets;
    std::vector<KxVector4> positions;
    std::vector<KxVector4> weights;
    std::vector<std::array<uint16_t, 4>> triangles;
    std::vector<Bone> bones;
    std::vector<std::array<uint32_t, 8>> attributes;
    std::array<uint8_t, 256> boneMap;
    std::vector<Part> parts;

    DscDesc() { boneMap.fill(rDynamicSbc::kNoBone); }

    Bytes build() const
    {
        Bytes b;
        u32(b, magic);
        u32(b, version);
        u32(b, uint32_t(positions.size()));
        u32(b, uint32_t(triangles.size()));
        u32(b, uint32_t(bones.size()));
        u32(b, uint32_t(attributes.size()));
        u32(b, uint32_t(parts.size()));
        for (const auto& set : boneSets)
            b.insert(b.end(), set.begin(), set.end());
        for (const auto* list : {&positions, &weights}) {
            for (const KxVector4& v : *list) {
                f32(b, v.x);
                f32(b, v.y);
                f32(b, v.z);
                f32(b, v.w);
            }
        }
        for (const auto& t : triangles) {
            for (uint16_t v : t)
                u16(b, v);
        }
        for (const Bone& bone : bones) {
            for (const auto& row : bone.invBind.m) {
                for (float f : row)
                    f32(b, f);
            }
            b.insert(b.end(), bone.extra.begin(), bone.extra.end());
        }
        for (const auto& a : attributes) {
            for (uint32_t w : a)
                u32(b, w);
        }
        b.insert(b.end(), boneMap.begin(), boneMap.end());
        for (const Part& part : parts) {
            u32(b, part.partNo);
            u32(b, uint32_t(part.triangles.size()));
            for (uint32_t t : part.triangles)
                u32(b, t);
        }
        return b;
    }
};

// A strip of quads along x: vertices in pairs (x = i, z = 0 and 1), two
// triangles per quad, vertex i bound to bones (i % bones, (i + 1) % bones)
// with weights 0.75 and 0.25; joint number 10 + k drives bone k, whose
// inverse bind moves by -k on y. Parts split the triangles evenly in order,
// part p numbered p.
inline DscDesc strip(uint32_t quads, uint32_t boneNum, uint32_t partNum)
{
    DscDesc d;
    const uint32_t vertices = 2 * (quads + 1);
    for (uint32_t i = 0; i < vertices; ++i) {
        d.positions.push_back({float(i / 2), 0.0f, float(i % 2), 1.0f});
        d.weights.push_back({0.75f, 0.25f, 0.0f, 0.0f});
        d.boneSets.push_back({uint8_t(i % boneNum), uint8_t((i + 1) % boneNum), 0, 0});
    }
    for (uint32_t q = 0; q < quads; ++q) {
        const uint16_t a = uint16_t(2 * q);
        d.triangles.push_back({a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(q % 2)});
        d.triangles.push_back({uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 2), 0});
    }
    for (uint32_t k = 0; k < boneNum; ++k) {
        Bone bone;
        bone.invBind.setRow(3, {0.0f, -float(k), 0.0f, 1.0f});
        bone.extra[0] = uint8_t(k);
        d.bones.push_back(bone);
        d.boneMap[10 + k] = uint8_t(k);
    }
    d.attributes = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    const uint32_t triangles = uint32_t(d.triangles.size());
    for (uint32_t p = 0; p < partNum; ++p) {
        Part part;
        part.partNo = p;
        for (uint32_t t = triangles * p / partNum; t < triangles * (p + 1) / partNum; ++t)
            part.triangles.push_back(t);
        d.parts.push_back(part);
    }
    return d;
}

// A mesh of free triangles skinned wholly to bone 0 (joint 10, identity
// bind), one part numbered 0. Each triangle reads back from a hit record
// with its corners in the order given; its attribute record is `attribute`.
inline DscDesc loose(const std::vector<KxTriangle>& triangles, uint16_t attribute = 0)
{
    DscDesc d;
    Part part;
    for (const KxTriangle& t : triangles) {
        const uint16_t base = uint16_t(d.positions.size());
        // Hit records read corners first, third, second.
        for (const KxVector3& p : {t.p0, t.p2, t.p1}) {
            d.positions.push_back({p.x, p.y, p.z, 1.0f});
            d.weights.push_back({1.0f, 0.0f, 0.0f, 0.0f});
            d.boneSets.push_back({0, 0, 0, 0});
        }
        part.triangles.push_back(uint32_t(d.triangles.size()));
        d.triangles.push_back({base, uint16_t(base + 1), uint16_t(base + 2), attribute});
    }
    d.bones.push_back({});
    d.boneMap[10] = 0;
    d.attributes = {{1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}};
    d.parts.push_back(part);
    return d;
}

// A new resource loaded from the description; null when it refuses.
inline rDynamicSbc* load(const DscDesc& d)
{
    auto* resource = new rDynamicSbc;
    if (hull_file::loadBytes(*resource, d.build()))
        return resource;
    resource->release();
    return nullptr;
}

} // namespace dsc_file
