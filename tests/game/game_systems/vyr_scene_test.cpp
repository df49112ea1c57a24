#include "game/game_systems/vyr_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/framework/unit_system.h"
#include "game/chara/texture_changer_list.h"
#include "game/effect/vyr_effect_unit.h"
#include "game/light/light_linker.h"
#include "tests/engine/render/scene_test_light.h"

namespace {

class VyrSceneLights : public ::testing::Test {
protected:
    SceneTestLight* addLight(uint32_t priority, bool local, const KxVector4& sphere = {0, 0, 0, 1})
    {
        auto* light = new SceneTestLight(priority, local, sphere);
        units.addBottom(0, light, 0);
        light->setState(cUnit::STATE_ACTIVE);
        return light;
    }
    std::vector<uLight*> collect(uint32_t limit, const KxVector4& sphere = {0, 0, 0, 1}, const cUnit* unit = nullptr,
                                 uint32_t views = 1, uint32_t group = 0)
    {
        std::vector<uLight*> out(limit + 1, nullptr);
        out.resize(scene.collectLights(out.data(), {group}, views, limit, sphere, unit));
        return out;
    }

    sUnit units{49, 64};
    sVyrScene scene;
};

// Each test a light must pass, one failing at a time.
TEST_F(VyrSceneLights, LightTestsEachExcludeALight)
{
    const struct {
        const char* name;
        void (*spoil)(SceneTestLight&, sUnit&);
    } cases[] = {
        {"passes", [](SceneTestLight&, sUnit&) {}},
        {"move line 6",
         [](SceneTestLight& l, sUnit& u) {
             u.removeUnit(&l);
             u.addBottom(6, &l, 0);
             l.setState(cUnit::STATE_ACTIVE);
         }},
        {"other views", [](SceneTestLight& l, sUnit&) { l.setDrawView(0x2); }},
        {"other group", [](SceneTestLight& l, sUnit&) { l.mGroup = 0x2; }},
        {"group beyond ten bits", [](SceneTestLight& l, sUnit&) { l.mGroup = 0x400; }},
        {"not shown", [](SceneTestLight& l, sUnit&) { l.setShown(false); }},
        {"no shader", [](SceneTestLight& l, sUnit&) { l.clearShaderId(); }},
    };
    for (const auto& c : cases) {
        for (bool local : {false, true}) {
            SceneTestLight light(1, local, {0, 0, 0, 1});
            units.addBottom(0, &light, 0);
            light.setState(cUnit::STATE_ACTIVE);
            c.spoil(light, units);
            const bool expected = c.spoil == cases[0].spoil;
            EXPECT_EQ(sVyrScene::lightReaches(&light, 1, 0), expected) << c.name;
            units.removeUnit(&light);
        }
    }
    SceneTestLight dying(1, false, {});
    dying.setState(cUnit::STATE_DYING);
    EXPECT_FALSE(sVyrScene::lightReaches(&dying, 1, 0));
    EXPECT_FALSE(sVyrScene::lightReaches(nullptr, 1, 0));
}

// The linker's lights lead, then the global lights in list order, then the
// touching local lights by priority, equal priorities in list order.
TEST_F(VyrSceneLights, OrderLimitsAndTheLinker)
{
    sLightLinker linker;
    SceneTestLight* global = addLight(1, false);
    SceneTestLight* far = addLight(9, true, {10, 0, 0, 1});
    SceneTestLight* low = addLight(2, true);
    uLight* highA = addLight(7, true, {1.5f, 0, 0, 1});
    uLight* highB = addLight(7, true);
    SceneTestLight* mid = addLight(5, true);
    scene.move();
    // Equal priorities keep the scene's list order.
    const sScene::Range local = scene.getRange(sScene::CATEGORY_LOCAL_LIGHT);
    for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i) {
        if (scene.getObject(i) == highB) {
            std::swap(highA, highB);
            break;
        }
        if (scene.getObject(i) == highA)
            break;
    }

    EXPECT_EQ(collect(8), (std::vector<uLight*>{highA, highB, mid, low, global}))
        << "at most five; the global light ranks by its priority too";
    EXPECT_EQ(collect(3), (std::vector<uLight*>{highA, highB, mid}));
    EXPECT_EQ(collect(0), (std::vector<uLight*>{}));

    uVyrEffect effect;
    scene.mPrimModelLtNum = 2;
    EXPECT_EQ(collect(8, {0, 0, 0, 1}, &effect), (std::vector<uLight*>{highA, highB}));

    linker.mLinkedLights = {low, global};
    EXPECT_EQ(collect(4), (std::vector<uLight*>{highA, highB, mid, low})) << "linked lights are not listed twice";
    linker.mLinkedLights = {far};
    linker.mbRangeOverride = true;
    EXPECT_EQ(collect(5), (std::vector<uLight*>{far, highA, highB, mid, low})) << "range test overridden";
}

