#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/collision/area_poly.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace world_fixture;

constexpr uint32_t kJobs = 48;
constexpr uint32_t kQueriesPerJob = 12;

struct Answer {
    int32_t code = 0;
    float rate = 0.0f;
    bool capsule = false;
    bool segment = false;
    int32_t polys = 0;
    int32_t sphereCode = 0;
    float sphereAt[3] = {};
    int32_t capsuleCode = 0;
    int32_t boxCode = 0;
    float boxAt[3] = {};
    uint32_t adjustCode = 0;
    float adjustAt[3] = {};
    uint32_t halvesCode = 0;
    float halvesAt[3] = {};
    uint32_t carriedCode = 0;
    float carriedAt[3] = {};

    bool operator==(const Answer&) const = default;
};

// The triangles of a random mesh as free triangles.
std::vector<KxTriangle> looseTriangles(const Mesh& mesh)
{
    std::vector<KxTriangle> out;
    for (const auto& part : mesh)
        for (const auto& pair : part)
            for (const auto& t : pair.triangles)
                out.push_back(corners(t));
    return out;
}

// Every fourth job queues moves of the mover body and a registration of a
// skinned mesh; the others run finds, checks, area queries and sweeps of
// their own share.
class QueryWorker : public KxObject {
public:
    Answer ask(uint32_t q) const
    {
        sCollision& system = *sCollision::mpInstance;
        const sCollision::Param param;
        Answer a;
        sCollision::TriangleInfo hit;
        a.code = system.findLineSegment(segments[q], q % 2 == 0, &hit, param);
        a.rate = a.code ? hit.mRate : 0.0f;
        a.capsule = system.checkCapsule({segments[q].p0, segments[q].p1, 0.5f}, param);
        a.segment = system.checkLineSegment(segments[q], param);
        sCollision::AreaPolyInfo polys[64];
        a.polys = system.getAreaPoly(KxGeomAABB(segments[q].p0, segments[q].p0 + KxVector3(2, 2, 2)), polys, 64, param);
        // Sweeps; boxes meet the placed body as oriented boxes (the
        // penetration front works in the thread's own store).
        KxVector3 swept = segments[q].p1;
        a.sphereCode = system.castSphere(swept, segments[q].p0, {0, 0, 0, 0.5f}, nullptr, param);
        a.sphereAt[0] = swept.x, a.sphereAt[1] = swept.y, a.sphereAt[2] = swept.z;
        swept = segments[q].p1;
        a.capsuleCode = system.castCapsule(swept, segments[q].p0, {{0, 0, 0}, {0, 1, 0}, 0.5f}, nullptr, param);
        swept = segments[q].p1;
        a.boxCode = system.castAABB(swept, segments[q].p0, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, nullptr, param);
        a.boxAt[0] = swept.x, a.boxAt[1] = swept.y, a.boxAt[2] = swept.z;
        // Position adjustments use the thread's own slot words.
        KxVector3 to = segments[q].p1;
        a.adjustCode = system.adjustPositionSphere(to, segments[q].p0, {0, 0, 0, 0.5f}, param);
        a.adjustAt[0] = to.x, a.adjustAt[1] = to.y, a.adjustAt[2] = to.z;
        to = segments[q].p1;
        a.halvesCode = system.adjustPositionCapsuleHalves(to, segments[q].p0, {{0, 0, 0}, {0, 1, 0}, 0.5f}, param);
        a.halvesAt[0] = to.x, a.halvesAt[1] = to.y, a.halvesAt[2] = to.z;
        // Carrying a segment down from the start: its hooks follow it into
        // every body and cell on the thread's stack.
        sCollision::Param carrying;
        carrying.setLineSegment({segments[q].p0, segments[q].p0 - KxVector3(0, 3, 0)}, false, false);
        to = segments[q].p1;
        a.carriedCode = system.adjustPositionSphere(to, segments[q].p0, {0, 0, 0, 0.5f}, carrying);
        a.carriedAt[0] = to.x, a.carriedAt[1] = to.y, a.carriedAt[2] = to.z;
        return a;
    }

    void run(uint32_t job)
    {
        if (job % 4 == 3) {
            const KxMatrix44 m = placement(float(job), {0, 40, 0});
            queued[job] = sCollision::mpInstance->moveSbc(mover, m, false);
            registered[job] = sCollision::mpInstance->getDynamicRegistry().registerBody(&late[job / 4]);
            return;
        }
        for (uint32_t k = 0; k < kQueriesPerJob; ++k)
            answers[job * kQueriesPerJob + k] = ask(job * kQueriesPerJob + k);
    }

    std::vector<KxLineSegment> segments;
    std::vector<Answer> answers;
    bool queued[kJobs] = {};
    uint32_t mover = 0;
    // Meshes registered while queries run (never built).
    uDynamicSbc late[kJobs / 4];
    sCollision::cSbcSkinMesh::cRegisterInfo* registered[kJobs] = {};
};

