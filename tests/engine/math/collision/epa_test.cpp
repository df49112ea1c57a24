#include "engine/math/collision/epa.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Face = KxCollisionEpa::Face;
using Simplex = KxCollisionGjk::Simplex;

::testing::AssertionResult isOpposite(const KxVector3& a, const KxVector3& b)
{
    return vectorNear(a, -b, 0.0f);
}

// An EPA state in its own memory (the storage is large for the stack).
struct EpaFixture {
    std::unique_ptr<KxCollisionEpa::Storage> storage = std::make_unique<KxCollisionEpa::Storage>();
    KxCollisionEpa epa{0.001f};
    EpaFixture() { epa.useStorage(*storage); }
};

// Builds a closed polytope from vertices and faces (indices in winding
// order) and links every edge to the face that runs it the other way.
void buildPolytope(KxCollisionEpa& epa, const std::vector<KxVector3>& vertices,
                   const std::vector<std::array<uint16_t, 3>>& faces)
{
    for (const KxVector3& v : vertices)
        ASSERT_TRUE(epa.addVertex(v, v, KxVector3::ZERO));
    std::vector<Face*> made;
    for (const auto& f : faces) {
        Face* face = epa.makeFace(f[0], f[1], f[2]);
        ASSERT_NE(face, nullptr);
        made.push_back(face);
    }
    for (Face* f : made) {
        for (uint32_t e = 0; e < 3; ++e) {
            for (Face* g : made) {
                for (uint32_t k = 0; k < 3; ++k) {
                    if (g->vertex[k] == f->vertex[(e + 1) % 3] && g->vertex[(k + 1) % 3] == f->vertex[e]) {
                        KxCollisionEpa::link(f, e, g, k);
                    }
                }
            }
        }
    }
}

// A cone: a ring of n vertices at y = −0.5 around the origin, the apex at
// y = 1, the bottom closed by a fan from ring vertex 0. apexFirst chooses
// the vertex order of the side faces, (apex, i, i+1) or (i, i+1, apex): it
// decides which edge a walk around the side takes first.
void buildCone(KxCollisionEpa& epa, uint16_t n, bool apexFirst)
{
    std::vector<KxVector3> vertices;
    for (uint16_t i = 0; i < n; ++i) {
        const float angle = 2.0f * float(M_PI) * float(i) / float(n);
        vertices.push_back({std::cos(angle), -0.5f, -std::sin(angle)});
    }
    vertices.push_back({0, 1, 0});
    std::vector<std::array<uint16_t, 3>> faces;
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t next = uint16_t((i + 1) % n);
        faces.push_back(apexFirst ? std::array<uint16_t, 3>{n, i, next} : std::array<uint16_t, 3>{i, next, n});
    }
    for (uint16_t k = 1; k + 1 < n; ++k)
        faces.push_back({0, uint16_t(k + 1), k});
    buildPolytope(epa, vertices, faces);
}