// Against a plain pass over every light and a stable sort: with the global
// lights already in priority order both give the same list.
TEST_F(VyrSceneLights, MatchesAStableSortOfEveryReachingLight)
{
    std::mt19937 random(89);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_int_distribution<uint32_t> priority(0, 8);
    std::vector<uLight*> globals;
    for (uint32_t p : {6u, 4u, 4u, 2u})
        globals.push_back(addLight(p, false));
    std::vector<uLight*> locals;
    for (int i = 0; i < 300; ++i)
        locals.push_back(addLight(priority(random), true, {place(random), place(random), place(random), 3.0f}));
    scene.move();
    // The scene's list order.
    auto listed = [&](uint32_t category) {
        std::vector<uLight*> out;
        const sScene::Range range = scene.getRange(category);
        for (uint32_t i = range.mFirst; i < range.mFirst + range.mCount; ++i)
            out.push_back(static_cast<uLight*>(scene.getObject(i)->castTo(&uLight::DTI())));
        return out;
    };
    globals = listed(sScene::CATEGORY_LIGHT);
    locals = listed(sScene::CATEGORY_LOCAL_LIGHT);
    ASSERT_EQ(locals.size(), 300u);
    for (int model = 0; model < 100; ++model) {
        const KxVector4 sphere{place(random), place(random), place(random), 2.0f};
        std::vector<uLight*> expected = globals;
        for (uLight* light : locals) {
            const KxVector4& s = light->getBoundingSphere();
            const float d = std::sqrt((s.x - sphere.x) * (s.x - sphere.x) + (s.y - sphere.y) * (s.y - sphere.y) +
                                      (s.z - sphere.z) * (s.z - sphere.z));
            if (d <= s.w + sphere.w)
                expected.push_back(light);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](uLight* a, uLight* b) { return a->getPriority() > b->getPriority(); });
        expected.resize(std::min<size_t>(expected.size(), sVyrScene::kMaxModelLights));
        EXPECT_EQ(collect(sVyrScene::kMaxModelLights, sphere), expected) << model;
    }
}

TEST(VyrScene, DetailTexturesThroughTheListOrFixed)
{
    sVyrScene scene;
    rTextureChangerList list;
    list.resize(7);
    ASSERT_TRUE(list.add("wall", 11));
    ASSERT_TRUE(list.add("llaw", 12)); // same key: probes on
    ASSERT_TRUE(list.add("floor", 13));
    scene.setTextureDetail(0);
    EXPECT_EQ(scene.getDetailTexture("wall"), 0u) << "no list yet";
    scene.setDetailList(&list);
    const struct {
        uint32_t detail;
        const char* name;
        uint32_t expected;
    } cases[] = {
        {0, "wall", 11},
        {0, "llaw", 12},
        {0, "floor", 13},
        {0, "lawl", 0},
        {0, "roof", 0},
        {3, "wall", 3},
        {3, "x_s0100_net_NUKI_y", 0},
        {3, "s0100_net_NUK", 3},
        {3, "s0000kari_BM-ami00", 0},
        {3, "OM_EVB01_04_BM", 3},
        {3, "om_evB01_04_NUKI", 0},
        {3, "s0452_00ami1_NUKI", 0},
    };
    for (const auto& c : cases) {
        scene.setTextureDetail(c.detail);
        EXPECT_EQ(scene.getDetailTexture(c.name), c.expected) << c.detail << " " << c.name;
    }
}

// Probing wraps round the table and stops at a free slot; an empty table
// and a negative key sum stay inside it.
TEST(TextureChangerList, ProbesWrapStopAndStayInside)
{
    rTextureChangerList empty;
    EXPECT_EQ(empty.find("wall"), 0u);
    EXPECT_FALSE(empty.add("wall", 1));

    rTextureChangerList list;
    list.resize(3);
    const char* negative = "\xF0\xF1";
    EXPECT_LT(rTextureChangerList::keyOf(negative), 0);
    ASSERT_TRUE(list.add(negative, 5));
    EXPECT_EQ(list.find(negative), 5u);
    // Keys 2, 2 + 3 and 2 + 6 share slot 2 and wrap to 0 and 1.
    ASSERT_TRUE(list.add("\x02", 21));
    ASSERT_TRUE(list.add("\x05", 22));
    EXPECT_FALSE(list.add("\x08", 23)) << "full";
    EXPECT_EQ(list.find("\x02"), 21u);
    EXPECT_EQ(list.find("\x05"), 22u);
    EXPECT_EQ(list.find("\x08"), 0u) << "every slot probed";
    EXPECT_EQ(list.find(nullptr), 0u);

    rTextureChangerList sparse;
    sparse.resize(5);
    ASSERT_TRUE(sparse.add("\x01", 1));
    ASSERT_TRUE(sparse.add("\x03", 3));
    EXPECT_EQ(sparse.find("\x06"), 0u) << "slot 1 taken by another name, slot 2 free: stop";
}

