#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/framework/sync_point.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

// Draws one tag: (its id, the worker number of the list it was handed).
class TagUnit : public cUnit {
public:
    explicit TagUnit(uint32_t id) : mId(id)
    {
        setDrawMode(0x1);
        setDrawView(0x3FF);
    }
    void draw(cDraw* list) override { list->addTag(mId, list->getWorkerNo()); }
    uint32_t mId;
};

// Records the primitive system's calls around the unit draw.
class RecordingPrimitive : public sPrimitive {
public:
    uint32_t beginLayer(cDraw* main, cDraw* const* workers, uint32_t count, uint8_t flag) override
    {
        mCalls.push_back({main, workers, count, flag, true});
        return 0;
    }
    uint32_t drawLayer(cDraw* main, cDraw* const* workers, uint32_t count) override
    {
        mCalls.push_back({main, workers, count, 0, false});
        return 0;
    }
    struct Call {
        cDraw* main;
        cDraw* const* workers;
        uint32_t count;
        uint32_t flag;
        bool begin;
    };
    std::vector<Call> mCalls;
};

class UnitDraw : public UnitSystemFixture {
protected:
    TagUnit* addActive(uint32_t line, uint32_t id, uint64_t groups = 0)
    {
        auto* u = new TagUnit(id);
        units->addBottom(line, u, groups);
        u->setState(cUnit::STATE_ACTIVE);
        return u;
    }
    std::vector<uint32_t> drawnIds(const cDraw& list)
    {
        std::vector<uint32_t> ids;
        for (const cDraw::Tag& t : list.getTags())
            ids.push_back(t.mKey);
        return ids;
    }
};

TEST_F(UnitDraw, UnitQualifiesOnlyWhenEveryTestPasses)
{
    struct Case {
        const char* what;
        void (*change)(TagUnit&, cDraw&, sUnit&);
        bool drawn;
    };
    const Case cases[] = {
        {"plain", [](TagUnit&, cDraw&, sUnit&) {}, true},
        {"state 1", [](TagUnit& u, cDraw&, sUnit&) { u.setState(cUnit::STATE_INIT); }, false},
        {"dying", [](TagUnit& u, cDraw&, sUnit&) { u.setState(cUnit::STATE_DYING); }, false},
        {"Draw off", [](TagUnit& u, cDraw&, sUnit&) { u.setDraw(false); }, false},
        {"hidden", [](TagUnit& u, cDraw&, sUnit&) { u.setShown(false); }, false},
        {"mDrawMode 0", [](TagUnit& u, cDraw&, sUnit&) { u.setDrawMode(0); }, false},
        {"layer mask misses", [](TagUnit&, cDraw& l, sUnit&) { l.setLayerMask(0x2); }, false},
        {"filter value met",
         [](TagUnit& u, cDraw& l, sUnit&) {
             u.setDrawMode(0x11);
             l.setFilter(0x10, 0x10);
         },
         true},
        {"filter value missed", [](TagUnit&, cDraw& l, sUnit&) { l.setFilter(0x10, 0x10); }, false},
        {"view bit off",
         [](TagUnit& u, cDraw& l, sUnit&) {
             u.setDrawView(0x3FF & ~(1u << 5));
             l.setView(5);
         },
         false},
        {"view 9", [](TagUnit&, cDraw& l, sUnit&) { l.setView(9); }, true},
        {"view 10", [](TagUnit&, cDraw& l, sUnit&) { l.setView(10); }, false},
        {"draw group off", [](TagUnit&, cDraw&, sUnit& s) { s.mDrawGroupMask = ~(1ull << 33); }, false},
        {"line not drawn", [](TagUnit&, cDraw&, sUnit& s) { s.getLine(4).setDraw(false); }, false},
    };
    for (const Case& c : cases) {
        TagUnit* u = addActive(4, 1, 1ull << 33);
        cDraw list;
        list.setLayerMask(0x1);
        c.change(*u, list, *units);
        units->draw(&list);
        EXPECT_EQ(list.getTagNum(), c.drawn ? 1u : 0u) << c.what;
        units->clear();
        units->mDrawGroupMask = ~0ull;
        units->getLine(4).setDraw(true);
    }
}

