#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/physics/contact_event.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace {

using namespace nPhysics;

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
    p.mWorldHalfSize = {1000, 1000, 1000};
    return p;
}

struct Sphere {
    KxVector3 centre;
    float radius;
};

// Bodies of different groups that always pair.
void makeBodies(System& system, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_NE(system.createBody(), nullptr);
        FilterRecord& f = *system.getFilterRecord(i);
        f.mWords[0] = i;
        f.mWords[2] = f.mWords[3] = f.mWords[6] = f.mWords[7] = ~0u;
    }
}

// One step's pair phases with the bodies at the given spheres (boxes a
// margin wider than the spheres), then the contact events.
void stepPairs(System& system, const std::vector<Sphere>& spheres, float margin = 1.0f)
{
    system.preStep();
    system.allocateStaticContacts();
    FloatBox* boxes = system.allocateBoxes();
    const uint32_t* active = system.getBodyPool().getDense();
    for (uint32_t k = 0; k < system.getActiveBodyCount(); ++k) {
        const uint32_t slot = active[k];
        const Sphere& s = spheres[slot];
        ShapeList& list = *system.getWorldShapeList(slot);
        list = ShapeList{};
        list.mCount = 1;
        Shape::setSphere(list.mShapes[0], {s.centre.x, s.centre.y, s.centre.z, s.radius});
        list.mShapes[0].mMaterial = 10 + slot;
        const float r = s.radius + margin;
        boxes[k] = {s.centre + KxVector3(r, r, r), slot, s.centre - KxVector3(r, r, r),
                    system.getBodyFlags(slot)->mWorker};
    }
    system.chooseSweepAxis();
    system.buildBroadPhaseBoxes();
    system.sweepPairs();
    system.sortRecords(system.getNewPairs(), system.getNewPairCount(), "New Pair");
    system.matchPairs();
    system.runNarrowPhase();
    system.getArena().pop(); // boxes
    system.getArena().pop(); // static caches
    system.runJobs(&System::contactEventJob, System::kMaxThreads);
}

// Records every event as "<kind><body>:<lower>-<higher>".
struct EventLog : RigidBody::Listener {
    void onContactBegin(const ContactEvent& e) override { add("B", e); }
    void onContactPersist(const ContactEvent& e) override { add("P", e); }
    void onContactEnd(const ContactEvent& e) override { add("E", e); }
    void add(const char* kind, const ContactEvent& e)
    {
        const auto* pair = static_cast<const BroadPhasePair*>(e.mpPair);
        std::lock_guard lock(mutex);
        events.push_back(kind + std::to_string(body) + ":" + std::to_string(pair->mLowerId) + "-" +
                         std::to_string(pair->mHigherId));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        std::swap(out, events);
        std::sort(out.begin(), out.end());
        return out;
    }
    uint32_t body = 0;
    std::mutex mutex;
    std::vector<std::string> events;
};

std::vector<std::string> callbackEvents;
std::mutex callbackMutex;

void onCallback(uintptr_t data, const ContactEvent&)
{
    std::lock_guard lock(callbackMutex);
    callbackEvents.push_back(std::to_string(data));
}

// Begin, persist, the silent steps of a pair whose boxes overlap but whose
// shapes do not touch, persist (not begin) when they touch again, end when
// the boxes part, and an end for boxes that never touched.
TEST(SystemPairs, ContactEventsBeginPersistAndEnd)
{
    auto main = mainForPhysicsThreads(2);
    System system(worldOf(3, 64));
    makeBodies(system, 3);
    EventLog log;
    log.body = 0;
    system.getBody(0)->mpListener = &log;
    system.getBody(1)->mpContactBegin = &onCallback;
    system.getBody(1)->mpContactPersist = &onCallback;
    system.getBody(1)->mContactData = 41;
    const Sphere far{{500, 0, 0}, 1};
    const Sphere touching{{1.5f, 0, 0}, 1}, near{{2.5f, 0, 0}, 1}, apart{{10, 0, 0}, 1};
    const Sphere origin{{0, 0, 0}, 1};

    struct Step {
        Sphere second;
        std::vector<std::string> events;
        uint32_t callbacks;
    } const steps[] = {
        {touching, {"B0:0-1"}, 1}, {touching, {"P0:0-1"}, 1}, {near, {}, 0},
        {touching, {"P0:0-1"}, 1}, {apart, {"E0:0-1"}, 0},
    };
    for (const Step& s : steps) {
        stepPairs(system, {origin, s.second, far});
        EXPECT_EQ(log.take(), s.events);
        EXPECT_EQ(callbackEvents.size(), s.callbacks);
        callbackEvents.clear();
    }
    // Boxes that overlap without the shapes touching still end.
    stepPairs(system, {origin, far, {{2.5f, 0, 0}, 1}});
    EXPECT_EQ(log.take(), std::vector<std::string>{});
    stepPairs(system, {origin, far, apart});
    EXPECT_EQ(log.take(), std::vector<std::string>{"E0:0-2"});
}

