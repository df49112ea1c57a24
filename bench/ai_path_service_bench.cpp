// The path-finding services' quad-tree queries against brute force over
// the same data: findNode and gatherNodes on a 128 x 255 square grid
// (65280 triangles) indexed by a seven-level tree, findNearestNodes on a
// 100 x 100 grid of way points. Services are built before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/core/base/array.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;

constexpr uint32_t kLevels = 7;

template <class R>
bool loadBytes(R& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

// Lists each object in every finest cell its x-z box touches.
template <class Object, class BoxOf>
void fillTree(cAIQuadTree* tree, const KxGeomAABB& box, std::vector<Object*> objects, BoxOf boxOf)
{
    tree->initByDepth(&box, kLevels, 1);
    const uint32_t first = ((1u << (2 * (kLevels - 1))) - 1) / 3;
    std::vector<std::vector<void*>> cells(tree->getNodeNum());
    const float side = float(tree->getResolution());
    for (Object* o : objects) {
        KxVector3 lo, hi;
        boxOf(o, &lo, &hi);
        const auto col = [&](float v, float origin, float size) {
            return uint32_t(std::clamp((v - origin) / size * side, 0.0f, side - 1.0f));
        };
        for (uint32_t x = col(lo.x, tree->mOrigin.x, tree->mSize.x); x <= col(hi.x, tree->mOrigin.x, tree->mSize.x);
             ++x)
            for (uint32_t z = col(lo.z, tree->mOrigin.z, tree->mSize.z); z <= col(hi.z, tree->mOrigin.z, tree->mSize.z);
                 ++z) {
                const KxVector3 centre{tree->mOrigin.x + (float(x) + 0.5f) * tree->mSize.x / side, 0,
                                       tree->mOrigin.z + (float(z) + 0.5f) * tree->mSize.z / side};
                cells[first + tree->getCellCode(&centre)].push_back(o);
            }
    }
    for (uint32_t c = 0; c < cells.size(); ++c) {
        cAITreeBase::Node* cell = tree->getNode(c);
        if (cells[c].empty() || !cell->setEntryCount(uint32_t(cells[c].size())))
            continue;
        for (uint32_t j = 0; j < cells[c].size(); ++j)
            cell->mpEntry[j] = {1, cells[c][j]};
    }
}

struct NavFixture {
    rNavigationMesh mesh;
    cAISvNavPathFinding service;
    std::vector<KxVector3> points;
    std::vector<KxGeomAABB> boxes;

    NavFixture()
    {
        NavMeshDesc desc = gridMesh(128, 255);
        desc.depth = 0;
        desc.cells.clear();
        loadBytes(mesh, navFile(desc));
        delete mesh.mpQuadTree;
        mesh.mpQuadTree = new cAIQuadTree;
        std::vector<rNavigationMesh::nodeData*> nodes;
        for (uint32_t i = 0; i < mesh.mNumberOfNode; ++i)
            nodes.push_back(&mesh.mpNode[i]);
        const KxGeomAABB box(KxVector3{0, -1, 0}, KxVector3{128, 1, 255});
        fillTree(mesh.mpQuadTree, box, nodes, [&](rNavigationMesh::nodeData* n, KxVector3* lo, KxVector3* hi) {
            *lo = KxVector3{FLT_MAX, 0, FLT_MAX};
            *hi = KxVector3{-FLT_MAX, 0, -FLT_MAX};
            for (uint32_t k = 0; k < n->mNumberOfVertexIndex; ++k) {
                const KxVector3& v = mesh.mpVertex[n->mpVertexIndex[k]];
                lo->x = std::min(lo->x, v.x);
                lo->z = std::min(lo->z, v.z);
                hi->x = std::max(hi->x, v.x);
                hi->z = std::max(hi->z, v.z);
            }
        });
        service.build(&mesh);
        if (!service.mbBuilt)
            std::abort();
        std::mt19937 random(3);
        std::uniform_real_distribution<float> x(0.0f, 128.0f), z(0.0f, 255.0f), size(0.5f, 6.0f);
        for (int i = 0; i < 256; ++i) {
            points.push_back({x(random), 0.5f, z(random)});
            const float a = x(random), b = z(random), s = size(random);
            boxes.emplace_back(KxVector3{a, -1, b}, KxVector3{a + s, 1, b + s});
        }
    }
    bool triangle(uint32_t i, KxTriangle* t) const
    {
        return service.getCellTriangle(t, service.mpGraph->getNode(i), false);
    }
};

NavFixture& nav()
{
    static NavFixture fixture;
    return fixture;
}

void BM_FindNodeTree(benchmark::State& state)
{
    NavFixture& f = nav();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.service.findNodeUnfiltered(false, &f.points[i++ % f.points.size()], FLT_MAX, 70.0f, 0));
}

