#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/scheduler.h"
#include "engine/framework/unit_system.h"
#include "tests/engine/framework/manual_clock.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/framework/scheduler_target.h"
#include "tests/engine/framework/sdl_writer.h"

namespace {

using namespace test_sdl;

// A main system with one registered class reference, found by system tracks.
class TestMain : public sMain {
public:
    void registerProperties(KxPropertyList* list) override
    {
        sMain::registerProperties(list);
        list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpService", mpService));
    }
    KxObject* mpService = nullptr;
};

constexpr uint32_t kTargetLine = 3;

// Track 0 of most files: the unit the property tracks animate.
Track targetTrack(uint64_t groups = 0)
{
    Track t;
    t.kind = rScheduler::KIND_UNIT;
    t.lineOrOwner = kTargetLine;
    t.name = "target";
    t.classOrElement = TargetUnit::DTI().getID();
    t.groups = groups;
    return t;
}

Track propertyTrack(uint8_t kind, const char* name, std::vector<uint32_t> keys, std::vector<std::string> values)
{
    Track t;
    t.kind = kind;
    t.name = name;
    t.keys = std::move(keys);
    t.values = std::move(values);
    return t;
}

class Timeline : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        main = new TestMain;
        main->setClock(clock);
        units = new sUnit(8, 64);
        timeline = new uScheduler;
        units->getLine(0).setParallel(false);
        units->addBottom(0, timeline, 0);
    }
    void TearDown() override
    {
        delete units;
        delete main;
        ResourceFixture::TearDown();
    }
    // Loads the file through the resource system and hands it to the
    // timeline, which keeps the only reference.
    rScheduler* play(const File& file)
    {
        const std::string name = "tl" + std::to_string(mFiles++);
        writeNative("sdl/" + name + ".sdl", write(file).bytes);
        auto* r = static_cast<rScheduler*>(get(rScheduler::DTI(), ("sdl\\" + name).c_str(), sResource::FLAG_LOAD_NOW));
        EXPECT_NE(r, nullptr);
        EXPECT_TRUE(r && r->isLoaded());
        timeline->setScheduler(r);
        if (r)
            r->release();
        return r;
    }
    // One step applied at frame.
    void stepAt(float frame)
    {
        timeline->setFrameF(frame);
        timeline->move();
    }
    TargetUnit* target() const { return static_cast<TargetUnit*>(timeline->getUnit(0)); }

    ManualClock clock;
    TestMain* main = nullptr;
    sUnit* units = nullptr;
    uScheduler* timeline = nullptr;
    int mFiles = 0;
};

TEST_F(Timeline, ScalarKeysByMode)
{
    const struct {
        const char* what;
        uint8_t kind;
        std::vector<uint32_t> keys;
        std::vector<std::string> values;
        float frame;
        double expected;
    } cases[] = {
        {"float linear", 9, {key(0, 3), key(10, 3)}, {f32(0), f32(10)}, 5.0f, 5.0},
        {"float count", 9, {key(0, 1)}, {f32(0)}, 12.0f, 12.0},
        {"float count at a part frame", 9, {key(2, 4)}, {f32(1)}, 4.5f, 3.5},
        {"float step", 9, {key(0, 0), key(10, 3)}, {f32(2), f32(10)}, 9.0f, 2.0},
        {"float linear on the last key", 9, {key(0, 3)}, {f32(7)}, 30.0f, 7.0},
        {"float before the first key", 9, {key(5, 0)}, {f32(7)}, 4.0f, 0.0},
        // Catmull-Rom halfway: (-p0 + 9 p1 + 9 p2 - p3) / 16.
        {"float smooth",
         9,
         {key(0, 5), key(10, 5), key(20, 5), key(30, 5)},
         {f32(0), f32(4), f32(2), f32(8)},
         15.0f,
         (-0.0 + 9 * 4 + 9 * 2 - 8) / 16.0},
        {"double linear", 10, {key(0, 3), key(4, 3)}, {f64(1.0), f64(3.0)}, 1.0f, 1.5},
        {"int count", 6, {key(3, 1)}, {u32(10)}, 7.0f, 14.0},
        {"int linear truncates", 6, {key(0, 3), key(3, 3)}, {u32(0), u32(10)}, 1.0f, 3.0},
        {"int smooth is linear", 6, {key(0, 5), key(4, 5)}, {u32(0), u32(8)}, 1.0f, 2.0},
        {"int unknown mode", 6, {key(0, 9)}, {u32(5)}, 1.0f, 0.0},
        {"long count", 7, {key(0, 1)}, {u64(1ull << 40)}, 2.0f, double((1ull << 40) + 2)},
    };
    for (const auto& c : cases) {
        const char* property = c.kind == 9 ? "mFloat" : c.kind == 10 ? "mDouble" : c.kind == 6 ? "mInt" : "mLong";
        File f;
        f.frames = 100;
        f.tracks = {targetTrack(), propertyTrack(c.kind, property, c.keys, c.values)};
        play(f);
        stepAt(c.frame);
        TargetUnit* t = target();
        ASSERT_NE(t, nullptr) << c.what;
        const double got = c.kind == 9 ? t->mFloat : c.kind == 10 ? t->mDouble : c.kind == 6 ? t->mInt : t->mLong;
        EXPECT_NEAR(got, c.expected, 1e-5) << c.what;
    }
}

