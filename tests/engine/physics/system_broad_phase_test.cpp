#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/physics/phantom.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace {

using namespace nPhysics;

// A main system whose job-thread count gives the wanted physics threads.
std::unique_ptr<sMain> mainForPhysicsThreads(uint32_t threads)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(threads >= 4 ? threads + 2 : threads);
    main->updateFrameTimer();
    return main;
}

System::InitParam worldOf(uint32_t bodies, uint32_t pairs)
{
    System::InitParam p;
    p.mBodyCapacity = bodies;
    p.mPairCapacity = pairs;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 2;
    // World box 0 +- 100 on every axis.
    p.mWorldHalfSize = {100, 100, 100};
    return p;
}

struct Scene {
    std::vector<KxVector3> min, max;
    std::vector<FilterRecord> filters;
};

Scene randomScene(uint32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-50, 45), size(1, 9);
    std::uniform_int_distribution<uint32_t> group(0, 3), bits(0, 15);
    Scene s;
    for (uint32_t i = 0; i < n; ++i) {
        const KxVector3 lo(pos(rng), pos(rng), pos(rng));
        s.min.push_back(lo);
        // Every tenth body pokes out of the world box.
        s.max.push_back(i % 10 == 3 ? KxVector3(lo.x + 20, 101, lo.z + 2)
                                    : lo + KxVector3(size(rng) * 2, size(rng), size(rng)));
        FilterRecord f;
        const uint32_t words[8] = {group(rng), bits(rng), bits(rng) | 1, ~0u, 0, bits(rng), bits(rng), ~0u};
        std::copy(words, words + 8, f.mWords);
        s.filters.push_back(f);
    }
    return s;
}

// Bodies of the scene made, active and boxed as the prediction leaves them.
void fillStep(System& system, const Scene& s)
{
    for (size_t i = 0; i < s.min.size(); ++i)
        ASSERT_NE(system.createBody(), nullptr);
    system.preStep();
    FloatBox* boxes = system.allocateBoxes();
    const uint32_t* active = system.getBodyPool().getDense();
    for (uint32_t k = 0; k < system.getActiveBodyCount(); ++k) {
        const uint32_t slot = active[k];
        *system.getFilterRecord(slot) = s.filters[slot];
        system.getSolverBody(slot)->mLinearVelocity = {1, 2, 3, 0};
        boxes[k] = {s.max[slot], slot, s.min[slot], system.getBodyFlags(slot)->mWorker};
    }
}

std::set<std::pair<uint32_t, uint32_t>> bruteForce(System& system, const Scene& s)
{
    const KxVector3 origin(0, 0, 0), scale(0.01f, 0.01f, 0.01f);
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t a = 0; a < s.min.size(); ++a) {
        for (uint32_t b = a + 1; b < s.min.size(); ++b) {
            QuantizedBox qa, qb;
            if (quantizeBodyBox({s.max[a], a, s.min[a], 0}, origin, scale, 0, &qa) &&
                quantizeBodyBox({s.max[b], b, s.min[b], 0}, origin, scale, 0, &qb) && overlaps(qa, qb) &&
                canPair(system.getFilterRecord(a)->mWords, system.getFilterRecord(b)->mWords))
                out.insert({a, b});
        }
    }
    return out;
}

// The phases over random scenes find the brute force's pairs on 1, 2, 4 and
// 8 threads; bodies poking out leave the step, the rest are listed in key order.
TEST(SystemBroadPhase, PhasesFindTheBruteForcePairsOnEveryThreadCount)
{
    const Scene scene = randomScene(600, 7);
    for (const uint32_t threads : {1u, 2u, 4u, 8u}) {
        auto main = mainForPhysicsThreads(threads);
        System system(worldOf(600, 4000));
        ASSERT_EQ(system.getThreadCount(), threads);
        fillStep(system, scene);
        const std::set<std::pair<uint32_t, uint32_t>> expected = bruteForce(system, scene);
        ASSERT_GT(expected.size(), 100u);
        const uint32_t depth = system.getArena().getDepth();

        system.chooseSweepAxis();
        system.buildBroadPhaseBoxes();
        system.reportPhantoms();
        const uint32_t inWorld = system.getInWorldCount();
        EXPECT_EQ(inWorld, 540u);
        const QuantizedBox* sorted = system.getSortedBoxes();
        for (uint32_t k = 0; k < inWorld; ++k) {
            EXPECT_EQ(system.getStepBodies()[k], sorted[k].mId);
            if (k) {
                EXPECT_LE(sorted[k - 1].mKey, sorted[k].mKey);
            }
        }
        for (uint32_t slot = 3; slot < 600; slot += 10) {
            EXPECT_TRUE(system.getBodyFlags(slot)->mWorker & kFlagOutside) << slot;
            EXPECT_EQ(system.getSolverBody(slot)->mLinearVelocity.y, 0.0f);
        }
        EXPECT_EQ(system.getSolverBody(4)->mLinearVelocity.y, 2.0f);

        system.sweepPairs();
        std::set<std::pair<uint32_t, uint32_t>> found;
        const BroadPhasePair* pairs = system.getNewPairs();
        for (uint32_t i = 0; i < system.getNewPairCount(); ++i) {
            EXPECT_EQ(pairs[i].mKey, pairs[i].mLowerId + 65536 * pairs[i].mHigherId);
            found.insert({pairs[i].mLowerId, pairs[i].mHigherId});
        }
        EXPECT_EQ(found.size(), system.getNewPairCount()) << "each pair once";
        EXPECT_EQ(found, expected) << threads << " threads";
        EXPECT_EQ(system.getArena().getDepth(), depth) << "all but the box array returned";
    }
}

