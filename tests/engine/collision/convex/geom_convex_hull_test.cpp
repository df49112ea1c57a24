#include "engine/collision/convex/geom_convex_hull.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/convex_hull_3.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <random>

#include "engine/collision/convex/convex_hull.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/collision/convex/hull_writer.h"

using namespace hull_file;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

// A hull over random points: CGAL's hull, its edges as the adjacency.
HullDesc cgalHull(uint32_t points, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Kernel::Point_3> cloud;
    for (uint32_t i = 0; i < points; ++i)
        cloud.emplace_back(u(rng) * 2, u(rng), u(rng) * 0.5);
    Mesh mesh;
    CGAL::convex_hull_3(cloud.begin(), cloud.end(), mesh);
    HullDesc d;
    for (Mesh::Vertex_index v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        d.vertices.push_back({float(p.x()), float(p.y()), float(p.z())});
        std::vector<uint32_t> row;
        for (Mesh::Vertex_index n : CGAL::vertices_around_target(mesh.halfedge(v), mesh))
            row.push_back(uint32_t(n));
        d.neighbours.push_back(row);
    }
    return d;
}

std::unique_ptr<rConvexHull> load(const HullDesc& d)
{
    auto hull = std::make_unique<rConvexHull>();
    EXPECT_TRUE(loadBytes(*hull, d.build()));
    return hull;
}

KxMatrix44 rigid(std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> ang(-3.14159f, 3.14159f), pos(-20.0f, 20.0f);
    KxMatrix44 m;
    m.setEulerTranslation({ang(rng), ang(rng), ang(rng)}, {pos(rng), pos(rng), pos(rng)});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= scale;
    return m;
}

} // namespace

TEST(GeomConvexHull, ClimbReachesTheBruteForceMaximum)
{
    std::mt19937 rng(31);
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (const uint32_t points : {8u, 40u, 300u}) {
        for (int shape = 0; shape < 4; ++shape) {
            const HullDesc d = cgalHull(points, rng);
            auto hull = load(d);
            cGeomConvexHull geom;
            geom.setResource(hull.get());
            geom.setOffset({0.25f, -0.5f, 1.0f});
            geom.setTransform(rigid(rng, shape % 2 ? 2.5f : 1.0f));
            for (int k = 0; k < 50; ++k) {
                const KxVector3 dir{g(rng), g(rng), g(rng)};
                const KxVector3 s = geom.getSupport(dir);
                float best = -FLT_MAX;
                for (const KxVector3& v : d.vertices)
                    best = std::max(best, dir.dot(geom.getTransform().transformPoint(v + geom.getOffset())));
                ASSERT_NEAR(dir.dot(s), best, 1e-3f * (1.0f + std::fabs(best))) << points << " " << k;
                EXPECT_EQ(s.w, 0.0f);
            }
        }
    }
}

