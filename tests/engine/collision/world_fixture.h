#pragma once
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "static_mesh_writer.h"

// Synthetic static worlds for the query tests: random meshes of planar
// pairs and single triangles, registered as bodies, and brute-force answers
// over the same triangles.
namespace world_fixture {

using static_mesh::MeshPair;
using static_mesh::MeshTriangle;
using Mesh = std::vector<std::vector<MeshPair>>;

// The partition kinds of a mesh file.
struct Partition {
    uint32_t bodyKind = 1, partKind = 1, bodyTreeKind = 1, partTreeKind = 1;
};
inline constexpr Partition kFourWide{1, 1, 1, 1};
inline constexpr Partition kTwoChild{0, 0, 2, 2};
inline constexpr Partition kGrid{2, 2, 1, 1};

// One part of one planar pair: a level square at height y, from -half to
// half on x and z, facing up.
inline Mesh levelSquare(float y, float half)
{
    Mesh mesh(1);
    MeshPair square;
    square.triangles.push_back({{{-half, y, -half}, {-half, y, half}, {half, y, half}}, 0});
    square.triangles.push_back({{{-half, y, -half}, {half, y, half}, {half, y, -half}}, 0});
    mesh[0].push_back(square);
    return mesh;
}

// Parts side by side along x, each of planar pairs (a square cut along a
// diagonal) and single triangles of random orientation.
inline Mesh randomMesh(uint32_t seed, uint32_t parts, uint32_t pairsPerPart, float spread = 20.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0.0f, spread), unit(-1.0f, 1.0f), size(1.0f, 4.0f), coin(0.0f, 1.0f);
    Mesh mesh(parts);
    for (uint32_t p = 0; p < parts; ++p) {
        for (uint32_t q = 0; q < pairsPerPart; ++q) {
            const KxVector3 c(pos(rng) + float(p) * (spread + 5.0f), pos(rng), pos(rng));
            KxVector3 n(unit(rng), unit(rng), unit(rng));
            if (n.lengthSq() < 0.01f)
                n = {0, 1, 0};
            n.normalize();
            const KxVector3 helper = std::fabs(n.y) < 0.9f ? KxVector3(0, 1, 0) : KxVector3(1, 0, 0);
            const KxVector3 u = helper.cross(n).getNormalized() * size(rng);
            const KxVector3 v = n.cross(u).getNormalized() * size(rng);
            const KxVector3 a = c - u - v, b = c + u - v, d = c + u + v, e = c - u + v;
            MeshPair pair;
            const uint16_t attribute = uint16_t(q % 4);
            pair.triangles.push_back({{a, b, d}, attribute});
            if (coin(rng) < 0.7f)
                pair.triangles.push_back({{a, d, e}, attribute});
            mesh[p].push_back(pair);
        }
    }
    return mesh;
}

// A loaded mesh resource (the caller's reference), null when it fails.
inline rCollision* loadMesh(const Mesh& mesh, const Partition& kind)
{
    static_mesh::SbcFile file;
    file.mesh = mesh;
    file.bodyKind = kind.bodyKind;
    file.partKind = kind.partKind;
    file.bodyTreeKind = kind.bodyTreeKind;
    file.partTreeKind = kind.partTreeKind;
    auto* r = new rCollision;
    if (!static_mesh::loadSbc(*r, file.build())) {
        r->release();
        return nullptr;
    }
    return r;
}

// Registers the mesh as a body of type 1 in group `group`; the handle.
inline uint32_t addBody(sCollision& system, const Mesh& mesh, const Partition& kind, uint32_t group = 0)
{
    rCollision* r = loadMesh(mesh, kind);
    const uint32_t handle = system.registerSbc(r, 1, group);
    if (r)
        r->release();
    return handle;
}

inline KxMatrix44 placement(float yawDegrees, const KxVector3& at)
{
    const float a = yawDegrees * 3.14159265f / 180.0f;
    KxMatrix44 m;
    m.setRow(0, {std::cos(a), 0, -std::sin(a), 0});
    m.setRow(2, {std::sin(a), 0, std::cos(a), 0});
    m.setRow(3, {at.x, at.y, at.z, 1});
    return m;
}