TEST(VyrScene, FadeBlockOrderAndScanMask)
{
    sVyrScene scene;
    scene.mFadeStart[1] = 10.0f;
    scene.mFadeEnd[1] = 50.0f;
    scene.mFadeMask = 0.25f;
    scene.mFadePow = 2.0f;
    scene.mFadeColor = {0.1f, 0.2f, 0.3f, 0.4f};
    float block[sVyrScene::kFadeConstantCount];
    scene.getFadeConstants(1, block);
    EXPECT_EQ(std::vector<float>(block, block + 8),
              (std::vector<float>{10.0f, 1.0f / 40.0f, 0.0f, 2.0f, 0.1f, 0.2f, 0.3f, 0.4f}));
    scene.mbScanMode[1] = true;
    scene.getFadeConstants(1, block);
    EXPECT_EQ(block[2], 0.25f);
    scene.getFadeConstants(0, block);
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(block[1], 1.0f / 10000.0f);
    EXPECT_EQ(block[2], 0.0f) << "view 0 not scanning";
}

// The packed registers, evaluated the way shaders do, give the cosine-lobe
// irradiance over pi of the coefficients of a known light.
TEST(VyrScene, LightingBlockPacksIrradiance)
{
    const KxVector3 dir{0.48f, -0.6f, 0.64f}; // unit length
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    auto basis = [](const KxVector3& n, float(&y)[9]) {
        y[0] = 0.282095f;
        y[1] = -0.488603f * n.y;
        y[2] = 0.488603f * n.z;
        y[3] = -0.488603f * n.x;
        y[4] = 1.092548f * n.x * n.y;
        y[5] = -1.092548f * n.y * n.z;
        y[6] = 0.315392f * (3.0f * n.z * n.z - 1.0f);
        y[7] = -1.092548f * n.x * n.z;
        y[8] = 0.546274f * (n.x * n.x - n.y * n.y);
    };
    sVyrScene::LightingInput input;
    input.mProjectorColor = {0.9f, 0.8f, 0.7f};
    input.mProjectorParam[0] = 2.0f;
    input.mProjectorParam[1] = 3.0f;
    input.mAmbient[0] = 0.5f;
    input.mAmbient[1] = 0.6f;
    input.mGlobal = 7.0f;
    float y[9];
    basis(dir, y);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 9; ++i)
            input.mSH[c][i] = colour[c] * y[i];
    KxVector4 reg[sVyrScene::kLightingRegisters];
    sVyrScene::packLighting(input, reg);
    EXPECT_EQ(reg[0].x, 0.9f);
    EXPECT_EQ(reg[0].w, 2.0f);
    EXPECT_EQ(reg[1].x, 3.0f);
    EXPECT_EQ(reg[1].y, 0.5f);
    EXPECT_EQ(reg[1].z, 0.6f);
    EXPECT_EQ(reg[1].w, 7.0f);
    EXPECT_EQ(reg[8].w, 1.0f);

    const float lobe[9] = {1.0f, 2.0f / 3, 2.0f / 3, 2.0f / 3, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    const KxVector3 normals[] = {{0, 0, 1}, {1, 0, 0}, {0.48f, -0.6f, 0.64f}, {-0.6f, 0.0f, -0.8f}, {0, 1, 0}};
    for (const KxVector3& n : normals) {
        float yn[9];
        basis(n, yn);
        for (int c = 0; c < 3; ++c) {
            float expected = 0.0f;
            for (int i = 0; i < 9; ++i)
                expected += lobe[i] * input.mSH[c][i] * yn[i];
            const KxVector4& a = reg[2 + c];
            const KxVector4& b = reg[5 + c];
            const float cc = c == 0 ? reg[8].x : (c == 1 ? reg[8].y : reg[8].z);
            const float shader = a.x * n.x + a.y * n.y + a.z * n.z + a.w + b.x * n.x * n.y + b.y * n.y * n.z +
                                 b.z * n.z * n.z + b.w * n.z * n.x + cc * (n.x * n.x - n.y * n.y);
            EXPECT_NEAR(shader, expected, 1e-4f) << c;
        }
    }

    sVyrScene::LightingInput dark;
    sVyrScene::packLighting(dark, reg);
    for (int r = 2; r < 9; ++r) {
        EXPECT_EQ(reg[r].x, 0.0f);
        EXPECT_EQ(reg[r].w, r == 8 ? 1.0f : 0.0f);
    }
}

} // namespace