TEST_F(Timeline, VectorMatrixBoolTextObjectAndArrayKeys)
{
    KxMatrix44 m1;
    m1.m[3][0] = 10.0f;
    std::string mats[2];
    for (const KxMatrix44* m : {&KxMatrix44::IDENTITY, static_cast<const KxMatrix44*>(&m1)})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                mats[m == &m1] += f32(m->m[r][c]);
    Track array = propertyTrack(9, "mArr", {key(0, 0)}, {f32(6.5f)});
    array.classOrElement = 2;
    Track text = propertyTrack(14, "mText", {key(0, 0), key(4, 0)}, {});
    text.texts = {"first", "second"};
    File f;
    f.frames = 100;
    f.tracks = {
        targetTrack(),
        propertyTrack(8, "mVec", {key(0, 3), key(10, 3)}, {vec(0, 0, 0, 0), vec(10, 20, 30, 40)}),
        propertyTrack(16, "mMat", {key(0, 3), key(10, 3)}, {mats[0], mats[1]}),
        propertyTrack(11, "mFlag", {key(0, 0), key(3, 0)}, {std::string(1, '\x02'), std::string(1, '\x03')}),
        propertyTrack(12, "mpRef", {key(0, 0), key(5, 0)}, {u32(0), u32(0)}),
        array,
        text,
    };
    f.tracks[4].values[1] = u32(0); // none
    play(f);
    stepAt(5.0f);
    TargetUnit* t = target();
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->mVec.y, 10.0f);
    EXPECT_FLOAT_EQ(t->mVec.w, 20.0f);
    EXPECT_FLOAT_EQ(t->mMat.m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(t->mMat.m[0][0], 1.0f);
    EXPECT_TRUE(t->mFlag); // bit 0 of 3
    EXPECT_EQ(t->mpRef, nullptr);
    EXPECT_FLOAT_EQ(t->mArr[2], 6.5f);
    EXPECT_FLOAT_EQ(t->mArr[0], 0.0f);
    EXPECT_STREQ(t->mText.getText(), "second");
    stepAt(2.0f);
    EXPECT_FALSE(t->mFlag); // bit 0 of 2
    EXPECT_STREQ(t->mText.getText(), "first");
}

TEST_F(Timeline, ObjectKeysNameTheObjectsOfTracks)
{
    File f;
    f.frames = 10;
    Track second = targetTrack();
    second.name = "other";
    f.tracks = {targetTrack(), second, propertyTrack(12, "mpRef", {key(0, 0)}, {u32(1)})};
    play(f);
    stepAt(0.0f);
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->mpRef, timeline->getUnit(1));
    EXPECT_NE(target()->mpRef, nullptr);
}

TEST_F(Timeline, EventKeyFiresOnceWhenReached)
{
    File f;
    f.frames = 100;
    f.tracks = {targetTrack(), propertyTrack(15, "Fire", {key(5, 2)}, {u32(42)})};
    play(f);
    timeline->mSpeed = 1.0f;
    timeline->setPause(false);
    std::vector<float> frames;
    for (float frame : {4.5f, 5.5f, 6.0f, 6.5f}) {
        timeline->setFrameF(frame);
        timeline->move();
        frames.push_back(frame);
    }
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->mFired, (std::vector<uint32_t>{42}));
}

