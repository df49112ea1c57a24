#include "engine/sound/sound_request_ring.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/resource.h"
#include "engine/model/model.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

// A resource whose references the test can watch; starts with one held.
class TestResource : public cResource {};

SoundRequestEntry requestFor(cResource* resource, int32_t number)
{
    SoundRequestEntry record;
    record.resource = resource;
    record.requestNo = number;
    record.kind = 1;
    return record;
}

std::vector<int32_t> drainNumbers(cSoundRequestRing& ring)
{
    std::vector<int32_t> numbers;
    ring.drain([&](const SoundRequestEntry& record) { numbers.push_back(record.requestNo); });
    return numbers;
}

struct RingFixture : ::testing::Test {
    std::recursive_mutex updateLock;
    cSoundRequestRing ring{"SeEntry", updateLock};
    TestResource* resource = new TestResource;

    ~RingFixture() override { resource->release(); }
};

TEST_F(RingFixture, HoldsOneRecordLessThanItsCapacityAndDropsTheRest)
{
    ring.resize(128);
    for (int32_t i = 0; i < 130; ++i) {
        ring.append(requestFor(resource, i));
    }
    EXPECT_EQ(ring.getWaitingCount(), 127u);
    EXPECT_EQ(ring.getDropCount(), 3u);
    EXPECT_EQ(resource->getRefCount(), 1 + 127);

    // Draining makes room again, across the wrap.
    ring.commit();
    EXPECT_EQ(drainNumbers(ring).size(), 127u);
    EXPECT_EQ(resource->getRefCount(), 1);
    for (int32_t i = 0; i < 127; ++i) {
        EXPECT_TRUE(ring.append(requestFor(resource, i)));
    }
    EXPECT_FALSE(ring.append(requestFor(resource, 127)));
}

