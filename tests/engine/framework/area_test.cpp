#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/archive.h"
#include "engine/framework/area_system.h"
#include "tests/engine/framework/resource_fixture.h"

namespace {

std::vector<std::string> gLog;
// Areas whose prepare answers false.
std::set<std::string> gNotReady;

// A test area: logs its steps; its own prepare runs the base's.
class TestArea : public cArea {
public:
    bool prepare() override
    {
        gLog.push_back(std::string(getName()) + ":prepare");
        return !gNotReady.count(getName()) && cArea::prepare();
    }
    void start() override { gLog.push_back(std::string(getName()) + ":start"); }
    void update() override { gLog.push_back(std::string(getName()) + ":update"); }
    void end() override
    {
        gLog.push_back(std::string(getName()) + ":end");
        cArea::end();
    }
};

} // namespace

// The test tree: aTestTop > aTestMid > aTestLeafA, aTestLeafB; aTestMidPlus
// derives from aTestMid; aTestHidden is hidden; aTpl<Area> has a template
// name; aDeep1 > ... > aDeep9 is one level deeper than the stack.
#define TEST_AREA(Name, Base, Parent, Flags)                                                                           \
    class Name : public Base {                                                                                         \
        KX_DTI_DECLARE(Name)                                                                                           \
                                                                                                                       \
    public:                                                                                                            \
        const KxDTI* getParentArea() override { return &Parent::DTI(); }                                               \
    };                                                                                                                 \
    KX_DTI_DEFINE(Name, Base, 0, Flags)

TEST_AREA(aTestTop, TestArea, cArea, 0)
TEST_AREA(aTestMid, TestArea, aTestTop, 0)
TEST_AREA(aTestMidPlus, aTestMid, aTestTop, 0)
TEST_AREA(aTestLeafA, TestArea, aTestMid, 0)
TEST_AREA(aTestLeafB, TestArea, aTestMid, 0)
TEST_AREA(aTestHidden, TestArea, aTestTop, KxDTI::FLAG_HIDDEN)
TEST_AREA(alpha, TestArea, cArea, 0)
TEST_AREA(aDeep1, TestArea, cArea, 0)
TEST_AREA(aDeep2, TestArea, aDeep1, 0)
TEST_AREA(aDeep3, TestArea, aDeep2, 0)
TEST_AREA(aDeep4, TestArea, aDeep3, 0)
TEST_AREA(aDeep5, TestArea, aDeep4, 0)
TEST_AREA(aDeep6, TestArea, aDeep5, 0)
TEST_AREA(aDeep7, TestArea, aDeep6, 0)
TEST_AREA(aDeep8, TestArea, aDeep7, 0)
TEST_AREA(aDeep9, TestArea, aDeep8, 0)

class aTplArea : public TestArea {
    KX_DTI_DECLARE(aTplArea)
};
KX_DTI_DEFINE_RECORD(aTplArea, "aTpl<Area>", TestArea, 0, 0, KxDTIFor<aTplArea>)

namespace {

class Area : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        gLog.clear();
        gNotReady.clear();
        areas = new sArea;
    }
    void TearDown() override
    {
        delete areas;
        ResourceFixture::TearDown();
    }
    // Runs updates until the stack has settled (at most a few frames).
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            areas->move();
    }
    std::vector<std::string> stack() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < areas->getDepth(); ++i)
            names.push_back(areas->getArea(i)->getName());
        return names;
    }
    size_t count(const std::string& entry) const { return std::count(gLog.begin(), gLog.end(), entry); }

    sArea* areas = nullptr;
};

TEST_F(Area, TreeHoldsEveryConcreteAreaUnderItsParent)
{
    const sArea::AreaInfo& root = areas->getNode(0);
    EXPECT_STREQ(root.mName.getText(), "AreaRoot");
    EXPECT_EQ(root.mpClass, &cArea::DTI());
    const sArea::AreaInfo* mid = areas->getAreaInfo(&aTestMid::DTI());
    ASSERT_NE(mid, nullptr);
    EXPECT_STREQ(mid->mName.getText(), "aTestMid");
    EXPECT_EQ(mid->mpParent->mpClass, &aTestTop::DTI());
    std::vector<std::string> children;
    for (auto* c = mid->mpChild; c; c = c->mpNext)
        children.push_back(c->mName.getText());
    EXPECT_EQ(children, (std::vector<std::string>{"aTestLeafA", "aTestLeafB"}));
    // TestArea is a class too, directly below the root.
    EXPECT_EQ(areas->getAreaInfo(&aTestMidPlus::DTI())->mpParent->mpClass, &aTestTop::DTI());
    EXPECT_TRUE(gLog.empty()); // the scan only constructs and asks
}