// A random query shape of kind k around p: segment, sphere, capsule, box,
// oriented box.
inline std::unique_ptr<KxGeometry> randomShape(int k, const KxVector3& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.5f, 3.0f);
    const KxVector3 d = KxVector3(unit(rng), unit(rng), unit(rng)) * 3.0f;
    switch (k) {
        case 0: {
            auto s = std::make_unique<KxGeomLineSegment>();
            s->mLineSegment = {p, p + d};
            return s;
        }
        case 1:
            return std::make_unique<KxGeomSphere>(p, size(rng));
        case 2:
            return std::make_unique<KxGeomCapsule>(p, p + d, size(rng));
        case 3: {
            const KxVector3 e(size(rng), size(rng), size(rng));
            return std::make_unique<KxGeomAABB>(p - e, p + e);
        }
        default: {
            const KxMatrix44 m = placement(unit(rng) * 180.0f, p);
            return std::make_unique<KxGeomOBB>(m, KxVector3(size(rng), size(rng), size(rng)));
        }
    }
}

// The world-to-local matrix a query reads for a body (identity unplaced).
inline KxMatrix44 bodyInverse(sCollision& system, uint32_t handle)
{
    const sCollision::Sbc* body = system.getSbcArray().getSbc(handle);
    return body && body->mMoveMatrix.mFlgValid ? *body->mMoveMatrix.getInvMatrix(0) : KxMatrix44();
}

inline KxMatrix44 bodyMatrix(sCollision& system, uint32_t handle)
{
    const sCollision::Sbc* body = system.getSbcArray().getSbc(handle);
    return body && body->mMoveMatrix.mFlgValid ? *body->mMoveMatrix.getMatrix(0) : KxMatrix44();
}

// The segment carried by m.
inline KxLineSegment through(const KxMatrix44& m, const KxLineSegment& s)
{
    return {m.transformPoint(s.p0), m.transformPoint(s.p1)};
}

inline KxTriangle corners(const MeshTriangle& t)
{
    return {t.p[0], t.p[1], t.p[2]};
}

// The nearest contact of a segment with the mesh under the finding rules:
// a pair of two triangles as one plane (its first triangle's normal, no
// inside tolerance), single triangles with the computed plane and an
// inside tolerance of 0.1; backfaces only when two-sided; later wins ties.
struct FindHit {
    bool hit = false;
    float t = FLT_MAX;
    KxVector3 p;
    uint32_t part = 0, pair = 0, triangle = 0;
};

inline FindHit bruteFind(const Mesh& mesh, const KxLineSegment& s, bool twoSided)
{
    FindHit best;
    const KxVector3 e = s.p1 - s.p0;
    for (uint32_t p = 0; p < mesh.size(); ++p) {
        for (uint32_t q = 0; q < mesh[p].size(); ++q) {
            const auto& tris = mesh[p][q].triangles;
            const KxVector3 n = static_mesh::faceNormal(tris[0]);
            const float b = n.dot(e);
            if ((!twoSided && b > 0.0f) || std::fabs(b) < 0.0001f)
                continue;
            const float t = -(n.dot(s.p0) - n.dot(tris[0].p[0])) / b;
            if (t < 0.0f || t > 1.0f || t > best.t)
                continue;
            const KxVector3 x = s.p0 + e * t;
            int k = -1;
            if (tris.size() == 2) {
                for (int i = 0; i < 2 && k < 0; ++i)
                    if (KxCollision::triangleRegion(corners(tris[i]), x) == 0)
                        k = i;
            } else {
                k = 0;
                for (int i = 0; i < 3; ++i) {
                    const KxVector3& a = tris[0].p[i];
                    const KxVector3& c = tris[0].p[(i + 1) % 3];
                    if ((a - x).cross(c - a).dot(n) < -0.1f)
                        k = -1;
                }
            }
            if (k < 0)
                continue;
            best = {true, t, x, p, q, uint32_t(k)};
        }
    }
    return best;
}