TEST_F(Timeline, MarkerHoldsTheLastWholeFrameBeforeIt)
{
    Track marker;
    marker.kind = rScheduler::KIND_LABEL;
    marker.keys = {key(10, 0), key(20, 0)};
    File f;
    f.frames = 30;
    f.marker = 2;
    f.tracks = {targetTrack(), propertyTrack(9, "mFloat", {key(0, 1)}, {f32(0)}), marker};
    play(f);
    const struct {
        float frame;
        float applied;
    } steps[] = {{9.0f, 9.0f}, {9.5f, 9.0f}, {10.0f, 10.0f}, {10.5f, 10.5f}};
    for (const auto& s : steps) {
        stepAt(s.frame);
        EXPECT_FLOAT_EQ(target()->mFloat, s.applied) << s.frame;
    }
    timeline->mMarkerAdjust = false;
    stepAt(9.5f);
    EXPECT_FLOAT_EQ(target()->mFloat, 9.5f);

    // Marker accessors.
    timeline->setFrameF(15.0f);
    EXPECT_EQ(timeline->getMarkerNo(), 0u);
    EXPECT_FLOAT_EQ(timeline->getMarkerFrame(), 5.0f);
    timeline->setFrameF(25.0f);
    EXPECT_EQ(timeline->getMarkerNo(), 1u);
    timeline->setMarkerNo(7);
    EXPECT_FLOAT_EQ(timeline->getFrameF(), 20.0f);
    timeline->setMarkerFrame(50.0f); // clamped to the section's end
    EXPECT_FLOAT_EQ(timeline->getFrameF(), 29.0f);
    timeline->setMarkerNo(0);
    timeline->setMarkerFrame(-3.0f);
    EXPECT_FLOAT_EQ(timeline->getFrameF(), 10.0f);
}

TEST_F(Timeline, WithoutMarkersTheMarkerAccessorsDoNothing)
{
    File f;
    f.frames = 30;
    f.tracks = {targetTrack()};
    play(f);
    timeline->setFrameF(12.0f);
    EXPECT_EQ(timeline->getMarkerNo(), 0u);
    EXPECT_FLOAT_EQ(timeline->getMarkerFrame(), 12.0f);
    timeline->setMarkerNo(1);
    timeline->setMarkerFrame(3.0f);
    EXPECT_FLOAT_EQ(timeline->getFrameF(), 12.0f);
}

TEST_F(Timeline, PlaybackLoopsOrStopsAtTheEnds)
{
    const struct {
        float speed;
        bool loop;
        float start;
        float after;
    } cases[] = {
        {1.0f, true, 9.0f, 0.0f},   {1.0f, false, 9.0f, 10.0f}, {-1.0f, true, 0.5f, 10.0f},
        {-1.0f, false, 0.5f, 0.0f}, {0.5f, true, 3.0f, 3.5f},
    };
    for (const auto& c : cases) {
        File f;
        f.frames = 10;
        f.tracks = {targetTrack(), propertyTrack(9, "mFloat", {key(0, 1)}, {f32(100)})};
        play(f);
        timeline->mSpeed = c.speed;
        timeline->mLoop = c.loop;
        timeline->setPause(false);
        stepAt(c.start);
        EXPECT_FLOAT_EQ(timeline->getFrameF(), c.after) << c.speed << " " << c.loop;
    }
    // A loop re-applies frame 0 at the next step.
    timeline->mSpeed = 1.0f;
    timeline->mLoop = true;
    stepAt(9.5f);
    EXPECT_FLOAT_EQ(timeline->getFrameF(), 0.0f);
    timeline->move();
    EXPECT_FLOAT_EQ(target()->mFloat, 100.0f);
}

TEST_F(Timeline, PauseToggleAppliesTheCurrentFrameOnce)
{
    File f;
    f.frames = 10;
    f.tracks = {targetTrack(), propertyTrack(6, "Counted", {key(0, 0)}, {u32(3)})};
    play(f);
    EXPECT_TRUE(timeline->getPause());
    timeline->move(); // frame 0 differs from the last applied (-1)
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->mSets, 1);
    timeline->move();
    timeline->move();
    EXPECT_EQ(target()->mSets, 1);
    timeline->setPause(false);
    timeline->setPause(true);
    timeline->move();
    timeline->move();
    EXPECT_EQ(target()->mSets, 2);
    EXPECT_EQ(target()->mCounted, 3);
}