TEST(WorldQueryConcurrency, JobWorkersQueryWhileOthersQueueMoves)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto resources = std::make_unique<sResource>();
    auto system = std::make_unique<sCollision>();

    addBody(*system, randomMesh(61, 2, 60), kFourWide);
    const uint32_t placed = addBody(*system, randomMesh(62, 1, 60), kGrid);
    const KxMatrix44 m = placement(25.0f, {5, 0, 5});
    ASSERT_TRUE(system->moveSbcNow(placed, &m, false));
    QueryWorker worker;
    worker.mover = addBody(*system, randomMesh(63, 1, 20), kTwoChild);
    // Skinned meshes, one posed by a turned and moved joint, and a moving
    // geometry unit among the bodies.
    std::vector<std::unique_ptr<dynamic_body_fixture::Owner>> owners;
    std::vector<std::unique_ptr<uDynamicSbc>> skins;
    for (uint32_t k = 0; k < 3; ++k) {
        owners.push_back(std::make_unique<dynamic_body_fixture::Owner>(1));
        owners.back()->model.mJoints[0].mWmat = placement(40.0f * float(k), {float(k) * 12.0f, 2, 3});
        skins.push_back(std::make_unique<uDynamicSbc>());
        rDynamicSbc* data = dsc_file::load(dsc_file::loose(looseTriangles(randomMesh(70 + k, 1, 30, 12.0f))));
        ASSERT_NE(data, nullptr);
        skins.back()->setOwner(&owners.back()->model, data);
        data->release();
        skins.back()->setState(cUnit::STATE_ACTIVE);
        skins.back()->setMove(true);
    }
    system->getDynamicRegistry().update();
    auto geometryUnit = std::make_unique<uScrollCollisionGeometry>();
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 6; ++k) {
        const KxGeomSphere ball({6.0f * float(k), 8, 10}, 1.5f);
        geometryUnit->addGeometry(&ball, record);
    }
    geometryUnit->setState(cUnit::STATE_ACTIVE);
    geometryUnit->setMove(true);
    geometryUnit->init();
    system->move();

    std::mt19937 rng(9);
    std::uniform_real_distribution<float> x(-5.0f, 45.0f), yz(-5.0f, 25.0f), unit(-1.0f, 1.0f);
    for (uint32_t i = 0; i < kJobs * kQueriesPerJob; ++i) {
        const KxVector3 a(x(rng), yz(rng), yz(rng));
        worker.segments.push_back({a, a + KxVector3(unit(rng), unit(rng), unit(rng)) * 15.0f});
    }
    std::vector<Answer> sequential;
    for (uint32_t i = 0; i < kJobs * kQueriesPerJob; ++i)
        sequential.push_back(worker.ask(i));
    worker.answers.resize(sequential.size());

    for (uint32_t j = 0; j < kJobs; ++j)
        main->addJob<&QueryWorker::run>(&worker, j);
    main->runJobs();

    int hits = 0;
    int adjusted = 0;
    int boxes = 0;
    for (uint32_t j = 0; j < kJobs; ++j) {
        if (j % 4 == 3) {
            EXPECT_TRUE(worker.queued[j]) << j;
            EXPECT_NE(worker.registered[j], nullptr) << j;
            continue;
        }
        for (uint32_t k = 0; k < kQueriesPerJob; ++k) {
            const uint32_t q = j * kQueriesPerJob + k;
            EXPECT_TRUE(worker.answers[q] == sequential[q]) << q;
            hits += sequential[q].code != 0;
            adjusted += sequential[q].adjustCode != 0;
            boxes += sequential[q].boxCode != 0;
        }
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(adjusted, 20);
    EXPECT_GT(boxes, 20);
    int skinned = 0, units = 0;
    for (uint32_t q = 0; q < sequential.size(); ++q) {
        sCollision::TriangleInfo hit;
        if (system->findLineSegment(worker.segments[q], q % 2 == 0, &hit, sCollision::Param()) != 0) {
            skinned += hit.mbDynamic;
            units += hit.mpGeometryUnit != nullptr && !hit.mpPartsData;
        }
    }
    EXPECT_GT(skinned, 10) << "the queries met the skinned meshes";
    EXPECT_GT(units, 3) << "and the unit";

    // The registrations queued on the workers' slots are all taken in.
    sCollision::cSbcSkinMesh& registry = system->getDynamicRegistry();
    const uint32_t before = registry.getRegisteredNum();
    registry.flushRegistrations();
    EXPECT_EQ(registry.getRegisteredNum(), before + kJobs / 4);
    for (sCollision::cSbcSkinMesh::cRegisterInfo* r : worker.registered)
        if (r)
            registry.unregisterBody(r);
    registry.flushRemovals();
    EXPECT_EQ(registry.getRegisteredNum(), before);

    // The queued moves land in the step, the last one queued by slot order
    // winning; afterwards the mover answers where it now lies.
    system->move();
    const sCollision::Sbc* body = system->getSbcArray().getSbc(worker.mover);
    ASSERT_TRUE(body->mMoveMatrix.mFlgValid);
    EXPECT_EQ(body->mMoveMatrix.getMatrix(0)->m[3][1], 40.0f);
    EXPECT_EQ(system->getPendingCount(sCollision::REQUEST_MOVE), 0);
    skins.clear();
    geometryUnit.reset();
    system.reset();
    resources.reset();
    main.reset();
}

} // namespace