TEST(GeomConvexHull, TiesDoNotMoveTheClimb)
{
    // Vertex order starting at (0, 1, 1): along +x the first improving
    // neighbour is (1, 1, 1), and moves within the +x face tie at 0.
    HullDesc cube = unitCube();
    HullDesc rotated = cube;
    const uint32_t first = 6; // (0, 1, 1)
    for (uint32_t i = 0; i < 8; ++i) {
        rotated.vertices[i] = cube.vertices[i ^ first];
        rotated.neighbours[i] = {(i ^ first ^ 1u) ^ first, (i ^ first ^ 2u) ^ first, (i ^ first ^ 4u) ^ first};
    }
    struct Case {
        const char* name;
        const HullDesc* desc;
        KxVector3 dir;
        KxVector3 expected;
    };
    const Case cases[] = {
        {"diagonal", &cube, {1, 1, 1}, {1, 1, 1}},
        {"diagonal, other order", &rotated, {1, 1, 1}, {1, 1, 1}},
        {"+x from (0,0,0)", &cube, {1, 0, 0}, {1, 0, 0}},
        {"+x from (0,1,1)", &rotated, {1, 0, 0}, {1, 1, 1}},
        {"zero direction stays at vertex 0", &rotated, {0, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        auto hull = load(*c.desc);
        cGeomConvexHull geom;
        geom.setResource(hull.get());
        const KxVector3 s = geom.getSupport(c.dir);
        EXPECT_EQ(s.x, c.expected.x) << c.name;
        EXPECT_EQ(s.y, c.expected.y) << c.name;
        EXPECT_EQ(s.z, c.expected.z) << c.name;
    }
    cGeomConvexHull empty;
    EXPECT_EQ(empty.getSupport({1, 2, 3}).x, 0.0f);
}

TEST(GeomConvexHull, SingularTransformKeepsTheIdentityInverse)
{
    auto hull = load(unitCube());
    cGeomConvexHull geom;
    geom.setResource(hull.get());
    KxMatrix44 flat;
    flat.m[1][1] = 0.0f; // squashes y: determinant 0
    flat.m[3][0] = 5.0f;
    geom.setTransform(flat);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(geom.getInvTransform().m[r][c], r == c ? 1.0f : 0.0f);
    // The direction is used as given: +y picks a y = 1 vertex, then squashed.
    const KxVector3 s = geom.getSupport({0, 1, 0});
    EXPECT_EQ(s.x, 5.0f);
    EXPECT_EQ(s.y, 0.0f);
}

TEST(GeomConvexHull, BoxAndSphereFollowTheTransform)
{
    auto hull = load(unitCube());
    std::mt19937 rng(4);
    for (int round = 0; round < 20; ++round) {
        cGeomConvexHull geom;
        geom.setResource(hull.get());
        geom.setOffset({1, 0, -2});
        const float scale = round % 2 ? 3.0f : 1.0f;
        geom.setTransform(rigid(rng, scale));
        KxVector3 min, max;
        geom.getAABB(&min, &max);
        KxVector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const KxVector3& v : unitCube().vertices) {
            const KxVector3 p = geom.getTransform().transformPoint(v + geom.getOffset());
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        EXPECT_NEAR(min.x, lo.x, 1e-4f);
        EXPECT_NEAR(min.z, lo.z, 1e-4f);
        EXPECT_NEAR(max.y, hi.y, 1e-4f);
        EXPECT_EQ(min.w, 0.0f);
        const KxVector4 sphere = geom.getBoundingSphere();
        const KxVector3 centre = geom.getTransform().transformPoint(KxVector3{0.5f, 0.5f, 0.5f} + geom.getOffset());
        EXPECT_NEAR(sphere.x, centre.x, 1e-4f);
        EXPECT_NEAR(sphere.w, 0.8660254f * scale, 1e-4f);
    }
    // Without a resource: the transformed offset, radius 0.
    cGeomConvexHull bare;
    bare.setOffset({1, 2, 3});
    KxMatrix44 shift;
    shift.m[3][0] = 10.0f;
    bare.setTransform(shift);
    KxVector3 min, max;
    bare.getAABB(&min, &max);
    EXPECT_EQ(min.x, 11.0f);
    EXPECT_EQ(max.z, 3.0f);
    const KxVector4 s = bare.getBoundingSphere();
    EXPECT_EQ(s.x, 11.0f);
    EXPECT_EQ(s.w, 0.0f);
}

TEST(GeomConvexHull, TransformedAndCopyKeepResourceAndOffset)
{
    auto a = load(unitCube());
    auto b = load(unitCube());
    cGeomConvexHull source, target;
    source.setResource(a.get());
    KxMatrix44 m;
    m.m[3][1] = 2.0f;
    source.setTransform(m);
    target.setResource(b.get());
    target.setOffset({7, 7, 7});
    KxMatrix44 turn;
    turn.m[0][0] = 0;
    turn.m[0][1] = 1;
    turn.m[1][0] = -1;
    turn.m[1][1] = 0;
    target.transform(source, turn);
    EXPECT_EQ(target.getResource(), b.get());
    EXPECT_EQ(target.getOffset().x, 7.0f);
    // Translation (0, 2, 0) then the turn: (-2, 0, 0).
    EXPECT_EQ(target.getTransform().m[3][0], -2.0f);
    EXPECT_EQ(target.getInvTransform().m[3][0], 0.0f);
    target.copy(source);
    EXPECT_EQ(target.getTransform().m[3][1], 2.0f);
    EXPECT_EQ(target.getInvTransform().m[3][1], -2.0f);
    EXPECT_EQ(target.getResource(), b.get());
    EXPECT_EQ(target.getOffset().y, 7.0f);
}

TEST(GeomConvexHull, HoldsOneReferenceAndIsMadeForTypeTen)
{
    auto* hull = new rConvexHull;
    {
        cGeomConvexHull geom;
        geom.setResource(hull);
        EXPECT_EQ(hull->getRefCount(), 2);
        geom.setResource(hull);
        EXPECT_EQ(hull->getRefCount(), 2);
    }
    EXPECT_EQ(hull->getRefCount(), 1);
    hull->release();

    std::unique_ptr<KxGeometry> made(KxGeometry::createByType(10));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOf(&cGeomConvexHull::DTI()));
    EXPECT_EQ(made->getType(), 10u);
    auto* geom = static_cast<cGeomConvexHull*>(made.get());
    EXPECT_EQ(geom->getMargin(), 0.04f);
    EXPECT_EQ(geom->getResource(), nullptr);
    EXPECT_EQ(geom->getTransform().m[2][2], 1.0f);

    // The two properties, by name and type.
    KxPropertyList list;
    geom->registerProperties(&list);
    const KxProperty* resource = list.find("Resource");
    const KxProperty* transform = list.find("Transform");
    ASSERT_NE(resource, nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->mType, 19);
    EXPECT_EQ(resource->mAttr & 0x90, 0x90);
    // Writing the transform through its property keeps the inverse in step.
    KxMatrix44 m;
    m.m[3][2] = 4.0f;
    transform->setMatrix44(m);
    EXPECT_EQ(geom->getInvTransform().m[3][2], -4.0f);
}