// Random walks over 10,000 steps with fewer manifolds than possible pairs:
// the pairs in use and the free part always hold every manifold number
// once, a pair that lasts keeps its manifold and its contact steps never
// fall, and each pair that leaves ends once.
TEST(SystemPairs, ManifoldsAreConservedOverRandomSteps)
{
    constexpr uint32_t kBodies = 24, kPairs = 40;
    auto main = mainForPhysicsThreads(2);
    System system(worldOf(kBodies, kPairs));
    makeBodies(system, kBodies);
    std::mt19937 rng(103);
    std::uniform_real_distribution<float> start(-8, 8), walk(-0.6f, 0.6f);
    std::vector<Sphere> spheres;
    for (uint32_t i = 0; i < kBodies; ++i)
        spheres.push_back({{start(rng), start(rng), start(rng)}, 1.2f});

    std::map<uint32_t, BroadPhasePair> last;
    for (int step = 0; step < 10000; ++step) {
        for (Sphere& s : spheres) {
            s.centre = s.centre + KxVector3(walk(rng), walk(rng), walk(rng));
            s.centre = {std::clamp(s.centre.x, -8.0f, 8.0f), std::clamp(s.centre.y, -8.0f, 8.0f),
                        std::clamp(s.centre.z, -8.0f, 8.0f)};
        }
        stepPairs(system, spheres);
        const uint32_t count = system.getCurrentPairCount();
        ASSERT_LE(count, kPairs);
        const BroadPhasePair* pairs = system.getCurrentPairs();
        std::vector<uint32_t> numbers;
        std::map<uint32_t, BroadPhasePair> now;
        for (uint32_t i = 0; i < kPairs; ++i)
            numbers.push_back(pairs[i].mWord5);
        for (uint32_t i = 0; i < count; ++i) {
            if (i) {
                ASSERT_LT(pairs[i - 1].mKey, pairs[i].mKey);
            }
            now[pairs[i].mKey] = pairs[i];
            auto old = last.find(pairs[i].mKey);
            if (old != last.end()) {
                ASSERT_EQ(pairs[i].mWord5, old->second.mWord5) << "step " << step;
                ASSERT_GE(pairs[i].mWord4, old->second.mWord4);
            }
            const ContactManifold& m = system.getManifold(pairs[i].mWord5);
            ASSERT_EQ(pairs[i].mWord6, m.mState >> 28);
        }
        std::sort(numbers.begin(), numbers.end());
        for (uint32_t i = 0; i < kPairs; ++i)
            ASSERT_EQ(numbers[i], i) << "step " << step;
        std::set<uint32_t> ended;
        for (uint32_t i = 0; i < system.getEndedPairCount(); ++i)
            ended.insert(system.getEndedPairs()[i].mKey);
        ASSERT_EQ(ended.size(), system.getEndedPairCount()) << "each ends once";
        for (const auto& [key, pair] : last)
            ASSERT_EQ(ended.count(key), now.count(key) ? 0u : 1u) << "step " << step;
        last = std::move(now);
    }
}

// A pair of two sleeping bodies keeps its manifold as it stood, even when
// the shapes part inside the boxes.
TEST(SystemPairs, SleepingPairsAreLeftAlone)
{
    auto main = mainForPhysicsThreads(1);
    System system(worldOf(2, 16));
    makeBodies(system, 2);
    const Sphere a{{0, 0, 0}, 1};
    stepPairs(system, {a, {{1.5f, 0, 0}, 1}});
    ASSERT_EQ(system.getCurrentPairCount(), 1u);
    const uint32_t number = system.getCurrentPairs()[0].mWord5;
    const uint32_t state = system.getManifold(number).mState;
    ASSERT_EQ(state >> 28, 1u);
    for (uint32_t slot : {0u, 1u})
        system.getBodyFlags(slot)->mWorker |= 0x10;
    stepPairs(system, {a, {{2.8f, 0, 0}, 1}});
    ASSERT_EQ(system.getCurrentPairCount(), 1u);
    EXPECT_EQ(system.getCurrentPairs()[0].mWord5, number);
    EXPECT_EQ(system.getCurrentPairs()[0].mWord6, 1u);
    EXPECT_EQ(system.getManifold(number).mState, state);
    // Awake again, the parted shapes empty the manifold.
    for (uint32_t slot : {0u, 1u})
        system.getBodyFlags(slot)->mWorker &= ~0x10u;
    stepPairs(system, {a, {{2.8f, 0, 0}, 1}});
    EXPECT_EQ(system.getManifold(number).mState, 0u);
    EXPECT_EQ(system.getCurrentPairs()[0].mWord6, 0u);
}

} // namespace