TEST(EpaPolytope, ContainsOriginOnlyStrictlyInside)
{
    struct Case {
        const char* name;
        KxVector3 shift;
        bool inside;
    };
    // The face (1, 2, 3) lies in the plane x + y + z = −1: shifted by a third
    // on each axis it passes through the origin.
    const Case cases[] = {{"centred", {0, 0, 0}, true},
                          {"off centre", {0.3f, -0.2f, 0.1f}, true},
                          {"on a face plane", {1.0f / 3, 1.0f / 3, 1.0f / 3}, false},
                          {"outside", {5, 0, 0}, false}};
    const KxVector3 p[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    for (const Case& c : cases) {
        const KxVector3& shift = c.shift;
        EXPECT_EQ(KxCollisionEpa::containsOrigin(p[0] + shift, p[1] + shift, p[2] + shift, p[3] + shift), c.inside)
            << c.name;
    }
    EXPECT_FALSE(KxCollisionEpa::containsOrigin({1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {2, 2, 0})) << "flat";
}

TEST(EpaPolytope, MakeFaceFillsThePlaneAndRefusesDegenerateOnes)
{
    EpaFixture f;
    KxCollisionEpa& epa = f.epa;
    epa.addVertex({0, 2, 0}, {}, {});
    epa.addVertex({1, 2, 0}, {}, {});
    epa.addVertex({0, 2, 1}, {}, {});
    epa.addVertex({2, 2, 0}, {}, {});
    Face* face = epa.makeFace(0, 2, 1);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(vectorNear(face->normal, {0, 1, 0}));
    EXPECT_FLOAT_EQ(face->offset, -2.0f);
    EXPECT_TRUE(vectorNear(face->closest, {0, 2, 0}));
    EXPECT_FLOAT_EQ(face->distSq, 4.0f);
    EXPECT_TRUE(face->originBehind);
    EXPECT_EQ(face->slot, 0u);
    EXPECT_EQ(epa.activeCount, 1u);
    EXPECT_EQ(epa.makeFace(0, 1, 3), nullptr) << "collinear";
    EXPECT_EQ(epa.activeCount, 1u);
}

TEST(EpaPolytope, FacePoolAndVertexArraysAreBounded)
{
    EpaFixture f;
    KxCollisionEpa& epa = f.epa;
    for (uint32_t i = 0; i < KxCollisionEpa::kMaxVertices; ++i) {
        ASSERT_TRUE(epa.addVertex({float(i), float(i * i % 7), 1}, {}, {}));
    }
    EXPECT_FALSE(epa.addVertex({}, {}, {})) << "a 129th vertex";
    EXPECT_EQ(epa.vertexCount, KxCollisionEpa::kMaxVertices);

    for (uint32_t i = 0; i < KxCollisionEpa::kMaxFaces; ++i)
        ASSERT_NE(epa.makeFace(0, 1, 2), nullptr);
    EXPECT_EQ(epa.makeFace(0, 1, 2), nullptr) << "pool and spare list empty";
    // A removed face comes back from the spare list.
    epa.active[5]->removed = true;
    Face* removed = epa.active[5];
    epa.findClosestFace();
    EXPECT_EQ(epa.spareCount, 1u);
    EXPECT_EQ(epa.makeFace(0, 1, 3), removed);
    EXPECT_FALSE(removed->removed);
}

TEST(EpaPolytope, SelectClosestFaceSkipsRemovedFacesAndKeepsTheFirstTie)
{
    EpaFixture f;
    KxCollisionEpa& epa = f.epa;
    const float heights[] = {3, 1, 2, 1, 0.5f};
    for (float h : heights) {
        epa.addVertex({0, h, 0}, {}, {});
        epa.addVertex({1, h, 0}, {}, {});
        epa.addVertex({0, h, 1}, {}, {});
    }
    for (uint32_t i = 0; i < 5; ++i)
        epa.makeFace(3 * i, 3 * i + 1, 3 * i + 2);
    Face* nearest = epa.active[4];
    nearest->removed = true;
    const uint32_t index = epa.findClosestFace();
    EXPECT_EQ(epa.activeCount, 4u);
    EXPECT_EQ(epa.spareCount, 1u);
    EXPECT_EQ(epa.spare[0], nearest);
    EXPECT_FLOAT_EQ(epa.active[index]->distSq, 1.0f);
    EXPECT_EQ(epa.active[index]->vertex[0], 3u) << "the first of the two at height 1";
}

TEST(EpaHorizon, WalkGivesOneClosedLoopOfEdges)
{
    EpaFixture fixture;
    KxCollisionEpa& epa = fixture.epa;
    buildCone(epa, 8, false);
    // A point above the apex sees the eight side faces.
    const KxVector3 w{0, 10, 0};
    Face* f = epa.active[0];
    f->removed = true;
    for (uint32_t k = 0; k < 3; ++k)
        ASSERT_TRUE(epa.findHorizon(f, k, w));
    ASSERT_EQ(epa.horizonCount, 8u);
    for (uint32_t h = 0; h < 8; ++h) {
        const KxCollisionEpa::HorizonEdge& edge = epa.horizon[h];
        const KxCollisionEpa::HorizonEdge& next = epa.horizon[(h + 1) % 8];
        // Each edge starts where the next one ends, so the new faces close up.
        EXPECT_EQ(edge.face->vertex[edge.edge], next.face->vertex[(next.edge + 1) % 3]) << h;
        EXPECT_FALSE(edge.face->removed);
    }
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(epa.active[i]->removed) << "side face " << i;
}

TEST(EpaHorizon, RunningOutOfHorizonOrStackFailsTheWalk)
{
    struct Case {
        const char* name;
        bool apexFirst;
        bool horizonFull;
    };
    // 65 side faces and 63 bottom faces: all 128 faces of the pool. A point
    // above the apex sees the 65 side faces.
    const Case cases[] = {{"horizon of 65 edges", false, true}, {"walk 64 faces deep", true, false}};
    for (const Case& c : cases) {
        EpaFixture fixture;
        KxCollisionEpa& epa = fixture.epa;
        buildCone(epa, 65, c.apexFirst);
        ASSERT_EQ(epa.facesTaken, 128u);
        Face* f = epa.active[0];
        f->removed = true;
        bool ok = true;
        for (uint32_t k = 0; k < 3 && ok; ++k)
            ok = epa.findHorizon(f, k, {0, 10, 0});
        EXPECT_FALSE(ok) << c.name;
        if (c.horizonFull) {
            EXPECT_EQ(epa.horizonCount, KxCollisionEpa::kMaxHorizon) << c.name;
        } else {
            EXPECT_LT(epa.horizonCount, 4u) << c.name << ": the stack ran out first";
        }
    }
}

// ---- Runs on two cylinders ----

KxCylinder upright(float x)
{
    return {{x, 0, 0}, {x, 2, 0}, 1.0f};
}

Simplex segmentSimplex(KxCollisionGjk::CylinderPair& pair)
{
    Simplex s;
    const KxVector3 w0 = KxCollisionGjk::supportCylinderCylinder(pair, {1, 0, 0});
    KxCollisionGjk::addPoint(s, w0, pair.supportA, pair.supportB);
    const KxVector3 w1 = KxCollisionGjk::supportCylinderCylinder(pair, {-1, 0, 0});
    KxCollisionGjk::addPoint(s, w1, pair.supportA, pair.supportB);
    return s;
}

TEST(EpaRun, CylinderPairFromEverySimplexSize)
{
    // The simplices GJK runs leave for overlapping upright cylinders: one
    // point (surfaces within the margin: no polytope), a segment (axes 1.9
    // apart), a triangle (also shifted along the axis); a tetrahedron from
    // four supports around a deep overlap.
    const KxCylinder a = upright(0);
    Simplex bySize[5];
    KxCylinder partner[5];
    const KxCylinder runs[] = {upright(2.05f), upright(1.9f), {{1.9f, 0.3f, 0}, {1.9f, 2.3f, 0}, 1}};
    for (const KxCylinder& b : runs) {
        KxCollisionGjk gjk;
        ASSERT_TRUE(gjk.contactCylinderCylinder(a, b, nullptr, nullptr));
        bySize[gjk.getSimplex().count] = gjk.getSimplex();
        partner[gjk.getSimplex().count] = b;
    }
    partner[4] = upright(0.5f);
    {
        KxCollisionGjk::CylinderPair pair{&a, &partner[4], {}, {}};
        for (const KxVector3& d :
             {KxVector3{1, 1, 1}, KxVector3{1, -1, -1}, KxVector3{-1, 1, -1}, KxVector3{-1, -1, 1}}) {
            const KxVector3 w = KxCollisionGjk::supportCylinderCylinder(pair, d.getNormalized());
            ASSERT_TRUE(KxCollisionGjk::addPoint(bySize[4], w, pair.supportA, pair.supportB));
        }
        ASSERT_TRUE(KxCollisionEpa::containsOrigin(bySize[4].w[0], bySize[4].w[1], bySize[4].w[2], bySize[4].w[3]));
    }
    for (uint32_t count = 1; count <= 4; ++count) {
        if (bySize[count].count != count) {
            ADD_FAILURE() << "no simplex of " << count << " points";
            continue;
        }
        const KxCylinder& b = partner[count];
        KxCollisionGjk::CylinderPair pair{&a, &b, {}, {}};
        KxCollisionEpa epa(0.001f);
        KxContactInfo infoA, infoB;
        if (count == 1) {
            EXPECT_FALSE(epa.solveCylinderCylinder(pair, bySize[count], &infoA, &infoB));
            EXPECT_FALSE(infoA.hit || infoB.hit);
            continue;
        }
        ASSERT_TRUE(epa.solveCylinderCylinder(pair, bySize[count], &infoA, &infoB)) << count;
        // Side contact: the axes' horizontal distance against the radii.
        const float gap = std::hypot(b.p0.x, b.p0.z) - 2.0f;
        EXPECT_NEAR(infoA.depth, gap, 0.01f) << count;
        EXPECT_EQ(infoB.depth, infoA.depth);
        const KxVector3 towardsB = KxVector3{b.p0.x, 0, b.p0.z}.getNormalized();
        // The normal joins the witness points, which a polytope over the round
        // side places within a few thousandths.
        EXPECT_TRUE(vectorNear(infoA.normal, towardsB, 0.06f)) << count;
        EXPECT_TRUE(isOpposite(infoA.normal, infoB.normal)) << count;
        EXPECT_TRUE(infoA.hit && infoB.hit);
    }
}

TEST(EpaRun, FailuresLeaveTheRecordsAlone)
{
    // Cylinders 5 apart: a single point cannot be grown around the origin.
    const KxCylinder a = upright(0), b = upright(5.0f);
    KxCollisionGjk::CylinderPair pair{&a, &b, {}, {}};
    Simplex empty;
    Simplex one;
    KxCollisionGjk::addPoint(one, KxCollisionGjk::supportCylinderCylinder(pair, {1, 0, 0}), pair.supportA,
                             pair.supportB);
    // A tetrahedron that does not hold the origin.
    Simplex away;
    for (const KxVector3& p : {KxVector3{5, 0, 0}, KxVector3{6, 0, 0}, KxVector3{5, 1, 0}, KxVector3{5, 0, 1}}) {
        KxCollisionGjk::addPoint(away, p, p, KxVector3::ZERO);
    }
    for (const Simplex* s : {&empty, &one, &away}) {
        KxCollisionEpa epa(0.001f);
        KxContactInfo infoA, infoB;
        EXPECT_FALSE(epa.solveCylinderCylinder(pair, *s, &infoA, &infoB)) << s->count;
        EXPECT_EQ(infoA.depth, FLT_MAX);
        EXPECT_FALSE(infoA.hit || infoB.hit);
    }
}

TEST(EpaRun, WithinTheMarginReportsTheGapTowardsThePartner)
{
    const KxCylinder a = upright(0), b = upright(2.05f);
    KxCollisionGjk::CylinderPair pair{&a, &b, {}, {}};
    KxCollisionEpa epa(0.001f);
    KxContactInfo infoA, infoB;
    ASSERT_TRUE(epa.solveCylinderCylinder(pair, segmentSimplex(pair), &infoA, &infoB));
    EXPECT_NEAR(infoA.depth, 0.05f, 0.01f);
    EXPECT_TRUE(vectorNear(infoA.normal, {1, 0, 0}, 0.03f));
    EXPECT_TRUE(isOpposite(infoA.normal, infoB.normal));
}

TEST(EpaRun, StoppedRunTakesItsResultFromTheRemovedFace)
{
    // With a tolerance no face can meet, the run keeps growing over the curved
    // side until the face pool runs out; the face it stops on has just been
    // removed and its memory is the first handed out again, so a result read
    // from that slot would come from a new face beyond the surface.
    const KxCylinder a = upright(0), b = upright(1.9f);
    KxCollisionGjk::CylinderPair pair{&a, &b, {}, {}};
    KxCollisionEpa epa(-1.0f);
    KxContactInfo infoA, infoB;
    ASSERT_TRUE(epa.solveCylinderCylinder(pair, segmentSimplex(pair), &infoA, &infoB));
    EXPECT_EQ(epa.facesTaken, KxCollisionEpa::kMaxFaces) << "the pool ran out";
    EXPECT_LT(epa.vertexCount, KxCollisionEpa::kMaxVertices);
    EXPECT_NEAR(infoA.depth, -0.1f, 0.005f);
    EXPECT_TRUE(vectorNear(infoA.normal, {1, 0, 0}, 1e-2f));
}

TEST(EpaRun, BuffersComeFromTheCollisionAllocatorAndGoBack)
{
    KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::COLLISION);
    ASSERT_NE(allocator, nullptr);
    const uint32_t before = allocator->getUsedSize();
    const KxCylinder a = upright(0), b = upright(1.9f);
    KxCollisionGjk::CylinderPair pair{&a, &b, {}, {}};
    {
        KxCollisionEpa epa(0.001f);
        KxContactInfo infoA;
        ASSERT_TRUE(epa.solveCylinderCylinder(pair, segmentSimplex(pair), &infoA, nullptr));
        EXPECT_GT(allocator->getUsedSize(), before);
    }
    EXPECT_EQ(allocator->getUsedSize(), before);
}

} // namespace
