#pragma once
// Navigation meshes for the trace tests: a plain builder that links
// polygons across the edges they share (edge e of a cell runs from corner e
// to corner e + 1) and keeps every cell in the one cell of a single-level
// tree, and a built service over a mesh file.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/ai/navdata/ai_navigation_mesh.h"
#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/math/vector.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace ai_test {

using kx::test::nav::NavMeshDesc;

struct PlainMeshDesc {
    std::vector<KxVector3> vertices;
    std::vector<std::vector<int32_t>> cells;
    // Extra links {from cell, to cell, edge}, placed before the shared-edge
    // links.
    std::vector<std::array<int32_t, 3>> extraLinks;
    // Per-vertex flag and tag (default 0).
    std::vector<std::pair<uint8_t, uint16_t>> vertexMarks;
};

inline NavMeshDesc plainMesh(const PlainMeshDesc& p)
{
    NavMeshDesc m;
    m.name = "plain";
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < p.vertices.size(); ++i) {
        const KxVector3& v = p.vertices[i];
        kx::test::nav::NavVertex out{v.x, v.y, v.z, 0, 0};
        if (i < p.vertexMarks.size()) {
            out.flag = p.vertexMarks[i].first;
            out.tag = p.vertexMarks[i].second;
        }
        m.vertices.push_back(out);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    auto centre = [&](size_t c) {
        KxVector3 sum;
        for (int32_t v : p.cells[c])
            sum += p.vertices[size_t(v)];
        return sum * (1.0f / float(p.cells[c].size()));
    };
    for (size_t c = 0; c < p.cells.size(); ++c) {
        kx::test::nav::NavNode node;
        node.index = int32_t(c);
        node.corners = p.cells[c];
        const KxVector3 mid = centre(c);
        node.pos[0] = mid.x;
        node.pos[1] = mid.y;
        node.pos[2] = mid.z;
        for (const auto& l : p.extraLinks)
            if (l[0] == int32_t(c))
                node.links.push_back({l[1], 0, uint32_t(l[2]), (centre(size_t(l[1])) - mid).length(), 0, 0});
        const auto& own = p.cells[c];
        for (size_t e = 0; e < own.size(); ++e) {
            const int32_t a = own[e], b = own[(e + 1) % own.size()];
            for (size_t o = 0; o < p.cells.size(); ++o) {
                if (o == c)
                    continue;
                const auto& other = p.cells[o];
                for (size_t f = 0; f < other.size(); ++f)
                    if (other[f] == b && other[(f + 1) % other.size()] == a)
                        node.links.push_back({int32_t(o), 0, uint32_t(e), (centre(o) - mid).length(), 0, 0});
            }
        }
        m.nodes.push_back(node);
    }
    m.depth = 1;
    const float box[8] = {lo[0] - 1, lo[1] - 1, lo[2] - 1, 0, hi[0] + 1, hi[1] + 1, hi[2] + 1, 0};
    std::copy(box, box + 8, m.box);
    m.cells.resize(1);
    for (size_t c = 0; c < p.cells.size(); ++c)
        m.cells[0].push_back({uint32_t(c), 1});
    return m;
}

// Unit squares on y = 0 at the given (x, z) corners, each one quad cell;
// neighbours share their edge vertices.
inline PlainMeshDesc squares(const std::vector<std::array<int, 2>>& at)
{
    PlainMeshDesc p;
    auto vertex = [&](int x, int z) {
        for (size_t i = 0; i < p.vertices.size(); ++i)
            if (p.vertices[i].x == float(x) && p.vertices[i].z == float(z))
                return int32_t(i);
        p.vertices.push_back({float(x), 0.0f, float(z)});
        return int32_t(p.vertices.size() - 1);
    };
    for (const auto& s : at)
        p.cells.push_back(
            {vertex(s[0], s[1]), vertex(s[0] + 1, s[1]), vertex(s[0] + 1, s[1] + 1), vertex(s[0], s[1] + 1)});
    return p;
}

// A side x side grid of jittered vertices on y = 0, each square cut along a
// random diagonal.
inline PlainMeshDesc randomFlatMesh(uint32_t side, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::bernoulli_distribution flip(0.5);
    PlainMeshDesc p;
    for (uint32_t z = 0; z <= side; ++z)
        for (uint32_t x = 0; x <= side; ++x) {
            const bool inner = x > 0 && z > 0 && x < side && z < side;
            p.vertices.push_back(
                {float(x) + (inner ? jitter(random) : 0.0f), 0.0f, float(z) + (inner ? jitter(random) : 0.0f)});
        }
    auto at = [side](uint32_t x, uint32_t z) { return int32_t(z * (side + 1) + x); };
    for (uint32_t z = 0; z < side; ++z)
        for (uint32_t x = 0; x < side; ++x) {
            const int32_t a = at(x, z), b = at(x + 1, z), c = at(x + 1, z + 1), d = at(x, z + 1);
            if (flip(random)) {
                p.cells.push_back({a, b, c});
                p.cells.push_back({a, c, d});
            } else {
                p.cells.push_back({a, b, d});
                p.cells.push_back({b, c, d});
            }
        }
    return p;
}

// The mesh with every node in the one cell of a single-level tree, so that
// any position over a cell finds it.
inline NavMeshDesc flatTree(NavMeshDesc m)
{
    m.depth = 1;
    m.cells.assign(1, {});
    for (const kx::test::nav::NavNode& n : m.nodes)
        m.cells[0].push_back({uint32_t(n.index), 1});
    return m;
}

// A service built from a mesh file.
struct NavWorld {
    rNavigationMesh mesh;
    cAISvNavPathFinding service;

    explicit NavWorld(const NavMeshDesc& desc)
    {
        kx::test::nav::loadFrom(mesh, kx::test::nav::navFile(desc));
        service.build(&mesh);
    }
    explicit NavWorld(const PlainMeshDesc& desc) : NavWorld(plainMesh(desc)) {}
    // The service's transform list replaced by one matrix.
    void placeAt(const KxMatrix44& m)
    {
        nAI::deleteArray(cAISvPathFinding::DTI(), service.mpTransform, service.mNumberOfTransform);
        service.mpTransform = nAI::newArray<KxMatrix44>(cAISvPathFinding::DTI(), 1);
        service.mpTransform[0] = m;
        service.mNumberOfTransform = 1;
        service.mbUseLocalTransform = 1;
    }
};

} // namespace ai_test