TEST_F(RingFixture, ConsumerSeesOnlyCommittedRecordsInAppendOrder)
{
    ring.resize(8);
    ring.append(requestFor(resource, 1));
    ring.append(requestFor(resource, 2));
    EXPECT_TRUE(drainNumbers(ring).empty());
    ring.commit();
    ring.append(requestFor(resource, 3)); // after the commit: next frame
    EXPECT_EQ(drainNumbers(ring), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(resource->getRefCount(), 2);
    ring.commit();
    EXPECT_EQ(drainNumbers(ring), (std::vector<int32_t>{3}));
    EXPECT_EQ(resource->getRefCount(), 1);
}

TEST_F(RingFixture, ForEachCommittedLeavesTheRecordsInPlace)
{
    ring.resize(8);
    ring.append(requestFor(resource, 4));
    ring.append(requestFor(resource, 5));
    ring.commit();
    std::vector<int32_t> seen;
    ring.forEachCommitted([&](const SoundRequestEntry& record) { seen.push_back(record.requestNo); });
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(ring.getCommittedCount(), 2u);
}

TEST_F(RingFixture, ClearAndResizeDiscardEveryWaitingRecordAndItsReference)
{
    ring.resize(8);
    ring.append(requestFor(resource, 1));
    ring.commit();
    ring.append(requestFor(resource, 2));
    ring.clear();
    EXPECT_EQ(ring.getWaitingCount(), 0u);
    EXPECT_EQ(resource->getRefCount(), 1);
    ring.commit();
    EXPECT_TRUE(drainNumbers(ring).empty());

    ring.append(requestFor(resource, 3));
    ring.commit();
    ring.append(requestFor(resource, 4));
    ring.resize(4);
    EXPECT_EQ(ring.getCapacity(), 4u);
    EXPECT_EQ(ring.getWaitingCount(), 0u);
    EXPECT_EQ(resource->getRefCount(), 1);
    ring.commit();
    EXPECT_TRUE(drainNumbers(ring).empty());

    // The same capacity keeps what waits.
    ring.append(requestFor(resource, 5));
    ring.resize(4);
    EXPECT_EQ(ring.getWaitingCount(), 1u);
}

void* failingAllocate(size_t, size_t)
{
    return nullptr;
}

void unusedFree(void*) {}

TEST(SoundRequestRingDeathTest, AllocationFailureIsFatalWithTheRingsMessage)
{
    for (const char* name : {"SeEntry", "StreamEntry"}) {
        EXPECT_EXIT(
            {
                std::recursive_mutex updateLock;
                cSoundRequestRing ring(name, updateLock, failingAllocate, unusedFree);
                ring.resize(16);
            },
            ::testing::ExitedWithCode(1), std::string("Snddrv : Error : ") + name + " allocate failed");
    }
}

// --- sSound's request operations ---

uint32_t bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

struct Expected {
    const char* name;
    std::function<void(sSound&, cResource*)> queue;
    bool isStream;
    int32_t kind;
    int32_t subKind;
    uint8_t followLinks;
    std::vector<uint32_t> payload;
};

TEST(SoundRequestOperations, QueueTheirKindSubKindAndPayload)
{
    const float minus6 = std::pow(10.0f, -0.3f);
    const std::vector<Expected> cases = {
        {"requestSe",
         [](sSound& s, cResource* r) { s.requestSe(r, 3, 9, KxVector3(1, 2, 3)); },
         false,
         1,
         1,
         0,
         {bits(1), bits(2), bits(3), 0, 0}},
        {"requestSe2D", [](sSound& s, cResource* r) { s.requestSe2D(r, 3, 9); }, false, 1, 0, 0, {0, 0, 0, 0, 0}},
        {"stopSe", [](sSound& s, cResource* r) { s.stopSe(r, 3, 9, true); }, false, 3, 0, 1, {0, 0, 0, 0, 0}},
        {"releaseSe", [](sSound& s, cResource* r) { s.releaseSe(r, 3, 9, false); }, false, 3, 1, 0, {0, 0, 0, 0, 0}},
        {"fadeOutSe",
         [](sSound& s, cResource* r) { s.fadeOutSe(r, 3, 9, 250, true); },
         false,
         3,
         2,
         1,
         {250, 0, 0, 0, 0}},
        {"pauseSe", [](sSound& s, cResource* r) { s.pauseSe(r, 3, 9, false); }, false, 4, -1, 0, {0, 0, 0, 0, 0}},
        {"resumeSe", [](sSound& s, cResource* r) { s.resumeSe(r, 3, 9, false); }, false, 5, -1, 0, {0, 0, 0, 0, 0}},
        {"setSePosition",
         [](sSound& s, cResource* r) { s.setSePosition(r, 3, 9, KxVector3(4, 5, 6), true); },
         false,
         6,
         0,
         1,
         {bits(4), bits(5), bits(6), 0, 0}},
        {"setSeVolume dB",
         [](sSound& s, cResource* r) { s.setSeVolume(r, 3, 9, -6.0f, false, true); },
         false,
         6,
         2,
         0,
         {bits(minus6), 0, 0, 0, 0}},
        {"setSeVolume -96 dB",
         [](sSound& s, cResource* r) { s.setSeVolume(r, 3, 9, -96.0f, false, true); },
         false,
         6,
         2,
         0,
         {bits(0.0f), 0, 0, 0, 0}},
        {"setSeReverbSend",
         [](sSound& s, cResource* r) { s.setSeReverbSend(r, 3, 9, 0.5f, false, false); },
         false,
         6,
         5,
         0,
         {bits(0.5f), 0, 0, 0, 0}},
        {"setSeLfeLevel",
         [](sSound& s, cResource* r) { s.setSeLfeLevel(r, 3, 9, 0.25f, false, false); },
         false,
         6,
         40,
         0,
         {bits(0.25f), 0, 0, 0, 0}},
        {"setSePan",
         [](sSound& s, cResource* r) { s.setSePan(r, 3, 9, 100, false); },
         false,
         6,
         8,
         0,
         {100, 0, 0, 0, 0}},
        {"addSePitch",
         [](sSound& s, cResource* r) { s.addSePitch(r, 3, 9, -1200, false); },
         false,
         6,
         11,
         0,
         {uint32_t(-1200), 0, 0, 0, 0}},
        {"setSeLocalOffset",
         [](sSound& s, cResource* r) { s.setSeLocalOffset(r, 3, 9, KxVector4(1, 2, 3, 4), false); },
         false,
         6,
         30,
         0,
         {bits(1), bits(2), bits(3), bits(4), 0}},
        {"setSeRequestVolume",
         [](sSound& s, cResource* r) { s.setSeRequestVolume(r, 3, 9, 0.5f, true); },
         false,
         6,
         38,
         1,
         {bits(0.5f), bits(0.5f), bits(0.5f), 0, 0}},
        {"setSeUserValue",
         [](sSound& s, cResource* r) { s.setSeUserValue(r, 3, 9, 1, 77, false); },
         false,
         6,
         15,
         0,
         {1, 77, 0, 0, 0}},
        {"requestStream",
         [](sSound& s, cResource* r) { s.requestStream(r, 3, 9, KxVector3(7, 8, 9)); },
         true,
         1,
         1,
         0,
         {bits(7), bits(8), bits(9), 0, 0}},
        {"requestStream2D",
         [](sSound& s, cResource* r) { s.requestStream2D(r, 3, 9); },
         true,
         1,
         0,
         0,
         {0, 0, 0, 0, 0}},
        {"stopStream", [](sSound& s, cResource* r) { s.stopStream(r, 3, 9, true); }, true, 3, 0, 1, {0, 0, 0, 0, 0}},
        {"pauseStream",
         [](sSound& s, cResource* r) { s.pauseStream(r, 3, 9, false); },
         true,
         4,
         -1,
         0,
         {0, 0, 0, 0, 0}},
        {"postStreamKind5",
         [](sSound& s, cResource* r) { s.postStreamKind5(r, 3, 9, false); },
         true,
         5,
         -1,
         0,
         {0, 0, 0, 0, 0}},
        {"fadeStream dB",
         [](sSound& s, cResource* r) { s.fadeStream(r, 3, 9, 500, -6.0f, 0.0f, -120.0f, false, true); },
         true,
         7,
         0,
         0,
         {500, bits(minus6), bits(1.0f), bits(0.0f), 0}},
        {"setStreamValue",
         [](sSound& s, cResource* r) { s.setStreamValue(r, 3, 9, 300, false); },
         true,
         7,
         4,
         0,
         {300, 0, 0, 0, 0}},
        {"setStreamPosition",
         [](sSound& s, cResource* r) { s.setStreamPosition(r, 3, 9, KxVector3(1, 0, 0), false); },
         true,
         6,
         0,
         0,
         {bits(1), bits(0), bits(0), 0, 0}},
        {"setStreamVolume",
         [](sSound& s, cResource* r) { s.setStreamVolume(r, 3, 9, 0.5f, true, false); },
         true,
         6,
         2,
         1,
         {bits(0.5f), 0, 0, 0, 0}},
        {"setStreamPan",
         [](sSound& s, cResource* r) { s.setStreamPan(r, 3, 9, 0, false); },
         true,
         6,
         8,
         0,
         {0, 0, 0, 0, 0}},
        {"setStreamStartOffset",
         [](sSound& s, cResource* r) { s.setStreamStartOffset(r, 3, 9, 44100, true); },
         true,
         6,
         26,
         1,
         {44100, 0, 0, 0, 0}},
        {"setStreamEffectRoute",
         [](sSound& s, cResource* r) { s.setStreamEffectRoute(r, 3, 9, true); },
         true,
         6,
         48,
         0,
         {1, 0, 0, 0, 0}},
    };
    ParkedSound parked;
    sSound& sound = parked.sound;
    TestResource* resource = new TestResource;
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        c.queue(sound, resource);
        sound.move();
        cSoundRequestRing& ring = c.isStream ? sound.getStreamRing() : sound.getSeRing();
        cSoundRequestRing& other = c.isStream ? sound.getSeRing() : sound.getStreamRing();
        EXPECT_EQ(other.getCommittedCount(), 0u);
        std::vector<SoundRequestEntry> seen;
        ring.drain([&](const SoundRequestEntry& record) { seen.push_back(record); });
        ASSERT_EQ(seen.size(), 1u);
        const SoundRequestEntry& record = seen[0];
        EXPECT_EQ(record.resource, resource);
        EXPECT_EQ(record.requestNo, 3);
        EXPECT_EQ(record.owner, 9);
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.subKind, c.subKind);
        EXPECT_EQ(record.followLinks, c.followLinks);
        EXPECT_EQ(std::vector<uint32_t>(record.payload, record.payload + 5), c.payload);
    }
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}

