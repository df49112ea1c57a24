// Clipping surface triangles to a decal: uAdhesion::addTriangle over 10,000
// random floor triangles against one decal, and Boost.Geometry's
// intersection of each projected triangle with the decal's square doing the
// same clip. Both clip the same triangles; the areas are checked equal
// before timing.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/effect/adhesion.h"

namespace {

namespace bg = boost::geometry;
using Point = bg::model::d2::point_xy<double>;
using Polygon = bg::model::polygon<Point, false>;
using Box = bg::model::box<Point>;

constexpr uint32_t kTriangles = 10000;

struct Triangle {
    KxVector3 c[3];
};

// A projector looking down -y onto the square x, z in [-4, 4].
KxMatrix44 projector()
{
    return KxMatrix44({0.25f, 0, 0, 0}, {0, 0, 1, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 1});
}

const std::vector<Triangle>& triangles()
{
    static const std::vector<Triangle> all = [] {
        std::mt19937 rng(90);
        std::uniform_real_distribution<float> centre(-6.0f, 6.0f), edge(-3.0f, 3.0f);
        std::vector<Triangle> out(kTriangles);
        for (Triangle& t : out) {
            const float cx = centre(rng), cz = centre(rng);
            for (KxVector3& c : t.c)
                c = {cx + edge(rng), 0.0f, cz + edge(rng)};
        }
        return out;
    }();
    return all;
}

// The projected triangle, counter-clockwise, closed.
Polygon projected(const Triangle& t)
{
    Polygon p;
    for (const KxVector3& c : t.c)
        bg::append(p.outer(), Point(c.x / 4.0, c.z / 4.0));
    bg::append(p.outer(), Point(t.c[0].x / 4.0, t.c[0].z / 4.0));
    bg::correct(p);
    return p;
}

// Sum of the clipped world areas through the adhesion unit.
double adhesionArea(uAdhesion& unit, int32_t decal)
{
    double total = 0.0;
    for (const Triangle& t : triangles()) {
        unit.resetPools();
        decal = unit.allocDecal();
        unit.addTriangle(decal, projector(), t.c[0], t.c[1], t.c[2], {0, 1, 0}, 0.0f);
        for (const uAdhesion::Fragment* f = unit.getLiveFragments(); f; f = f->mpNext) {
            const KxVector4* v = f->mVertex;
            total += 0.5 * std::fabs(double(v[1].x - v[0].x) * (v[2].z - v[0].z) -
                                     double(v[2].x - v[0].x) * (v[1].z - v[0].z));
        }
    }
    return total;
}

double boostArea()
{
    const Box square(Point(-1, -1), Point(1, 1));
    double total = 0.0;
    for (const Triangle& t : triangles()) {
        std::vector<Polygon> out;
        bg::intersection(projected(t), square, out);
        for (const Polygon& p : out)
            total += bg::area(p) * 16.0;
    }
    return total;
}

// Both clips give the same area, or the comparison means nothing.
void checkAreas()
{
    static const bool checked = [] {
        uAdhesion unit;
        unit.allocPools(1, 64);
        const double ours = adhesionArea(unit, -1);
        const double theirs = boostArea();
        // Corners inside the square are pulled in by 1e-4 before edges are cut.
        if (std::fabs(ours - theirs) > 1e-3 * theirs) {
            std::fprintf(stderr, "clipped areas differ: %f against %f\n", ours, theirs);
            std::abort();
        }
        return true;
    }();
    (void)checked;
}

void BM_AdhesionAddTriangle(benchmark::State& state)
{
    checkAreas();
    uAdhesion unit;
    unit.allocPools(1, 64);
    for (auto _ : state) {
        for (const Triangle& t : triangles()) {
            unit.resetPools();
            const int32_t decal = unit.allocDecal();
            benchmark::DoNotOptimize(unit.addTriangle(decal, projector(), t.c[0], t.c[1], t.c[2], {0, 1, 0}, 0.0f));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}
BENCHMARK(BM_AdhesionAddTriangle);

void BM_BoostGeometryIntersection(benchmark::State& state)
{
    checkAreas();
    const Box square(Point(-1, -1), Point(1, 1));
    std::vector<Polygon> out;
    for (auto _ : state) {
        for (const Triangle& t : triangles()) {
            out.clear();
            bg::intersection(projected(t), square, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}
BENCHMARK(BM_BoostGeometryIntersection);

} // namespace