TEST_F(Timeline, UnitTracksKeepTheirUnitsAliveAndTheirOwn)
{
    File f;
    f.frames = 10;
    f.tracks = {targetTrack((1ull << 9) | (1ull << 40))};
    play(f);
    EXPECT_EQ(timeline->getUnit(0), nullptr); // created at the first step
    timeline->move();
    cUnit* first = timeline->getUnit(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getMoveLine(), kTargetLine);
    EXPECT_EQ(first->mUnitGroup, (1ull << 9) | (1ull << 40));
    EXPECT_EQ(timeline->findUnit(&cUnit::DTI(), "target"), 0);
    EXPECT_EQ(timeline->findUnit(&uScheduler::DTI(), "target"), -1);
    EXPECT_EQ(timeline->findUnit(&TargetUnit::DTI(), "targe"), -1);

    // The timeline's shown bit reaches its units; a moved unit goes back.
    timeline->setShown(false);
    units->removeUnit(first);
    units->addBottom(5, first, 0);
    timeline->move();
    EXPECT_FALSE(first->getShown());
    EXPECT_EQ(first->getMoveLine(), kTargetLine);

    // Killed by game code: a new unit at the next step.
    first->kill();
    timeline->move();
    cUnit* second = timeline->getUnit(0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(units->getUnitNum(kTargetLine), 2u);

    // Killing the timeline kills its units.
    timeline->kill();
    EXPECT_EQ(second->getState(), cUnit::STATE_DYING);
    EXPECT_EQ(timeline->getUnitNum(), 0u);
}

TEST_F(Timeline, SystemAndReferenceTracksFollowTheLiveObjects)
{
    TargetUnit service;
    TargetUnit referenced;
    service.mpRef = &referenced;
    main->mpService = &service;
    Track system;
    system.kind = rScheduler::KIND_SYSTEM;
    system.classOrElement = TargetUnit::DTI().getID();
    Track reference;
    reference.kind = rScheduler::KIND_REFERENCE;
    reference.name = "mpRef";
    reference.type = KxProperty::TYPE_CLASSREF;
    reference.lineOrOwner = 0;
    Track value = propertyTrack(6, "mInt", {key(0, 0)}, {u32(77)});
    value.lineOrOwner = 1;
    File f;
    f.frames = 10;
    f.tracks = {system, reference, value};
    play(f);
    timeline->move();
    EXPECT_EQ(timeline->getBinding(0)->mpObject, &service);
    EXPECT_EQ(referenced.mInt, 77);
    main->mpService = nullptr;
}

TEST_F(Timeline, TracksThatCannotBindAreDisabledAndTheOthersGoOn)
{
    Track abstractUnit = targetTrack();
    abstractUnit.classOrElement = cUnit::DTI().getID();
    Track nonUnit = targetTrack();
    nonUnit.classOrElement = rScheduler::DTI().getID();
    Track unknownClass = targetTrack();
    unknownClass.classOrElement = 0x12345;
    Track badLine = targetTrack();
    badLine.lineOrOwner = 64;
    File f;
    f.frames = 10;
    f.tracks = {
        targetTrack(),
        propertyTrack(9, "mMissing", {key(0, 0)}, {f32(1)}),
        propertyTrack(13, "mInt", {key(0, 0)}, {u32(0)}),   // a resource into an integer
        propertyTrack(12, "mFloat", {key(0, 0)}, {u32(0)}), // an object into a float
        propertyTrack(15, "mInt", {key(0, 0)}, {u32(1)}),   // an event into an integer
        propertyTrack(9, "mArr", {key(0, 0)}, {f32(1)}),    // element 3 of three
        abstractUnit,
        nonUnit,
        unknownClass,
        badLine,
        propertyTrack(9, "mFloat", {key(0, 0)}, {f32(2.5f)}),
    };
    f.tracks[5].classOrElement = 3;
    play(f);
    const uint32_t before = units->getUnitNum(kTargetLine);
    timeline->move();
    for (uint32_t i = 1; i <= 9; ++i)
        EXPECT_EQ(timeline->getBinding(i)->mpTrack, nullptr) << i;
    EXPECT_EQ(units->getUnitNum(kTargetLine), before + 1); // only track 0's unit
    EXPECT_FLOAT_EQ(target()->mFloat, 2.5f);
    EXPECT_EQ(target()->mInt, 0);
}

TEST_F(Timeline, ResourceKeysTakeLoadedResources)
{
    writeResource("blob/a.blob", "AAAA");
    Track res;
    res.kind = rScheduler::KIND_RESOURCE;
    res.name = "mpBlob";
    res.keys = {key(0, 0), key(5, 0)};
    res.texts = {"blob\\a", ""};
    res.resourceClass = test_archive::rTestBlob::DTI().getID();
    File f;
    f.frames = 10;
    f.tracks = {targetTrack(), res};
    rScheduler* r = play(f);
    ASSERT_NE(r, nullptr);
    cResource* blob = r->valueResource(*r->getTrack(1), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->isLoaded());
    stepAt(1.0f);
    EXPECT_EQ(target()->mpBlob, blob);
    const int32_t held = blob->getRefCount();
    stepAt(2.0f); // the same resource: no new reference
    EXPECT_EQ(blob->getRefCount(), held);
    stepAt(6.0f);
    EXPECT_EQ(target()->mpBlob, nullptr);
    EXPECT_EQ(blob->getRefCount(), held - 1);
}

// ---- Refused files ----

File sampleFile()
{
    Track text = propertyTrack(14, "mText", {key(0, 0)}, {});
    text.texts = {"hello"};
    Track marker;
    marker.kind = rScheduler::KIND_LABEL;
    marker.keys = {key(3, 0)};
    Track resource = propertyTrack(13, "mpBlob", {key(0, 0)}, {});
    resource.texts = {"blob\\a"};
    File f;
    f.frames = 20;
    f.marker = 4;
    f.tracks = {targetTrack(), propertyTrack(9, "mFloat", {key(0, 3), key(9, 3)}, {f32(0), f32(1)}),
                text,          propertyTrack(12, "mpRef", {key(0, 0)}, {u32(0)}),
                marker,        resource};
    return f;
}

bool loads(const std::string& bytes)
{
    rScheduler r;
    KxMemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          KxMemoryStream::FLAG_READ);
    return r.load(&stream);
}