void noteStart(void*, uintptr_t) {}

TEST(SoundRequestOperations, StartCarriesItsCallbackAndOrientationFollowsAsALinkedParameter)
{
    ParkedSound parked;
    sSound& sound = parked.sound;
    const KxQuaternion q(0.0f, 0.5f, 0.0f, 0.5f);
    sound.requestSeOriented(nullptr, 2, 5, KxVector3(1, 1, 1), q, noteStart, 42);
    sound.move();
    std::vector<SoundRequestEntry> seen;
    sound.getSeRing().drain([&](const SoundRequestEntry& record) { seen.push_back(record); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].callback, &noteStart);
    EXPECT_EQ(seen[0].callbackArg, 42u);
    EXPECT_EQ(seen[1].kind, 6);
    EXPECT_EQ(seen[1].subKind, 24);
    EXPECT_EQ(seen[1].followLinks, 1);
    EXPECT_EQ(seen[1].callback, nullptr);
    EXPECT_EQ(seen[1].payload[3], bits(0.5f));

    // Room for one record: the sound starts without its orientation.
    sound.setSeEntryNum(2);
    EXPECT_EQ(sound.getSeEntryNum(), 2u);
    sound.requestSeOriented(nullptr, 2, 5, KxVector3(1, 1, 1), q);
    sound.move();
    seen.clear();
    sound.getSeRing().drain([&](const SoundRequestEntry& record) { seen.push_back(record); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(sound.getSeRing().getDropCount(), 1u);
}

TEST(SoundRequestOperations, JointStartsCarryTheJointPositionAndLoseADeadModelAtTheFrameStep)
{
    ParkedSound parked;
    sSound& sound = parked.sound;
    uModel alive;
    uModel dying;
    for (uModel* model : {&alive, &dying}) {
        model->mPos = KxVector3(3, 4, 5);
        model->move();
        model->setState(cUnit::STATE_ACTIVE);
    }
    sound.requestSeOnJoint(nullptr, 1, 2, &alive, 6);
    sound.requestSeOnJoint(nullptr, 1, 3, &dying, -1);
    sound.requestStreamOnJoint(nullptr, 1, 4, &dying, 2);
    dying.setState(cUnit::STATE_DYING);
    sound.move();

    std::vector<SoundRequestEntry> se;
    sound.getSeRing().drain([&](const SoundRequestEntry& record) { se.push_back(record); });
    ASSERT_EQ(se.size(), 2u);
    EXPECT_EQ(se[0].kind, 1);
    EXPECT_EQ(se[0].subKind, 2);
    EXPECT_EQ(std::vector<uint32_t>(se[0].payload, se[0].payload + 5),
              (std::vector<uint32_t>{bits(3), bits(4), bits(5), 0, 6}));
    EXPECT_EQ(se[0].model, &alive);
    EXPECT_EQ(se[1].model, nullptr); // starts at the stored position only
    EXPECT_EQ(se[1].payload[0], bits(3));
    std::vector<SoundRequestEntry> stream;
    sound.getStreamRing().drain([&](const SoundRequestEntry& record) { stream.push_back(record); });
    ASSERT_EQ(stream.size(), 1u);
    EXPECT_EQ(stream[0].model, nullptr);
    EXPECT_EQ(stream[0].payload[4], 2u);
}

TEST(SoundFrameStep, CommitsBothRingsAndDiscardsWhilePausedUnlessASkipStepIsPending)
{
    auto main = std::make_unique<sMain>();
    ParkedSound parked;
    sSound& sound = parked.sound;
    EXPECT_EQ(sound.getSeEntryNum(), 128u);
    EXPECT_EQ(sound.getStreamEntryNum(), 32u);

    sound.requestSe2D(nullptr, 1, -1);
    sound.requestStream2D(nullptr, 1, -1);
    EXPECT_EQ(sound.getSeRing().getCommittedCount(), 0u);
    sound.move();
    EXPECT_EQ(sound.getSeRing().getCommittedCount(), 1u);
    EXPECT_EQ(sound.getStreamRing().getCommittedCount(), 1u);

    // Paused: everything waiting is dropped, committed or not.
    main->setPause(true);
    main->updateFrameTimer();
    sound.requestSe2D(nullptr, 2, -1);
    sound.move();
    EXPECT_TRUE(sound.isPaused());
    EXPECT_EQ(sound.getSeRing().getWaitingCount(), 0u);
    EXPECT_EQ(sound.getStreamRing().getWaitingCount(), 0u);

    // A pending frame-skip step keeps sound running for that frame.
    main->step();
    main->updateFrameTimer();
    sound.requestSe2D(nullptr, 3, -1);
    sound.move();
    EXPECT_FALSE(sound.isPaused());
    EXPECT_EQ(drainNumbers(sound.getSeRing()), (std::vector<int32_t>{3}));

    main->setPause(false);
}

} // namespace