// An "sbch" over 3 x 2 cells of 2 x 2 from (10, 0): heights from the
// callback, cells flat, planar or neither as given, normals of the first
// triangle.
struct FieldDesc {
    float (*height)(int x, int z);
    bool flat;
    bool planar;
};

inline rCollisionHeightField* loadField(const FieldDesc& d)
{
    static_mesh::SbchFile file;
    file.cellNum = 6;
    file.grid.items = {{0}, {1}, {2}, {3}, {4}, {5}};
    file.heights.clear();
    for (int z = 0; z <= 2; ++z)
        for (int x = 0; x <= 3; ++x)
            file.heights.push_back(d.height(x, z));
    static_mesh::Bytes bytes = file.build();
    auto* field = new rCollisionHeightField;
    // Patch each cell's normal, diagonal and flags.
    for (uint32_t c = 0; c < 6; ++c) {
        const int x0 = int(c % 3), z0 = int(c / 3);
        const KxVector3 a(float(x0) * 2, d.height(x0, z0), float(z0) * 2);
        const KxVector3 b(float(x0) * 2 + 2, d.height(x0 + 1, z0 + 1), float(z0) * 2 + 2);
        const KxVector3 e(float(x0) * 2 + 2, d.height(x0 + 1, z0), float(z0) * 2);
        const KxVector3 n = (b - a).cross(e - a).getNormalized();
        const size_t at = file.cellsAt + c * rCollisionHeightField::kCellSize;
        static_mesh::Bytes patch;
        patch.f32(n.x), patch.f32(n.y), patch.f32(n.z);
        std::copy(patch.data.begin(), patch.data.end(), bytes.data.begin() + long(at));
        bytes.data[at + 30] = d.planar ? 1 : 0;
        bytes.data[at + 31] = d.flat ? 1 : 0;
        bytes.data[at + 68] = 0;
    }
    // Attribute record a: word 0 = 1 << a, so every attribute mask admits it.
    for (uint32_t a = 0; a < file.attributeNum; ++a)
        bytes.putU32(file.attributesAt + a * rCollisionHeightField::kAttributeSize, 1u << a);
    static_mesh::Source source(bytes.data);
    if (!field->read(source.reader)) {
        field->release();
        return nullptr;
    }
    return field;
}

// The nearest hit of a segment under the single-triangle find rules, in
// double precision: one-sided unless twoSided, parallel below 1e-4,
// 0 <= t <= 1, inside when every edge product on the unit normal is at
// least -0.1. Later wins ties.
struct Nearest {
    bool hit = false;
    double t = 1e300;
    int index = -1;
};

inline Nearest bruteSkinFind(const std::vector<KxTriangle>& world, const KxLineSegment& s, bool twoSided)
{
    using V = std::array<double, 3>;
    const auto v = [](const KxVector3& p) { return V{p.x, p.y, p.z}; };
    const auto sub = [](const V& a, const V& b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto cross = [](const V& a, const V& b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    Nearest best;
    const V p0 = v(s.p0), e = sub(v(s.p1), p0);
    for (size_t i = 0; i < world.size(); ++i) {
        const V c[3] = {v(world[i].p0), v(world[i].p1), v(world[i].p2)};
        V n = cross(sub(c[1], c[0]), sub(c[2], c[0]));
        const double length = std::sqrt(dot(n, n));
        n = {n[0] / length, n[1] / length, n[2] / length};
        const double b = dot(n, e);
        if ((!twoSided && b > 0.0) || std::fabs(b) < 1e-4)
            continue;
        const double t = -(dot(n, p0) - dot(n, c[0])) / b;
        if (t < 0.0 || t > 1.0 || t > best.t)
            continue;
        const V x{p0[0] + e[0] * t, p0[1] + e[1] * t, p0[2] + e[2] * t};
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside = inside && dot(cross(sub(c[k], x), sub(c[(k + 1) % 3], c[k])), n) >= -0.1;
        if (inside)
            best = {true, t, int(i)};
    }
    return best;
}

} // namespace world_fixture
