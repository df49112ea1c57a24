#pragma once
// Way-point networks for the way trace tests: way points at given
// positions, linked in both directions along chosen pairs, in a two-level
// tree over the network's box, and a built service over them.
#include <array>
#include <utility>
#include <vector>

#include "engine/ai/navdata/ai_way_point.h"
#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace ai_test {

struct WayNetworkDesc {
    std::vector<KxVector3> points;
    // Linked both ways; the forward link carries the attribute word
    // 0x500 + from, the backward link none.
    std::vector<std::pair<uint16_t, uint16_t>> links;
    // Way points with a sphere region of the given radius.
    std::vector<std::pair<uint16_t, float>> spheres;
    float size = 40.0f;
};

inline kx::test::nav::WayDesc wayDesc(const WayNetworkDesc& d)
{
    kx::test::nav::WayDesc s;
    for (uint16_t i = 0; i < d.points.size(); ++i) {
        kx::test::nav::WayNode n;
        n.id = i;
        n.pos[0] = d.points[i].x;
        n.pos[1] = d.points[i].y;
        n.pos[2] = d.points[i].z;
        for (const auto& [from, to] : d.links) {
            const KxVector3 step = d.points[to] - d.points[from];
            if (from == i)
                n.links.push_back({to, {0x500u + from}, step.length(), 0, 0});
            else if (to == i)
                n.links.push_back({from, {}, step.length(), 0, 0});
        }
        for (const auto& [node, radius] : d.spheres)
            if (node == i) {
                n.type = 1;
                n.shape = {d.points[i].x, d.points[i].y, d.points[i].z, radius};
            }
        s.nodes.push_back(n);
    }
    s.depth = 2;
    const float box[6] = {d.size, 10, d.size, 0, -10, 0};
    std::copy(box, box + 6, s.box);
    s.cells.resize(5);
    for (uint16_t i = 0; i < d.points.size(); ++i) {
        const uint32_t quadrant = (d.points[i].x * 2 < d.size ? 0 : 1) + (d.points[i].z * 2 < d.size ? 0 : 2);
        s.cells[1 + quadrant].push_back({i, 0});
    }
    return s;
}

// A built way-point service over the network.
struct WayWorld {
    rAIWayPoint way;
    cAISvWayPathFinding service;

    explicit WayWorld(const WayNetworkDesc& d)
    {
        const bool loaded = kx::test::nav::loadFrom(way, kx::test::nav::wayFile(wayDesc(d)));
        if (loaded)
            service.build(&way);
    }
};

// An L of five way points: 0 (0, 0, 0), 1 (10, 0, 0), 2 (20, 0, 0) with a
// region of radius 4, 3 (20, 0, 10), 4 (20, 0, 20), linked in a chain.
inline WayNetworkDesc lNetwork()
{
    return {
        {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 10}, {20, 0, 20}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {{2, 4.0f}}};
}

} // namespace ai_test