TEST_F(Area, SwitchCases)
{
    struct Step {
        const KxDTI* request;
        std::vector<std::string> stack;
        std::vector<std::string> ended;   // in order
        std::vector<std::string> started; // in order
    };
    const Step steps[] = {
        {&aTestLeafA::DTI(), {"aTestTop", "aTestMid", "aTestLeafA"}, {}, {"aTestTop", "aTestMid", "aTestLeafA"}},
        // A sibling keeps the common ancestors untouched.
        {&aTestLeafB::DTI(), {"aTestTop", "aTestMid", "aTestLeafB"}, {"aTestLeafA"}, {"aTestLeafB"}},
        // The deepest area itself: ended and started again.
        {&aTestLeafB::DTI(), {"aTestTop", "aTestMid", "aTestLeafB"}, {"aTestLeafB"}, {"aTestLeafB"}},
        // Up the tree: the deeper levels end.
        {&aTestTop::DTI(), {"aTestTop"}, {"aTestLeafB", "aTestMid"}, {}},
        {&aTestMidPlus::DTI(), {"aTestTop", "aTestMidPlus"}, {}, {"aTestMidPlus"}},
        // aTestMidPlus derives from aTestMid: it stays on the way to a leaf.
        {&aTestLeafA::DTI(), {"aTestTop", "aTestMidPlus", "aTestLeafA"}, {}, {"aTestLeafA"}},
        // The root class ends everything.
        {&cArea::DTI(), {}, {"aTestLeafA", "aTestMidPlus", "aTestTop"}, {}},
    };
    for (const Step& s : steps) {
        gLog.clear();
        areas->requestArea(s.request);
        settle();
        EXPECT_EQ(stack(), s.stack) << s.request->getName();
        std::vector<std::string> ended, started;
        for (const std::string& e : gLog) {
            const auto colon = e.find(':');
            if (e.substr(colon) == ":end")
                ended.push_back(e.substr(0, colon));
            if (e.substr(colon) == ":start")
                started.push_back(e.substr(0, colon));
        }
        EXPECT_EQ(ended, s.ended) << s.request->getName();
        EXPECT_EQ(started, s.started) << s.request->getName();
        EXPECT_EQ(areas->getRequest(), nullptr);
    }
}

TEST_F(Area, UnreadyAreaHoldsItsLevelAndTheRequestWaits)
{
    gNotReady.insert("aTestMid");
    areas->changeArea(&aTestLeafA::DTI());
    areas->move();
    areas->move();
    EXPECT_EQ(count("aTestTop:update"), 2u);
    EXPECT_EQ(count("aTestMid:prepare"), 2u);
    EXPECT_EQ(count("aTestLeafA:prepare"), 0u);
    EXPECT_EQ(areas->getArea(0)->getChildArea(), areas->getArea(1));
    EXPECT_EQ(areas->getArea(2)->getChildArea(), nullptr);

    // The deepest area has not started: the request waits, it is not lost.
    areas->requestArea(&aTestLeafB::DTI());
    areas->move();
    EXPECT_EQ(areas->getRequest(), &aTestLeafB::DTI());
    gNotReady.clear();
    settle();
    EXPECT_EQ(stack(), (std::vector<std::string>{"aTestTop", "aTestMid", "aTestLeafB"}));
    EXPECT_EQ(count("aTestLeafA:start"), 1u);
}

TEST_F(Area, ParentRequestNeedsTwoLevels)
{
    areas->changeArea(&aTestTop::DTI());
    areas->requestParentArea();
    EXPECT_EQ(areas->getRequest(), nullptr);
    areas->changeArea(&aTestLeafA::DTI());
    areas->requestParentArea();
    EXPECT_EQ(areas->getRequest(), &aTestMid::DTI());
}

TEST_F(Area, AreaDeeperThanTheStackIsRefusedAndNothingChanges)
{
    areas->changeArea(&aDeep8::DTI());
    EXPECT_EQ(areas->getDepth(), 8u);
    gLog.clear();
    areas->changeArea(&aDeep9::DTI());
    EXPECT_EQ(areas->getDepth(), 8u);
    EXPECT_STREQ(areas->getArea(7)->getName(), "aDeep8");
    EXPECT_TRUE(gLog.empty());
}

TEST_F(Area, NodeTableStopsAtItsSize)
{
    // Records of extra classes outside the area tree, kept for the process.
    static char names[sArea::kMaxNodes][16];
    static KxDTI* records[sArea::kMaxNodes] = {};
    const uint32_t before = areas->getNodeCount();
    uint32_t added = 0;
    for (uint32_t i = 0; i < sArea::kMaxNodes; ++i) {
        if (!records[i]) {
            std::snprintf(names[i], sizeof(names[i]), "xNode%u", i);
            records[i] = new KxDTI(names[i], &KxObject::DTI(), 8, 0, KxDTI::FLAG_ABSTRACT, 0);
        }
        if (areas->getAreaInfo(records[i]))
            ++added;
    }
    EXPECT_EQ(added, sArea::kMaxNodes - before);
    EXPECT_EQ(areas->getNodeCount(), sArea::kMaxNodes);
    EXPECT_EQ(areas->getAreaInfo(records[sArea::kMaxNodes - 1]), nullptr);
    // Known classes are still found.
    EXPECT_NE(areas->getAreaInfo(&aTestMid::DTI()), nullptr);
}