TEST_F(UnitDraw, SerialAndParallelDrawReachTheSameUnitsOnce)
{
    for (uint32_t i = 0; i < 200; ++i) {
        TagUnit* u = addActive(i % 5, i);
        if (i % 7 == 0)
            u->setShown(false);
    }
    TagUnit* beyond = addActive(60, 999); // beyond the line count

    RecordingPrimitive primitive;
    main->setJobThreadNum(1);
    frame();
    cDraw serialList;
    units->draw(&serialList); // one job thread: serial
    ASSERT_EQ(primitive.mCalls.size(), 2u);
    EXPECT_TRUE(primitive.mCalls[0].begin);
    EXPECT_EQ(primitive.mCalls[0].workers, nullptr);
    EXPECT_EQ(primitive.mCalls[0].count, 0u);
    EXPECT_EQ(primitive.mCalls[0].flag, 1u);
    EXPECT_EQ(primitive.mCalls[1].main, &serialList);

    main->setJobThreadNum(4);
    frame();
    primitive.mCalls.clear();
    cDraw parallelList;
    parallelList.addTag(5000, 77); // the main list keeps what it had
    units->draw(&parallelList);
    ASSERT_EQ(primitive.mCalls.size(), 2u);
    EXPECT_EQ(primitive.mCalls[0].count, 4u);
    EXPECT_EQ(primitive.mCalls[0].workers[0], units->getDrawList(0));
    EXPECT_EQ(primitive.mCalls[0].flag, 1u);
    EXPECT_EQ(primitive.mCalls[1].count, 4u);

    std::vector<uint32_t> serialIds = drawnIds(serialList);
    std::vector<uint32_t> parallelIds = drawnIds(parallelList);
    EXPECT_EQ(parallelIds.front(), 5000u);
    parallelIds.erase(parallelIds.begin());
    EXPECT_EQ(serialIds.size(), 200u - 29u);
    std::sort(serialIds.begin(), serialIds.end());
    std::sort(parallelIds.begin(), parallelIds.end());
    EXPECT_EQ(serialIds, parallelIds);
    EXPECT_TRUE(std::adjacent_find(serialIds.begin(), serialIds.end()) == serialIds.end());

    // Worker tags follow in worker order: the worker numbers never go down.
    const auto tags = parallelList.getTags();
    for (size_t i = 2; i < tags.size(); ++i)
        EXPECT_LE(tags[i - 1].mValue, tags[i].mValue) << i;
    units->removeUnit(beyond);
    delete beyond;
}

TEST_F(UnitDraw, InsideAJobRunTheDrawIsSerialAndWithoutAPrimitiveSystemItStillDraws)
{
    addActive(0, 1);
    addActive(0, 2);
    main->setJobThreadNum(4);
    frame();
    cSystem::setMultiThread(true);
    cDraw list;
    units->draw(&list);
    cSystem::setMultiThread(false);
    EXPECT_EQ(drawnIds(list), (std::vector<uint32_t>{1, 2}));
    for (const cDraw::Tag& t : list.getTags())
        EXPECT_EQ(t.mValue, 0u);
}

int gDrawPoint = 0;
void recordDrawPoint(int32_t point)
{
    gDrawPoint = point;
}

TEST_F(UnitDraw, DrawAnnouncesSyncPointFour)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    sSyncPoint::mpInstance = &points;
    points.queue<&recordDrawPoint>(4, int32_t(4));
    cDraw list;
    units->draw(&list);
    EXPECT_EQ(gDrawPoint, 4);
    sSyncPoint::mpInstance = nullptr;
}

} // namespace
