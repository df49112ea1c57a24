#include "engine/render/scene_system.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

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

} // namespace