TEST_F(Area, AreaNames)
{
    const struct {
        const KxDTI* record;
        const char* name;
    } cases[] = {
        {&aTestTop::DTI(), "TestTop"},
        {&alpha::DTI(), "alpha"},
        {&aTplArea::DTI(), "Tpl_Area_"},
    };
    for (const auto& c : cases) {
        KxObject* area = c.record->createInstance();
        ASSERT_NE(area, nullptr);
        EXPECT_STREQ(static_cast<cArea*>(area)->getAreaName(), c.name);
        delete area;
    }

    class LongName : public TestArea {
    public:
        const char* getName() override { return mName.c_str(); }
        std::string mName = "a" + std::string(299, 'Z');
    };
    LongName area;
    EXPECT_EQ(std::strlen(area.getAreaName()), 255u);
    area.mName = "other"; // cached
    EXPECT_EQ(area.getAreaName()[0], 'Z');
}

TEST_F(Area, ShaderArchiveGatesTheStart)
{
    // No archive for aTestTop: ready in the first frame.
    areas->changeArea(&aTestTop::DTI());
    areas->move();
    EXPECT_EQ(count("aTestTop:start"), 1u);
    EXPECT_EQ(areas->getArea(0)->mpShaderArchive, nullptr);

    // An archive for aTestMid, held back by a paused loading thread: not
    // ready until it has loaded.
    writeNative("sa/DX9/TestMid.arc", test_archive::writeArchive({}));
    mpSystem->setForceBackGround(true);
    mpSystem->setPause(true);
    areas->changeArea(&aTestMid::DTI());
    areas->move();
    areas->move();
    EXPECT_EQ(count("aTestMid:prepare"), 2u);
    EXPECT_EQ(count("aTestMid:start"), 0u);
    rArchive* archive = areas->getArea(1)->mpShaderArchive;
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->getPath(), "sa\\DX9\\TestMid");
    mpSystem->setPause(false);
    ASSERT_TRUE(waitIdle());
    areas->move();
    EXPECT_EQ(count("aTestMid:start"), 1u);
    // Ending the area gives the archive back.
    areas->changeArea(&aTestTop::DTI());
    EXPECT_EQ(count("aTestMid:end"), 1u);
}

TEST_F(Area, ReloadRecreatesEveryLevelAndResetEndsThem)
{
    areas->changeArea(&aTestLeafA::DTI());
    settle();
    ASSERT_TRUE(areas->getArea(2)->mInit);
    gLog.clear();
    areas->reload();
    EXPECT_EQ(stack(), (std::vector<std::string>{"aTestTop", "aTestMid", "aTestLeafA"}));
    // New objects (an address may come back from the allocator): none set up yet.
    EXPECT_FALSE(areas->getArea(2)->mInit);
    EXPECT_FALSE(areas->getArea(0)->mInit);
    EXPECT_EQ(gLog, (std::vector<std::string>{"aTestLeafA:end", "aTestMid:end", "aTestTop:end"}));
    EXPECT_EQ(areas->getArea(1)->mAreaPt, 1);

    areas->requestArea(&aTestLeafB::DTI());
    areas->reset();
    EXPECT_EQ(areas->getDepth(), 0u);
    EXPECT_EQ(areas->getRequest(), nullptr);
}

TEST_F(Area, MenuHasReloadAndOneCommandPerVisibleLeaf)
{
    KxPropertyList menu;
    areas->createMenuProperty(&menu);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < menu.getCount(); ++i)
        names.push_back(menu.getAt(i)->mName);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Reload");
    EXPECT_EQ(menu.getAt(0)->mType, KxProperty::TYPE_EVENT);
    const auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("aTestLeafA"));
    EXPECT_TRUE(has("aTestMidPlus"));
    EXPECT_TRUE(has("aDeep9"));
    EXPECT_FALSE(has("aTestMid")); // not a leaf
    EXPECT_FALSE(has("aTestHidden"));
    // Leaves come in depth-first order.
    EXPECT_LT(std::find(names.begin(), names.end(), "aTestLeafA"), std::find(names.begin(), names.end(), "aTestLeafB"));

    KxProperty* leafB = menu.find("aTestLeafB");
    ASSERT_NE(leafB, nullptr);
    EXPECT_EQ(leafB->mType, KxProperty::TYPE_EVENT32);
    leafB->callEvent();
    EXPECT_EQ(areas->getRequest(), &aTestLeafB::DTI());
}

} // namespace