TEST(SystemBroadPhase, NewPairsBeyondTheCapacityAreDropped)
{
    auto main = mainForPhysicsThreads(4);
    // Twenty boxes over each other: 190 pairs for room of 50.
    Scene s;
    for (uint32_t i = 0; i < 20; ++i) {
        s.min.push_back({0, 0, 0});
        s.max.push_back({1, 1, 1});
        FilterRecord f;
        f.mWords[0] = i;
        f.mWords[2] = f.mWords[3] = f.mWords[6] = f.mWords[7] = ~0u;
        s.filters.push_back(f);
    }
    System system(worldOf(20, 50));
    fillStep(system, s);
    system.chooseSweepAxis();
    system.buildBroadPhaseBoxes();
    system.sweepPairs();
    EXPECT_EQ(system.getNewPairCount(), 50u);
    system.getArena().pop();
}

// The record sort puts any number of records in key order, keeping every
// record, with one job up to 100 records and merges beyond.
TEST(SystemBroadPhase, SortRecordsOrdersByTheLastWord)
{
    for (const uint32_t threads : {1u, 3u, 4u, 8u}) {
        auto main = mainForPhysicsThreads(threads);
        System system(worldOf(8, 4000));
        system.preStep();
        const uint32_t depth = system.getArena().getDepth();
        std::mt19937 rng(threads);
        for (const uint32_t n : {0u, 1u, 31u, 100u, 101u, 777u, 4000u}) {
            std::vector<BroadPhasePair> records(n);
            for (uint32_t i = 0; i < n; ++i)
                records[i] = {i, 0, 0, 0, 0, 0, 0, uint32_t(rng() % (n / 2 + 1) * 7)};
            std::vector<BroadPhasePair> expected = records;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
            system.sortRecords(records.data(), n, "New Pair");
            std::multiset<uint32_t> ids;
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(records[i].mKey, expected[i].mKey) << n << " records at " << i << ", " << threads;
                ids.insert(records[i].mLowerId);
            }
            EXPECT_EQ(ids.size(), n);
            EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), n) << "a permutation";
            EXPECT_EQ(system.getArena().getDepth(), depth);
            EXPECT_EQ(system.getStepBarrier().getParticipants(), system.getThreadsInUse());
        }
    }
}

struct PhantomLog {
    std::vector<std::pair<uint32_t, float>> reports;
    std::vector<uint32_t> materials;
    int updates = 0;
    int ticks = 0;
};

void onReport(void* data, RigidBody* body, const ContactPoint& contact)
{
    auto& log = *static_cast<PhantomLog*>(data);
    log.reports.push_back({body->mIndex, contact.getDistance()});
    log.materials.push_back(std::bit_cast<uint32_t>(contact.mRows[1].w));
}

void onUpdate(void* data)
{
    ++static_cast<PhantomLog*>(data)->updates;
}

void onTick(void* data)
{
    ++static_cast<PhantomLog*>(data)->ticks;
}

ShapeList sphereList(const KxVector3& centre, float radius, uint32_t material)
{
    ShapeList list;
    list.mCount = 1;
    Shape::setSphere(list.mShapes[0], {centre.x, centre.y, centre.z, radius});
    list.mShapes[0].mMaterial = material;
    return list;
}