TEST(SchedulerFile, RefusesFilesWhoseTablesLeaveTheFile)
{
    const Layout base = write(sampleFile());
    ASSERT_TRUE(loads(base.bytes));
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
        // Ends the file with a text that has no terminator.
        bool unterminated = false;
    };
    const uint32_t size = static_cast<uint32_t>(base.bytes.size());
    const Case cases[] = {
        {"magic", 0, 0x004C4453 + 1},
        {"version", 4, 21},
        {"track count", 6, 0xFFFF},
        {"text area", 20, size},
        {"marker track", 16, 6},
        {"name past the file", base.record[1] + 8, size + 4},
        {"name before the text area", base.record[1] + 8, 4},
        {"name not terminated", base.record[1] + 8, size, true},
        {"key table past the file", base.record[1] + 24, size - 4},
        {"value table past the file", base.record[1] + 28, size - 4},
        {"owner track", base.record[1] + 4, 6},
        {"object value", base.valueTable[3], 6},
        {"text value past the file", base.valueTable[2], size + 100},
        {"text value not terminated", base.valueTable[2], size, true},
        {"marker key table", base.record[4] + 24, size - 2},
        {"resource value past the file", base.valueTable[5], size - 2},
        {"resource value before the text area", base.valueTable[5], 8},
        {"resource path not terminated", base.valueTable[5], size - 4, true},
    };
    for (const Case& c : cases) {
        std::string bytes = base.bytes;
        if (c.unterminated)
            bytes += "xyz";
        if (c.at == 4 || c.at == 6) {
            bytes[c.at] = static_cast<char>(c.value);
            bytes[c.at + 1] = static_cast<char>(c.value >> 8);
        } else {
            set32(bytes, c.at, c.value);
        }
        EXPECT_FALSE(loads(bytes)) << c.what;
    }
    // A file cut at any byte loads or fails cleanly.
    for (std::size_t n = 0; n < base.bytes.size(); ++n)
        EXPECT_FALSE(loads(base.bytes.substr(0, n))) << n;
}

TEST(SchedulerFile, ReadsTheHeaderAndKeepsTheBlockAsRead)
{
    File f = sampleFile();
    f.integerFrames = true;
    const Layout l = write(f);
    rScheduler r;
    std::string bytes = l.bytes;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(r.load(&stream));
    EXPECT_EQ(r.getTrackNum(), 6u);
    EXPECT_EQ(r.getFrameNum(), 20u);
    EXPECT_TRUE(r.getFloorFrame());
    ASSERT_NE(r.getMarkerTrack(), nullptr);
    EXPECT_EQ(r.getMarkerTrack()->mKeyCount, 1u);
    EXPECT_STREQ(r.getTrack(1)->mpName, "mFloat");
    EXPECT_EQ(r.getTrack(0)->mpClass, &TargetUnit::DTI());
    EXPECT_STREQ(r.valueText(*r.getTrack(2), 0), "hello");
    EXPECT_EQ(r.getKey(*r.getTrack(1), 1), key(9, 3));
    EXPECT_EQ(r.getKey(*r.getTrack(1), 2), 0u);             // past the keys
    EXPECT_EQ(r.valueResource(*r.getTrack(5), 0), nullptr); // no resource system
    EXPECT_EQ(r.getTrack(6), nullptr);
    EXPECT_STREQ(r.getExtension(), "sdl");
    EXPECT_EQ(bytes, l.bytes); // nothing patched into the stream's block
}

} // namespace
