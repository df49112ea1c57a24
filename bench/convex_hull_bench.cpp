// The penetration stage after GJK against libccd's ccdGJKPenetration on the
// same 10k overlapping box-box and capsule-box pairs, and the hull support
// climb against a linear scan and Bullet's btConvexHullShape for hulls of 8,
// 64 and 512 vertices (edge graphs from Bullet's hull computer).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <ccd/ccd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/convex/convex_hull.h"
#include "engine/collision/convex/geom_convex_hull.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"

namespace {

constexpr int kPairs = 10000;

struct Box {
    KxVector3 centre;
    KxVector3 axis[3];
    KxVector3 extent;
};
struct Capsule {
    KxVector3 p0, p1;
    float r;
};

void boxSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const auto* b = static_cast<const Box*>(obj);
    const KxVector3 d{float(dir->v[0]), float(dir->v[1]), float(dir->v[2])};
    const float e[3] = {b->extent.x, b->extent.y, b->extent.z};
    KxVector3 p = b->centre;
    for (int i = 0; i < 3; ++i)
        p += b->axis[i] * (d.dot(b->axis[i]) > 0 ? e[i] : -e[i]);
    ccdVec3Set(out, p.x, p.y, p.z);
}
void capsuleSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const auto* c = static_cast<const Capsule*>(obj);
    const KxVector3 d{float(dir->v[0]), float(dir->v[1]), float(dir->v[2])};
    const KxVector3& end = d.dot(c->p0) > d.dot(c->p1) ? c->p0 : c->p1;
    const KxVector3 p = end + d.getNormalized() * c->r;
    ccdVec3Set(out, p.x, p.y, p.z);
}
void boxCentre(const void* obj, ccd_vec3_t* c)
{
    const auto* b = static_cast<const Box*>(obj);
    ccdVec3Set(c, b->centre.x, b->centre.y, b->centre.z);
}
void capsuleCentre(const void* obj, ccd_vec3_t* c)
{
    const auto* k = static_cast<const Capsule*>(obj);
    const KxVector3 m = (k->p0 + k->p1) * 0.5f;
    ccdVec3Set(c, m.x, m.y, m.z);
}

Box randomBox(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(-0.8f, 0.8f), ext(0.3f, 1.5f), ang(-3.14159f, 3.14159f);
    KxMatrix44 m;
    m.setEulerTranslation({ang(rng), ang(rng), ang(rng)}, {pos(rng), pos(rng), pos(rng)});
    Box b;
    b.centre = {m.m[3][0], m.m[3][1], m.m[3][2]};
    for (int i = 0; i < 3; ++i)
        b.axis[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
    b.extent = {ext(rng), ext(rng), ext(rng)};
    return b;
}

KxGeomOBB geomOf(const Box& b)
{
    KxMatrix44 m;
    for (int i = 0; i < 3; ++i)
        m.setRow(i, {b.axis[i], 0.0f});
    m.setRow(3, {b.centre, 1.0f});
    return KxGeomOBB(m, b.extent);
}

struct Pairs {
    std::vector<Box> a;
    std::vector<Box> boxes;
    std::vector<Capsule> capsules;
    std::vector<std::unique_ptr<KxGeomOBB>> geomA, geomB;
    std::vector<std::unique_ptr<KxGeomCapsule>> geomC;

    Pairs()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-0.8f, 0.8f), len(0.2f, 1.0f), rad(0.2f, 0.7f);
        for (int i = 0; i < kPairs; ++i) {
            a.push_back(randomBox(rng));
            boxes.push_back(randomBox(rng));
            const KxVector3 c{pos(rng), pos(rng), pos(rng)};
            const KxVector3 axis = KxVector3{pos(rng), pos(rng), pos(rng)}.getNormalized() * len(rng);
            capsules.push_back({c - axis, c + axis, rad(rng)});
            geomA.push_back(std::make_unique<KxGeomOBB>(geomOf(a.back())));
            geomB.push_back(std::make_unique<KxGeomOBB>(geomOf(boxes.back())));
            geomC.push_back(std::make_unique<KxGeomCapsule>(capsules.back().p0, capsules.back().p1, capsules.back().r));
        }
    }
};

const Pairs& pairs()
{
    static const Pairs p;
    return p;
}

void kxPenetration(benchmark::State& state, bool capsule)
{
    const Pairs& p = pairs();
    KxCollisionGjk gjk;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kPairs; ++i) {
            KxContactInfo ia, ib;
            const KxGeomConvex& other =
                capsule ? static_cast<const KxGeomConvex&>(*p.geomC[i]) : static_cast<const KxGeomConvex&>(*p.geomB[i]);
            hits += gjk.contactConvex(*p.geomA[i], other, &ia, &ib);
            benchmark::DoNotOptimize(ia.depth);
        }
    }
    state.counters["hits"] = hits;
}

