#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/shape_contact_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "engine/math/geometry/geom_capsule.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace world_fixture;
using Keys = std::set<std::pair<int32_t, int32_t>>;

constexpr uint32_t kJobs = 32;
constexpr uint32_t kQueriesPerJob = 8;

// Each job collects the contacts of its capsules into one list, growing and
// giving back runs of the shared work pool.
class ContactWorker : public KxObject {
public:
    Keys ask(cShapeContactList& list, uint32_t q) const
    {
        sCollision::mpInstance->collectShapeContacts(capsules[q], &list, sCollision::Param());
        Keys keys;
        for (uint32_t r = 0; r < list.getCount(); ++r)
            keys.insert({list.get(r)->mPartsNo, list.get(r)->mTriangleNo});
        overflowed[q] = list.hasOverflowed();
        return keys;
    }

    void run(uint32_t job)
    {
        cShapeContactList list;
        for (uint32_t q = job * kQueriesPerJob; q < (job + 1) * kQueriesPerJob; ++q)
            answers[q] = ask(list, q);
        sCollision::freeWork(&list);
    }

    std::vector<KxGeomCapsule> capsules;
    mutable std::vector<Keys> answers;
    // Bytes, not bits: jobs write neighbouring entries.
    mutable std::vector<uint8_t> overflowed;
};

TEST(ShapeContactConcurrency, JobWorkersCollectThroughTheSharedPool)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto resources = std::make_unique<sResource>();
    auto system = std::make_unique<sCollision>();
    addBody(*system, randomMesh(41, 2, 60), kFourWide);

    ContactWorker worker;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0.0f, 45.0f), yz(0.0f, 20.0f), unit(-1.0f, 1.0f), radius(0.5f, 3.0f);
    for (uint32_t i = 0; i < kJobs * kQueriesPerJob; ++i) {
        const KxVector3 a(x(rng), yz(rng), yz(rng));
        worker.capsules.emplace_back(a, a + KxVector3(unit(rng), unit(rng), unit(rng)) * 4.0f, radius(rng));
    }
    worker.answers.resize(worker.capsules.size());
    worker.overflowed.resize(worker.capsules.size());
    std::vector<Keys> sequential;
    {
        cShapeContactList list;
        for (uint32_t i = 0; i < worker.capsules.size(); ++i)
            sequential.push_back(worker.ask(list, i));
        sCollision::freeWork(&list);
    }

    for (uint32_t j = 0; j < kJobs; ++j)
        main->addJob<&ContactWorker::run>(&worker, j);
    main->runJobs();

    size_t found = 0;
    for (uint32_t i = 0; i < worker.capsules.size(); ++i) {
        ASSERT_FALSE(worker.overflowed[i]) << i;
        EXPECT_EQ(worker.answers[i], sequential[i]) << i;
        found += sequential[i].size();
    }
    EXPECT_GT(found, 100u);
    const cWorkPool& pool = system->getWorkPool();
    for (uint32_t page = 0; page < pool.getPageCount(); page += pool.getRun(page).mLength)
        EXPECT_EQ(pool.getRun(page).mInUse, 0u) << "every run was given back";
    system.reset();
    resources.reset();
    main.reset();
}

} // namespace
