#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/grid_collision.h"
#include "engine/framework/main_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/collision/static_mesh_writer.h"

using namespace static_mesh;

namespace {

constexpr uint32_t kJobs = 120;

// One job: queries of one mesh, one height field and one grid on the
// calling thread's slot, each leaf callback starting a nested query.
struct Job : cLeafQueryContext {
    rCollision* mesh = nullptr;
    rCollisionHeightField* field = nullptr;
    cGridCollision* grid = nullptr;
    int32_t slot = 0;
    KxGeomAABB box;
    uint64_t sum = 0;

    int32_t onPart(void*, uint32_t part, void*)
    {
        sum += part * 1000;
        return mesh->queryPart(part, &box, this, static_cast<Callback>(&Job::onPair), nullptr, slot);
    }
    int32_t onPair(void*, uint32_t pair, void*)
    {
        sum += pair + 1;
        return 1;
    }
    int32_t onCell(int32_t x, int32_t z, uint32_t cell, void* nested, void*)
    {
        sum += cell * 7 + uint32_t(x) + uint32_t(z);
        if (!nested)
            field->query(&box, this, static_cast<CellCallback>(&Job::onCell), this, slot);
        return 1;
    }
    int32_t onItem(void* nested, uint32_t item, void*)
    {
        sum += item * 3;
        if (!nested)
            grid->queryItems(&box, this, static_cast<Callback>(&Job::onItem), this, slot);
        return 1;
    }

    void run(uint32_t i, int32_t onSlot)
    {
        slot = onSlot;
        const float at = float(i % 40) * 2.0f;
        box = KxGeomAABB({at, -100, at * 0.5f}, {at + 12, 100, at * 0.5f + 12});
        sum = 0;
        mesh->query(&box, this, static_cast<Callback>(&Job::onPart), nullptr, slot);
        field->query(&box, this, static_cast<CellCallback>(&Job::onCell), nullptr, slot);
        grid->queryItems(&box, this, static_cast<Callback>(&Job::onItem), nullptr, slot);
    }
};

struct Jobs : KxObject {
    Job jobs[kJobs];
    uint64_t sums[kJobs] = {};

    void run(uint32_t i)
    {
        jobs[i].run(i, sCollision::getThreadSlot());
        sums[i] = jobs[i].sum;
    }
};

} // namespace

TEST(StaticMeshConcurrency, WorkersQueryOneMeshFieldAndGridOnTheirOwnSlots)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto system = std::make_unique<sCollision>();

    SbcFile meshFile;
    meshFile.pairsPerPart = {20, 14, 30, 9};
    rCollision mesh;
    {
        Source src(meshFile.build());
        ASSERT_TRUE(mesh.read(src.reader));
    }
    SbchFile fieldFile;
    rCollisionHeightField field;
    {
        Source src(fieldFile.build().data);
        ASSERT_TRUE(field.read(src.reader));
    }
    GridFile gridFile;
    gridFile.bounds = {{0, -10, 0}, {90, 10, 60}};
    gridFile.nx = 30;
    gridFile.nz = 20;
    gridFile.items.resize(600);
    for (uint32_t c = 0; c < 600; ++c)
        gridFile.items[c] = {c, (c * 7) % 600};
    cGridCollision grid;
    {
        Source src(gridFile.build().data);
        ASSERT_TRUE(grid.read(src.reader, nullptr));
    }

    auto jobs = std::make_unique<Jobs>();
    auto sequential = std::make_unique<Jobs>();
    for (Jobs* set : {jobs.get(), sequential.get()}) {
        for (Job& j : set->jobs) {
            j.mesh = &mesh;
            j.field = &field;
            j.grid = &grid;
        }
    }
    for (uint32_t i = 0; i < kJobs; ++i) {
        sequential->jobs[i].run(i, 0);
        sequential->sums[i] = sequential->jobs[i].sum;
    }
    for (uint32_t i = 0; i < kJobs; ++i)
        main->addJob<&Jobs::run>(jobs.get(), i);
    main->runJobs();
    for (uint32_t i = 0; i < kJobs; ++i) {
        EXPECT_EQ(jobs->sums[i], sequential->sums[i]) << i;
        EXPECT_GT(sequential->sums[i], 0u) << i;
    }
    for (int32_t slot = 0; slot < cGridCollision::kSlotNum; ++slot) {
        EXPECT_EQ(grid.getDepth(slot), 0) << slot;
        EXPECT_EQ(cBVHCollision::getNesting(slot), 0) << slot;
    }
    system.reset();
    main.reset();
}