void BM_FindNodeBrute(benchmark::State& state)
{
    NavFixture& f = nav();
    size_t i = 0;
    for (auto _ : state) {
        const KxVector3& p = f.points[i++ % f.points.size()];
        const KxRay ray{p + KxVector3{0, 70.0f, 0}, {0, -1, 0}};
        float best = FLT_MAX;
        int32_t found = -1;
        for (uint32_t c = 0; c < f.service.mNumberOfCell; ++c) {
            KxTriangle t;
            float d = 0.0f;
            if (f.triangle(c, &t) && KxCollision::sweepRayTriangle(ray, t, &d, nullptr, nullptr) && d < best) {
                best = d;
                found = int32_t(c);
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_GatherNodesTree(benchmark::State& state)
{
    NavFixture& f = nav();
    size_t i = 0;
    KxArray out;
    for (auto _ : state) {
        out.clear(false);
        f.service.gatherNodes(&out, &f.boxes[i++ % f.boxes.size()], false);
        benchmark::DoNotOptimize(out.getLength());
    }
}

void BM_GatherNodesBrute(benchmark::State& state)
{
    NavFixture& f = nav();
    size_t i = 0;
    std::vector<uint32_t> out;
    for (auto _ : state) {
        out.clear();
        const KxGeomAABB& box = f.boxes[i++ % f.boxes.size()];
        for (uint32_t c = 0; c < f.service.mNumberOfCell; ++c) {
            KxTriangle t;
            if (f.triangle(c, &t) && KxCollision::testTriangleAABB(t, box.mAABB))
                out.push_back(c);
        }
        benchmark::DoNotOptimize(out.size());
    }
}

struct WayFixture {
    rAIWayPoint way;
    cAISvWayPathFinding service;
    std::vector<KxVector3> points;

    WayFixture()
    {
        WayDesc desc = wayNetwork(10000);
        desc.depth = 0;
        desc.cells.clear();
        loadBytes(way, wayFile(desc));
        std::vector<rAIWayPoint::Node*> nodes;
        for (uint32_t i = 0; i < way.mNumberOfNode; ++i) {
            way.mpNodeTable[i]->mPos = {float(i % 100) * 2.0f, 0.0f, float(i / 100) * 2.0f};
            nodes.push_back(way.mpNodeTable[i]);
        }
        delete way.mpQuadTree;
        way.mpQuadTree = new cAIQuadTree;
        const KxGeomAABB box(KxVector3{0, -1, 0}, KxVector3{200, 1, 200});
        fillTree(way.mpQuadTree, box, nodes,
                 [](rAIWayPoint::Node* n, KxVector3* lo, KxVector3* hi) { *lo = *hi = n->mPos; });
        service.build(&way);
        service.mSearchRadius = 8.0f;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> c(0.0f, 200.0f);
        for (int i = 0; i < 256; ++i)
            points.push_back({c(random), 0.0f, c(random)});
    }
};

WayFixture& wayPoints()
{
    static WayFixture fixture;
    return fixture;
}

void BM_FindNearestNodesTree(benchmark::State& state)
{
    WayFixture& f = wayPoints();
    size_t i = 0;
    KxArray out;
    for (auto _ : state) {
        out.clear(false);
        f.service.findNearestNodes(false, &f.points[i++ % f.points.size()], 5, &out, 0, 0, 0, 0);
        benchmark::DoNotOptimize(out.getLength());
    }
}

void BM_FindNearestNodesBrute(benchmark::State& state)
{
    WayFixture& f = wayPoints();
    size_t i = 0;
    std::vector<std::pair<float, uint32_t>> all(f.service.mNodeNum);
    for (auto _ : state) {
        const KxVector3& q = f.points[i++ % f.points.size()];
        for (uint32_t n = 0; n < f.service.mNodeNum; ++n) {
            const KxVector3 d = f.service.mpNode[n].mCenter - q;
            all[n] = {d.x * d.x + d.y * d.y + d.z * d.z, n};
        }
        std::partial_sort(all.begin(), all.begin() + 5, all.end());
        benchmark::DoNotOptimize(all[0].second);
    }
}

} // namespace

BENCHMARK(BM_FindNodeTree);
BENCHMARK(BM_FindNodeBrute);
BENCHMARK(BM_GatherNodesTree);
BENCHMARK(BM_GatherNodesBrute);
BENCHMARK(BM_FindNearestNodesTree);
BENCHMARK(BM_FindNearestNodesBrute);
BENCHMARK_MAIN();