void ccdPenetration(benchmark::State& state, bool capsule)
{
    const Pairs& p = pairs();
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.support1 = boxSupport;
    ccd.center1 = boxCentre;
    ccd.support2 = capsule ? capsuleSupport : boxSupport;
    ccd.center2 = capsule ? capsuleCentre : boxCentre;
    ccd.max_iterations = 64;
    ccd.epa_tolerance = 0.001;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kPairs; ++i) {
            const void* other = capsule ? static_cast<const void*>(&p.capsules[i]) : &p.boxes[i];
            ccd_real_t depth;
            ccd_vec3_t dir, pos;
            hits += ccdGJKPenetration(&p.a[i], other, &ccd, &depth, &dir, &pos) == 0;
            benchmark::DoNotOptimize(depth);
        }
    }
    state.counters["hits"] = hits;
}

void BM_EpaBoxBox(benchmark::State& s)
{
    kxPenetration(s, false);
}
void BM_CcdBoxBox(benchmark::State& s)
{
    ccdPenetration(s, false);
}
void BM_EpaCapsuleBox(benchmark::State& s)
{
    kxPenetration(s, true);
}
void BM_CcdCapsuleBox(benchmark::State& s)
{
    ccdPenetration(s, true);
}
BENCHMARK(BM_EpaBoxBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CcdBoxBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpaCapsuleBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CcdCapsuleBox)->Unit(benchmark::kMillisecond);

// ---- hull support ----

void u32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void f32(std::vector<uint8_t>& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(b, v);
}

// Points on a sphere (every one a hull vertex), the hull and its edges from
// Bullet's hull computer, written as a "hul" file and loaded.
struct Hull {
    std::vector<KxVector3> points;
    rConvexHull* resource = new rConvexHull;
    cGeomConvexHull geom;
    std::unique_ptr<btConvexHullShape> bullet;

    explicit Hull(int n)
    {
        std::mt19937 rng(n);
        std::normal_distribution<float> g;
        std::vector<float> coords;
        for (int i = 0; i < n; ++i) {
            const KxVector3 p = KxVector3{g(rng), g(rng), g(rng)}.getNormalized();
            coords.insert(coords.end(), {p.x, p.y, p.z});
        }
        btConvexHullComputer computer;
        computer.compute(coords.data(), 3 * sizeof(float), n, 0, 0);
        const int v = computer.vertices.size();
        std::vector<std::vector<uint32_t>> rows(v);
        for (int i = 0; i < computer.edges.size(); ++i) {
            const btConvexHullComputer::Edge& e = computer.edges[i];
            rows[e.getSourceVertex()].push_back(uint32_t(e.getTargetVertex()));
        }
        bullet = std::make_unique<btConvexHullShape>();
        std::vector<uint8_t> b;
        u32(b, rConvexHull::kMagic);
        u32(b, 2);
        u32(b, v);
        uint32_t stride = 0;
        for (int i = 0; i < v; ++i) {
            const btVector3& p = computer.vertices[i];
            points.push_back({float(p.x()), float(p.y()), float(p.z())});
            bullet->addPoint(p, false);
            f32(b, float(p.x()));
            f32(b, float(p.y()));
            f32(b, float(p.z()));
        }
        bullet->recalcLocalAabb();
        for (const auto& r : rows) {
            u32(b, uint32_t(r.size()));
            stride = std::max(stride, uint32_t(r.size()));
        }
        u32(b, stride);
        for (const auto& r : rows)
            for (uint32_t k : r)
                u32(b, k);
        for (int i = 0; i < 10; ++i)
            f32(b, i < 3 ? 1.0f : i < 6 ? -1.0f : i < 9 ? 0.0f : 1.0f);
        KxMemoryStream stream(b.data(), uint32_t(b.size()), KxMemoryStream::FLAG_READ);
        resource->load(&stream);
        geom.setResource(resource);
    }
    ~Hull()
    {
        geom.setResource(nullptr);
        resource->release();
    }
};

std::vector<KxVector3> directions()
{
    std::mt19937 rng(9);
    std::normal_distribution<float> g;
    std::vector<KxVector3> d(1024);
    for (KxVector3& v : d)
        v = {g(rng), g(rng), g(rng)};
    return d;
}

void BM_HullClimb(benchmark::State& state)
{
    Hull hull(int(state.range(0)));
    const std::vector<KxVector3> dirs = directions();
    for (auto _ : state)
        for (const KxVector3& d : dirs)
            benchmark::DoNotOptimize(hull.geom.getSupport(d));
    state.counters["vertices"] = double(hull.points.size());
}

void BM_HullLinearScan(benchmark::State& state)
{
    Hull hull(int(state.range(0)));
    const std::vector<KxVector3> dirs = directions();
    for (auto _ : state) {
        for (const KxVector3& d : dirs) {
            const KxVector3* best = &hull.points[0];
            for (const KxVector3& p : hull.points)
                if (p.dot(d) > best->dot(d))
                    best = &p;
            benchmark::DoNotOptimize(best);
        }
    }
}

void BM_HullBullet(benchmark::State& state)
{
    Hull hull(int(state.range(0)));
    const std::vector<KxVector3> dirs = directions();
    for (auto _ : state)
        for (const KxVector3& d : dirs)
            benchmark::DoNotOptimize(hull.bullet->localGetSupportingVertexWithoutMargin({d.x, d.y, d.z}));
}

BENCHMARK(BM_HullClimb)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_HullLinearScan)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_HullBullet)->Arg(8)->Arg(64)->Arg(512);

} // namespace
