#include "engine/render/scene_system.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

#include "engine/render/grass_wind.h"
#include "engine/render/light.h"
#include "tests/engine/framework/unit_fixture.h"
#include "tests/engine/render/scene_test_light.h"

namespace {

// A unit that reports a fixed scene category and sub-order.
class OrderUnit : public cUnit {
public:
    OrderUnit(uint32_t category, uint32_t order) : mCategory(category), mOrder(order) {}
    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override
    {
        *outCategory = mCategory;
        *outOrder = mOrder;
    }
    uint32_t mCategory;
    uint32_t mOrder;
};

using SphereLight = SceneTestLight;

// A grass wind of a shape with a box and a priority.
class BoxWind : public uGrassWind {
public:
    BoxWind(Shape shape, uint32_t priority, const KxAABB& box) : uGrassWind(shape), mBox(box) { mPriority = priority; }
    KxAABB getBounds() override { return mBox; }
    KxAABB mBox;
};

class SceneSystem : public UnitSystemFixture {
protected:
    void SetUp() override
    {
        UnitSystemFixture::SetUp();
        scene = new sScene(8);
    }
    void TearDown() override
    {
        delete scene;
        UnitSystemFixture::TearDown();
    }
    OrderUnit* addDrawn(uint32_t category, uint32_t order)
    {
        auto* u = new OrderUnit(category, order);
        units->addBottom(0, u, 0);
        u->setState(cUnit::STATE_ACTIVE);
        scene->addObject(u);
        return u;
    }
    std::vector<cUnit*> sorted() const
    {
        std::vector<cUnit*> out;
        for (uint32_t i = 0; i < scene->getUnitNum(); ++i)
            out.push_back(scene->getObject(i));
        return out;
    }
    SphereLight* addLight(uint32_t priority, bool local, const KxVector4& sphere = {})
    {
        auto* light = new SphereLight(priority, local, sphere);
        units->addBottom(0, light, 0);
        light->setState(cUnit::STATE_ACTIVE);
        return light;
    }
    std::vector<uLight*> lights(uint32_t view, uint32_t groups, uint32_t capacity, const KxVector4& sphere)
    {
        std::vector<uLight*> out(capacity + 1, nullptr);
        out.resize(scene->getLights(out.data(), view, groups, capacity, sphere));
        return out;
    }
    BoxWind* addWind(uGrassWind::Shape shape, uint32_t priority, const KxAABB& box = {{-1, -1, -1}, {1, 1, 1}})
    {
        auto* wind = new BoxWind(shape, priority, box);
        units->addBottom(0, wind, 0);
        wind->setState(cUnit::STATE_ACTIVE);
        return wind;
    }
    std::vector<uGrassWind*> winds(uint32_t capacity, const KxAABB& box, uint32_t mask0 = 1, uint32_t mask1 = 1)
    {
        std::vector<uGrassWind*> out(capacity + 1, nullptr);
        out.resize(scene->getGrassWinds(capacity, box, out.data(), mask0, mask1));
        return out;
    }
    sScene* scene = nullptr;
};

TEST_F(SceneSystem, EmptySceneHasEmptyRanges)
{
    scene->move();
    EXPECT_EQ(scene->getUnitNum(), 0u);
    for (uint32_t c = 0; c <= sScene::kCategoryCount; ++c) {
        EXPECT_EQ(scene->getRange(c).mFirst, 0u) << c;
        EXPECT_EQ(scene->getRange(c).mCount, 0u) << c;
    }
}

TEST_F(SceneSystem, MoveSortsByCategoryThenSubOrderAndSkipsUndrawn)
{
    OrderUnit* fog = addDrawn(5, 0);
    OrderUnit* lowLight = addDrawn(0, 200);
    OrderUnit* highLight = addDrawn(0, 10);
    OrderUnit* wind = addDrawn(7, 3);
    OrderUnit* odd = addDrawn(12, 0); // beyond the table: "anything else"
    OrderUnit* hidden = addDrawn(1, 0);
    hidden->setShown(false);
    auto* unlinked = new OrderUnit(1, 0); // in no line: never drawn
    unlinked->setState(cUnit::STATE_ACTIVE);
    scene->addObject(unlinked);

    scene->move();
    EXPECT_EQ(scene->getUnitEntryNum(), 7u);
    EXPECT_EQ(sorted(), (std::vector<cUnit*>{highLight, lowLight, fog, wind, odd}));
    struct Want {
        uint32_t category, first, count;
    };
    for (const Want& w : {Want{0, 0, 2}, Want{1, 0, 0}, Want{4, 0, 0}, Want{5, 2, 1}, Want{7, 3, 1}, Want{9, 4, 1}}) {
        EXPECT_EQ(scene->getRange(w.category).mFirst, w.first) << w.category;
        EXPECT_EQ(scene->getRange(w.category).mCount, w.count) << w.category;
    }
    scene->removeObject(unlinked);
    delete unlinked;
}

TEST_F(SceneSystem, RegistrationRules)
{
    OrderUnit* a = addDrawn(3, 0);
    scene->addObject(a); // twice: listed twice
    scene->addObject(nullptr);
    scene->move();
    EXPECT_EQ(scene->getUnitEntryNum(), 2u);
    EXPECT_EQ(sorted(), (std::vector<cUnit*>{a, a}));
    EXPECT_EQ(scene->getRange(3).mCount, 2u);

    OrderUnit stray(3, 0);
    scene->removeObject(&stray); // absent: nothing changes
    EXPECT_EQ(scene->getUnitEntryNum(), 2u);
    scene->removeObject(a);
    scene->move();
    EXPECT_EQ(sorted(), (std::vector<cUnit*>{a}));

    // The capacity (8) drops the rest silently.
    for (int i = 0; i < 9; ++i)
        addDrawn(2, 0);
    EXPECT_EQ(scene->getUnitEntryNum(), 8u);
    scene->move();
    EXPECT_EQ(scene->getUnitNum(), 8u);

    scene->reset();
    EXPECT_EQ(scene->getUnitEntryNum(), 0u);
    EXPECT_EQ(scene->getUnitNum(), 0u);
    EXPECT_EQ(scene->getRange(2).mCount, 0u);
    scene->move();
    EXPECT_EQ(scene->getUnitNum(), 0u);
}

// Units 16 MiB apart share address bits 4-23 and so their sort keys: the
// list keeps them in registration order, also past the small-array sort.
TEST_F(SceneSystem, EqualKeysKeepRegistrationOrder)
{
    constexpr size_t kStride = size_t{1} << 24;
    constexpr int kCount = 40;
    void* block =
        mmap(nullptr, kStride * kCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    delete scene;
    scene = new sScene(128);
    std::vector<OrderUnit*> same;
    // Registered from the highest address down, so address order would
    // reverse them.
    for (int i = kCount - 1; i >= 0; --i) {
        auto* u = new (static_cast<char*>(block) + kStride * i) OrderUnit(4, 0);
        units->addBottom(0, u, 0);
        u->setState(cUnit::STATE_ACTIVE);
        scene->addObject(u);
        same.push_back(u);
    }
    scene->move();
    const sScene::Range r = scene->getRange(4);
    ASSERT_EQ(r.mCount, static_cast<uint32_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(scene->getObject(r.mFirst + i), same[i]) << i;

    scene->reset();
    for (OrderUnit* u : same) {
        units->removeUnit(u);
        u->~OrderUnit();
    }
    munmap(block, kStride * kCount);
}

TEST_F(SceneSystem, GetLightsOrderFiltersAndCapacity)
{
    delete scene;
    scene = new sScene(32);
    const KxVector4 here{0, 0, 0, 1};
    SphereLight* sun = addLight(5, false); // global: never tested against the sphere
    SphereLight* otherGroup = addLight(200, false);
    otherGroup->mGroup = 2;
    SphereLight* noId = addLight(200, false);
    noId->clearShaderId();
    SphereLight* otherView = addLight(200, false);
    otherView->setDrawView(0x2);
    SphereLight* near = addLight(50, true, {1.5f, 0, 0, 1});
    SphereLight* nearer = addLight(90, true, {0, 1, 0, 0.5f});
    addLight(300, true, {10, 0, 0, 1}); // too far
    SphereLight* hidden = addLight(400, true, {0, 0, 0, 1});
    hidden->setShown(false);
    SphereLight* tied = addLight(5, true, {0, 0, 0, 5});
    scene->move();

    using L = std::vector<uLight*>;
    // Equal priorities: the global light stays ahead of the local one.
    EXPECT_EQ(lights(0, 1, 8, here), (L{nearer, near, sun, tied}));
    // A wider group mask takes the other group's light ahead by priority.
    EXPECT_EQ(lights(0, 3, 8, here), (L{otherGroup, nearer, near, sun, tied}));
    // In view 1 the global light drawn only there comes first by its rank.
    EXPECT_EQ(lights(1, 1, 8, here), (L{otherView, nearer, near, sun, tied}));
    // Full lists keep the highest ranked and write nothing past capacity.
    EXPECT_EQ(lights(0, 1, 2, here), (L{nearer, near}));
    EXPECT_EQ(lights(0, 1, 1, here), (L{nearer}));
    EXPECT_EQ(lights(0, 1, 0, here), L{});
    std::vector<uLight*> guard(3, nullptr);
    EXPECT_EQ(scene->getLights(guard.data(), 0, 1, 2, here), 2u);
    EXPECT_EQ(guard[2], nullptr);
    // A sphere far away sees only the global light.
    EXPECT_EQ(lights(0, 1, 8, {100, 0, 0, 1}), L{sun});
}

// The light tree answers the same lists as the scan of the local slice,
// and follows lights that move, stop being local or go away.
TEST_F(SceneSystem, LightTreeMatchesTheScan)
{
    delete scene;
    scene = new sScene(600);
    std::mt19937 random(49);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f), radius(0.5f, 6.0f);
    std::vector<SphereLight*> all;
    for (int i = 0; i < 500; ++i) {
        SphereLight* light = addLight(random() % 40, i % 25 != 0, {coord(random), coord(random), 0, radius(random)});
        light->mGroup = 1u << (random() % 3);
        all.push_back(light);
    }
    scene->move();
    auto compare = [&] {
        std::uniform_real_distribution<float> r(1.0f, 12.0f);
        for (int q = 0; q < 40; ++q) {
            const KxVector4 s{coord(random), coord(random), 0, r(random)};
            const uint32_t groups = 1 + random() % 7, capacity = 1 + random() % 12;
            scene->setUseBVH(true);
            const std::vector<uLight*> tree = lights(0, groups, capacity, s);
            scene->setUseBVH(false);
            EXPECT_EQ(tree, lights(0, groups, capacity, s)) << q;
            scene->setUseBVH(true);
        }
    };
    compare();

    // Moved, no longer local, deleted: the next frame's tree follows.
    all[1]->place({1000, 1000, 0, 1});
    all[2]->setLocal(false);
    units->removeUnit(all[3]);
    delete all[3];
    scene->move();
    const std::vector<uLight*> far = lights(0, 7, 64, {1000, 1000, 0, 0.5f});
    EXPECT_EQ(std::count(far.begin(), far.end(), all[1]), 1);
    EXPECT_EQ(far.size(), 22u); // the 20 global lights, the one made global, the moved one
    EXPECT_EQ(all[2]->getTreeHandle().mpNode, nullptr);
    compare();

    scene->reset();
    EXPECT_FALSE(scene->getLightTree().hasNodes());
    EXPECT_EQ(all[1]->getTreeHandle().mpNode, nullptr);
}

using Shape = uGrassWind::Shape;

// Directions first in sorted order; then the winds by priority with the
// point winds in front in order and the line winds from the end backwards.
TEST_F(SceneSystem, GrassWindsDirectionsFirstThenSplitByShape)
{
    delete scene;
    scene = new sScene(32);
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    BoxWind* dirLow = addWind(Shape::Direction, 1);
    BoxWind* dirHigh = addWind(Shape::Direction, 9);
    BoxWind* dirOtherMask = addWind(Shape::Direction, 20);
    dirOtherMask->mGroupMask1 = 2;
    BoxWind* lineA = addWind(Shape::Line, 50);
    BoxWind* point1 = addWind(Shape::Point, 40);
    BoxWind* lineB = addWind(Shape::Line, 30);
    BoxWind* point2 = addWind(Shape::Point, 20);
    BoxWind* lineC = addWind(Shape::Line, 10);
    addWind(Shape::Point, 60, {{5, 5, 5}, {6, 6, 6}}); // outside the box
    BoxWind* global = addWind(Shape::Global, 70);      // never in the tree
    BoxWind* hidden = addWind(Shape::Point, 80);
    hidden->setShown(false);
    scene->move();
    EXPECT_EQ(global->getTreeHandle(), nullptr);
    EXPECT_NE(point1->getTreeHandle()->mpNode, nullptr);

    using W = std::vector<uGrassWind*>;
    const W want{dirHigh, dirLow, point1, point2, lineC, lineB, lineA};
    EXPECT_EQ(winds(8, box), want);
    // Without the tree every wind is scanned: the global one takes part.
    scene->setUseBVH(false);
    EXPECT_EQ(winds(8, box), (W{dirHigh, dirLow, point1, point2, lineC, lineB, lineA, global}));
    scene->setUseBVH(true);
    // A full list keeps the highest ranked winds, then splits them.
    EXPECT_EQ(winds(5, box), (W{dirHigh, dirLow, point1, lineB, lineA}));
    EXPECT_EQ(winds(1, box), W{dirHigh});
    std::vector<uGrassWind*> guard(4, nullptr);
    EXPECT_EQ(scene->getGrassWinds(3, box, guard.data(), 1, 1), 3u);
    EXPECT_EQ(guard[3], nullptr);
    // The masks filter directions and winds alike.
    EXPECT_EQ(winds(8, box, 1, 2), W{dirOtherMask});
    EXPECT_EQ(winds(8, box, 2, 1), W{});
}

// Tree and scan agree on many moving point and line winds; reset empties
// the tree and the handles.
TEST_F(SceneSystem, WindTreeMatchesTheScanAndResets)
{
    delete scene;
    scene = new sScene(128);
    std::mt19937 random(52);
    std::uniform_real_distribution<float> coord(-30.0f, 30.0f), size(0.5f, 5.0f);
    auto randomBox = [&] {
        const KxVector3 c{coord(random), coord(random), 0};
        const float h = size(random);
        return KxAABB{{c.x - h, c.y - h, -h}, {c.x + h, c.y + h, h}};
    };
    std::vector<BoxWind*> all;
    for (int i = 0; i < 90; ++i)
        all.push_back(addWind(i % 2 ? Shape::Point : Shape::Line, random() % 8, randomBox()));
    auto compare = [&] {
        for (int q = 0; q < 40; ++q) {
            const KxAABB box = randomBox();
            const uint32_t capacity = 1 + random() % 10;
            scene->setUseBVH(true);
            const std::vector<uGrassWind*> tree = winds(capacity, box);
            scene->setUseBVH(false);
            EXPECT_EQ(tree, winds(capacity, box)) << q;
            scene->setUseBVH(true);
        }
    };
    scene->move();
    compare();
    for (int i = 0; i < 30; ++i)
        all[i]->mBox = randomBox();
    units->removeUnit(all[40]);
    delete all[40];
    scene->move();
    compare();

    scene->reset();
    EXPECT_FALSE(scene->getWindTree().hasNodes());
    EXPECT_EQ(all[0]->getTreeHandle()->mpNode, nullptr);
    EXPECT_EQ(scene->getGrassWinds(8, {{-99, -99, -99}, {99, 99, 99}}, nullptr, 1, 1), 0u);
}

TEST(SceneGroupTables, NameEveryBit)
{
    sScene scene(4);
    const auto lights = scene.getLightGroupTable();
    const auto winds = scene.getWindGroupTable();
    ASSERT_EQ(lights.size(), 32u);
    ASSERT_EQ(winds.size(), 8u);
    EXPECT_STREQ(lights[0].mpName, "GROUP_0");
    EXPECT_EQ(lights[0].mBit, 0x1u);
    EXPECT_STREQ(lights[31].mpName, "GROUP_31");
    EXPECT_EQ(lights[31].mBit, 0x80000000u);
    EXPECT_STREQ(winds[7].mpName, "GROUP_7");
    EXPECT_EQ(winds[7].mBit, 0x80u);
}

} // namespace