// One step of the broad phase with bodies at the given spheres.
void stepWithSpheres(System& system, const std::vector<std::pair<KxVector3, float>>& spheres)
{
    system.preStep();
    FloatBox* boxes = system.allocateBoxes();
    const uint32_t* active = system.getBodyPool().getDense();
    for (uint32_t k = 0; k < system.getActiveBodyCount(); ++k) {
        const uint32_t slot = active[k];
        const auto& [c, r] = spheres[slot];
        *system.getWorldShapeList(slot) = sphereList(c, r, 40 + slot);
        boxes[k] = {c + KxVector3(r, r, r), slot, c - KxVector3(r, r, r), 0};
    }
    system.chooseSweepAxis();
    system.buildBroadPhaseBoxes();
    system.reportPhantoms();
    system.sweepPairs();
    system.getArena().pop();
}

// A phantom reports the bodies its shape touches (not those whose boxes only
// overlap, nor those its filter refuses), with the body shape's material,
// and a limited phantom takes part in remaining + 1 more steps.
TEST(SystemBroadPhase, PhantomsReportTouchingBodiesAndRunOut)
{
    auto main = mainForPhysicsThreads(2);
    System system(worldOf(4, 100));
    for (int i = 0; i < 4; ++i) {
        system.createBody();
        FilterRecord& f = *system.getFilterRecord(uint32_t(i));
        f.mWords[0] = 1;
        f.mWords[2] = f.mWords[3] = f.mWords[6] = f.mWords[7] = ~0u;
    }
    system.getFilterRecord(3)->mWords[7] = system.getFilterRecord(3)->mWords[3] = 0;
    // Body 0 overlaps the phantom, body 1 only boxes it (corner), body 2 is
    // far, body 3 overlaps but is filtered out.
    const std::vector<std::pair<KxVector3, float>> spheres = {
        {{2, 0, 0}, 1.5f}, {{1.5f, 1.5f, 1.5f}, 1.0f}, {{50, 50, 50}, 1.0f}, {{0, 1, 0}, 1.0f}};

    PhantomLog log;
    Phantom phantom;
    phantom.mFilter.mWords[0] = 2;
    phantom.mFilter.mWords[2] = phantom.mFilter.mWords[3] = phantom.mFilter.mWords[6] = phantom.mFilter.mWords[7] = ~0u;
    Shape::setSphere(phantom.mShape, {0, 0, 0, 1.0f});
    phantom.mpUserData = &log;
    phantom.mpUpdate = &onUpdate;
    phantom.mpReport = &onReport;
    phantom.mpTick = &onTick;
    phantom.mActive = 1;
    phantom.mFlags = Phantom::kLimitedLifetime;
    phantom.mRemainingSteps = 2;
    system.queuePhantomAdd(&phantom);

    for (int step = 0; step < 5; ++step)
        stepWithSpheres(system, spheres);
    ASSERT_EQ(log.reports.size(), 3u) << "three steps, body 0 each";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.reports[i].first, 0u);
        EXPECT_NEAR(log.reports[i].second, -0.5f, 1e-4f);
        EXPECT_EQ(log.materials[i], 40u << 16) << "the body shape's material, high half";
    }
    EXPECT_EQ(log.updates, 3);
    EXPECT_EQ(log.ticks, 3);
    EXPECT_EQ(phantom.mActive, 0);
    EXPECT_EQ(system.getStepPhantomCount(), 0u);
}

TEST(SystemBroadPhase, PhantomWithoutAReportFunctionOrShapeOnlyTicks)
{
    Phantom p;
    PhantomLog log;
    p.mpUserData = &log;
    p.mpTick = &onTick;
    EXPECT_FALSE(p.canReport());
    p.mpReport = &onReport;
    EXPECT_FALSE(p.canReport()) << "no shape";
    Shape::setSphere(p.mShape, {0, 0, 0, 1});
    EXPECT_TRUE(p.canReport());
    // No contact: the distance stays at its start.
    EXPECT_EQ(p.closestContact(sphereList({10, 0, 0}, 1, 3)).getDistance(), 1000.0f);
    p.mActive = 1;
    p.tick();
    EXPECT_EQ(p.mActive, 1) << "unlimited";
    EXPECT_EQ(log.ticks, 1);
}

using SystemBroadPhaseDeathTest = ::testing::Test;

TEST_F(SystemBroadPhaseDeathTest, DispatchersStopOnAnAxisOtherThanXYZ)
{
    struct Case {
        System::JobFunction job;
        const char* message;
    } const cases[] = {{&jobQuantizeBoxes, "quantize aabb function variance error = 3\\."},
                       {&jobDetectPhantomPairs, "detect phantom pair function variance error = 3\\."},
                       {&jobDetectPairs, "detect pair function variance error = 3\\."}};
    System system(worldOf(4, 16));
    system.getBroadPhaseJob(0).mAxis = 3;
    for (const Case& c : cases)
        EXPECT_DEATH(c.job(system, 0), c.message);
}

} // namespace
