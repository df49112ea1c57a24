#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/ambient_light.h"
#include "engine/render/grass_wind.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/shadow_region.h"
#include "tests/engine/render/scene_draw_fixture.h"
#include "tests/engine/render/scene_test_light.h"

namespace {

using namespace nSceneParam;

// A light with chosen shader ids whose records carry a marker in word 0
// (light record) and word 1 (approximate record), and fixed
// spherical-harmonics coefficients.
class ForwardLight : public SceneTestLight {
public:
    ForwardLight(uint32_t priority, bool local, uint32_t lightId, uint32_t approximateId, float marker)
        : SceneTestLight(priority, local, {0, 0, 0, 100})
    {
        mLightShaderId = lightId;
        mApproximateShaderId = approximateId;
        for (auto& record : mRecord)
            record[0] = marker;
        for (auto& record : mApproximateRecord)
            record[1] = marker;
    }
    bool addToSphericalHarmonics(cDraw*, const KxVector4&, float* out) override
    {
        if (!mbGivesSH)
            return false;
        std::memcpy(out, mSH, sizeof(mSH));
        return true;
    }
    void setAmbient(bool on) { setAttr(on ? getAttr() | ATTR_AMBIENT : getAttr() & ~ATTR_AMBIENT); }
    bool mbGivesSH = false;
    float mSH[kSHFloats] = {};
};

// A point wind in the box around the origin with its three values and
// two vectors.
class ValueWind : public uGrassWind {
public:
    ValueWind(Shape shape, uint32_t mask0, uint32_t priority, float value) : uGrassWind(shape), mValue(value)
    {
        mGroupMask0 = mask0;
        mPriority = priority;
    }
    KxAABB getBounds() override { return {{-10, -10, -10}, {10, 10, 10}}; }
    float getValue(uint32_t index) override { return mValue + float(index); }
    KxVector4 getVectorB() override { return {mValue, 0, 0, 1}; }
    KxVector4 getVectorC() override { return {0, mValue, 0, 2}; }
    float mValue;
};

class ValueRegion : public uShadowRegion {
public:
    ValueRegion(uint8_t type, float factor, const KxAABB& bounds) : mFactor(factor)
    {
        mType = type;
        mBounds = bounds;
    }
    float getFactor(const KxSphere&) override { return mFactor; }
    float mFactor;
};

std::vector<float> floatsOf(const float* block, uint32_t first, uint32_t count)
{
    return block ? std::vector<float>(block + first, block + first + count) : std::vector<float>{};
}

// A package holding every block and switch the set-ups write; the light
// block's defaults carry 7.0 in every word.
class SceneSetup : public SceneDrawFixture {
protected:
    SceneSetup()
    {
        packageSceneSetup();
        start();
    }
    const float* block(uint32_t slot) const
    {
        return reinterpret_cast<const float*>(list.getParam(slot).mValue & ~uintptr_t(0xF));
    }
    // The slot holds option's default under option's id.
    bool selects(uint32_t slot, uint32_t option)
    {
        return list.getParam(slot) == sShader2::Param{defaultOf(option).mValue, shaders().makeObjectCode(option)};
    }
    bool atDefault(uint32_t slot) { return list.getParam(slot) == defaultOf(slot); }
    std::vector<uint32_t> ranges() const
    {
        std::vector<uint32_t> out(10);
        std::memcpy(out.data(), block(LIGHT_RANGES_BLOCK), 10 * sizeof(uint32_t));
        return out;
    }
    uint32_t code(uint32_t index) { return shaders().makeObjectCode(index); }
};

// Without lights: the light block holds only its defaults, every slot is
// reset and every light kind's range is {8, 0}.
TEST_F(SceneSetup, NoLightsBindDefaultsAndResetEverySlot)
{
    scene->mUseBruteForceLighting = true;
    scene->move();
    for (uint32_t i = 0; i < kLightSlots; ++i) {
        list.setParam(LIGHT_SWITCH + i, 0x10, 1);
        list.setParam(LIGHT_SWITCH_B + i, 0x10, 1);
        list.setParam(PROJECTION_2D + i, 0x10, 1);
        list.setParam(PROJECTION_CUBE + i, 0x10, 1);
    }
    scene->setupMaterialDraw(&list, 1, 8, {0, 0, 0, 1});
    EXPECT_EQ(floatsOf(block(LIGHT_BLOCK), 0, kLightSlots * kLightSlotWords),
              std::vector<float>(kLightSlots * kLightSlotWords, 7.0f));
    for (uint32_t i = 0; i < kLightSlots; ++i) {
        EXPECT_TRUE(atDefault(LIGHT_SWITCH + i)) << i;
        EXPECT_TRUE(atDefault(LIGHT_SWITCH_B + i)) << i;
        EXPECT_EQ(list.getParam(PROJECTION_2D + i), sShader2::Param{}) << i;
        EXPECT_EQ(list.getParam(PROJECTION_CUBE + i), sShader2::Param{}) << i;
    }
    EXPECT_EQ(ranges(), (std::vector<uint32_t>{8, 0, 8, 0, 8, 0, 8, 0, 8, 0}));
}

// Lights come ordered by their shader function, not their priority; each
// slot gets its light's switch option and record; the kind ranges name
// the slots; slots past the lights are reset.
TEST_F(SceneSetup, ForwardLightsOrderedByFunctionWithRecordsAndRanges)
{
    scene->mUseBruteForceLighting = false;
    shaders().setUseReferenceShader(true);
    ForwardLight* spot = add(new ForwardLight(200, false, code(1346), 0, 1.0f));
    ForwardLight* directional = add(new ForwardLight(150, false, code(1334), 0, 2.0f));
    ForwardLight* point = add(new ForwardLight(100, true, code(1339), 0, 3.0f));
    ForwardLight* point2 = add(new ForwardLight(90, true, code(1340), 0, 4.0f));
    scene->move();
    scene->setupMaterialDraw(&list, 1, 8, {0, 0, 0, 1});
    const float* lights = block(LIGHT_BLOCK);
    ASSERT_NE(lights, nullptr);
    const ForwardLight* expected[] = {directional, point, point2, spot};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lights[i * kLightSlotWords], expected[i]->getRecord(0)[0]) << i;
        EXPECT_TRUE(selects(LIGHT_SWITCH + i, expected[i]->getLightShaderId() & 0xFFF)) << i;
    }
    EXPECT_EQ(lights[4 * kLightSlotWords], 7.0f) << "slot 4 keeps the default";
    EXPECT_EQ(ranges(), (std::vector<uint32_t>{0, 0, 1, 2, 3, 3, 8, 0, 8, 0}));
    for (uint32_t i = 4; i < kLightSlots; ++i)
        EXPECT_TRUE(atDefault(LIGHT_SWITCH + i)) << i;

    // Capacity 2 takes the two of highest priority, then orders them.
    scene->setupMaterialDraw(&list, 1, 2, {0, 0, 0, 1});
    lights = block(LIGHT_BLOCK);
    EXPECT_EQ(lights[0], 2.0f);
    EXPECT_EQ(lights[kLightSlotWords], 1.0f);
    EXPECT_EQ(ranges(), (std::vector<uint32_t>{0, 0, 8, 0, 1, 1, 8, 0, 8, 0}));
}

// Which function and record a forward slot takes by mode and the light's
// approximate switch; the second switch and record by locality and the
// hybrid settings.
TEST_F(SceneSetup, ForwardSlotFunctionAndSecondRecord)
{
    ForwardLight* light = add(new ForwardLight(100, false, code(1334), code(1353), 5.0f));
    scene->move();
    struct Case {
        uLight::ForwardMode mode;
        bool disable;
        bool approximate;
    } const cases[] = {
        {uLight::FORWARD_EXACT, false, false},
        {uLight::FORWARD_APPROXIMATE, false, true},
        {uLight::FORWARD_APPROXIMATE, true, false},
        {uLight::FORWARD_APPROXIMATE_ALWAYS, true, true},
    };
    for (const Case& c : cases) {
        light->setApproximateDisable(c.disable);
        light->setupForwardDraw(&list, 3, c.mode);
        EXPECT_TRUE(selects(LIGHT_SWITCH + 3, c.approximate ? 1353 : 1334)) << c.mode << c.disable;
        const float* record = c.approximate ? light->getApproximateRecord(0) : light->getRecord(0);
        EXPECT_EQ(list.getParam(LIGHT_BLOCK), (sShader2::Param{reinterpret_cast<uintptr_t>(record) | 3, 0}));
        EXPECT_EQ(light->getApproximateDisable(), c.disable) << "the light is never written";
    }

    // Global light under hybrid lighting: its own function and record.
    light->setupForwardDraw(&list, 2, uLight::FORWARD_EXACT);
    EXPECT_TRUE(selects(LIGHT_SWITCH_B + 2, 1334));
    EXPECT_EQ(list.getParam(LIGHT_BLOCK_B).mValue, reinterpret_cast<uintptr_t>(light->getRecord(0)) | 2);
    scene->mUseDeferredLightingHybridLightingForceBalance = true;
    light->setupForwardDraw(&list, 2, uLight::FORWARD_EXACT);
    EXPECT_TRUE(selects(LIGHT_SWITCH_B + 2, FORCE_BALANCE_OPTION));
    EXPECT_EQ(list.getParam(LIGHT_BLOCK_B).mValue, reinterpret_cast<uintptr_t>(light->getApproximateRecord(0)) | 2);
    // Hybrid lighting off, or a local light: the second switch's default.
    render().setDeferredLightingHybridLighting(false);
    light->setupForwardDraw(&list, 2, uLight::FORWARD_EXACT);
    EXPECT_TRUE(atDefault(LIGHT_SWITCH_B + 2));
    render().setDeferredLightingHybridLighting(true);
    light->setLocal(true);
    list.setParam(LIGHT_SWITCH_B + 2, 0x10, 1);
    light->setupForwardDraw(&list, 2, uLight::FORWARD_EXACT);
    EXPECT_TRUE(atDefault(LIGHT_SWITCH_B + 2));
    // Without a shader id the light switch returns to its default.
    light->clearShaderId();
    light->setupForwardDraw(&list, 3, uLight::FORWARD_EXACT);
    EXPECT_TRUE(atDefault(LIGHT_SWITCH + 3));
}

// Brute-force lighting takes the approximate function even of a light
// that disables it; approximate lighting keys and ranges by the
// approximate id; the second block is made only for techniques asking.
TEST_F(SceneSetup, BruteForceAndApproximateLighting)
{
    ForwardLight* light = add(new ForwardLight(100, false, code(1334), code(1354), 5.0f));
    light->setApproximateDisable(true);
    scene->move();
    scene->mUseBruteForceLighting = true;
    scene->setupMaterialDraw(&list, 1, 8, {0, 0, 0, 1});
    EXPECT_TRUE(selects(LIGHT_SWITCH, 1354));
    EXPECT_EQ(block(LIGHT_BLOCK)[1], 5.0f) << "the approximate record is copied";
    EXPECT_TRUE(light->getApproximateDisable());
    EXPECT_EQ(ranges(), (std::vector<uint32_t>{0, 0, 8, 0, 8, 0, 8, 0, 8, 0})) << "by the light id";
    scene->setUseApproximateLighting(true);
    scene->setupMaterialDraw(&list, 1, 8, {0, 0, 0, 1});
    EXPECT_EQ(ranges(), (std::vector<uint32_t>{8, 0, 8, 0, 8, 0, 0, 0, 8, 0})) << "by the approximate id";
}

// The light-count block is rebound only when its low byte changes, for
// every byte value.
TEST_F(SceneSetup, LightCountBlockBoundOncePerValue)
{
    for (uint32_t v = 0; v < 256; ++v) {
        scene->setLightCountConstant(&list, v + 0x100);
        const uintptr_t bound = list.getParam(LIGHT_COUNT_BLOCK).mValue;
        scene->setLightCountConstant(&list, v);
        EXPECT_EQ(list.getParam(LIGHT_COUNT_BLOCK).mValue, bound) << v;
        if (v > 0) {
            ASSERT_NE(bound, 0u);
            EXPECT_FLOAT_EQ(block(LIGHT_COUNT_BLOCK)[0], float(v) / 255.0f);
        }
    }
    // Nothing bound reads as 0.
    list.setParam(LIGHT_COUNT_BLOCK, 0, 0);
    scene->setLightCountConstant(&list, 0);
    EXPECT_EQ(list.getParam(LIGHT_COUNT_BLOCK).mValue, 0u);
}

// The spherical-harmonics sum of the ambient lights at the sample (global
// always, local when they touch it, tree and scan alike) turned into
// irradiance constants; the ambient light's values and the shadow-region
// factors.
TEST_F(SceneSetup, AmbientLightingSumsTheLightsAndTheAmbientLight)
{
    constexpr float kC0 = 0.28209479f; // 1 / (2 sqrt(pi))
    ForwardLight* global = add(new ForwardLight(100, false, 0, 0, 0));
    global->setAmbient(true);
    global->mbGivesSH = true;
    global->mSH[0] = 1.0f;  // red
    global->mSH[24] = 2.0f; // blue
    ForwardLight* near = add(new ForwardLight(100, true, 0, 0, 0));
    near->place({0, 0, 0, 10});
    near->setAmbient(true);
    near->mbGivesSH = true;
    near->mSH[0] = 0.5f;
    ForwardLight* far = add(new ForwardLight(100, true, 0, 0, 0));
    far->place({1000, 0, 0, 10});
    far->setAmbient(true);
    far->mbGivesSH = true;
    far->mSH[0] = 100.0f;
    ForwardLight* silent = add(new ForwardLight(100, false, 0, 0, 0));
    silent->setAmbient(true);
    ForwardLight* notAmbient = add(new ForwardLight(100, false, 0, 0, 0));
    notAmbient->mbGivesSH = true;
    notAmbient->mSH[0] = 100.0f;
    uAmbientLight* ambient = add(new uAmbientLight);
    ambient->setColor({0.1f, 0.2f, 0.3f});
    ambient->mLightMapAtten = 0.4f;
    add(new ValueRegion(0, 0.25f, {{-1, -1, -1}, {1, 1, 1}}));
    add(new ValueRegion(0, 0.75f, {{-1, -1, -1}, {1, 1, 1}}));
    add(new ValueRegion(3, 0.5f, {{-1, -1, -1}, {1, 1, 1}}));
    add(new ValueRegion(3, 0.9f, {{50, 50, 50}, {60, 60, 60}}));

    for (bool tree : {true, false}) {
        scene->setUseBVH(tree);
        scene->move();
        scene->setupAmbientLighting(&list, 1, sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS, {0, 0, 0, 1});
        const float* b = block(AMBIENT_BLOCK);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(floatsOf(b, 0, 8), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.75f, 0.75f, 0.5f, 0.125f}));
        // cAr.w, cAg.w, cAb.w: c0 times the constant terms 1.5, 0, 2.
        EXPECT_FLOAT_EQ(b[8 + 3], kC0 * 1.5f) << tree;
        EXPECT_FLOAT_EQ(b[12 + 3], 0.0f);
        EXPECT_FLOAT_EQ(b[16 + 3], kC0 * 2.0f);
        EXPECT_EQ(b[35], 1.0f) << "cC.w";
        EXPECT_EQ(floatsOf(b, 36, 2), (std::vector<float>{1.0f, 1.0f}));
        EXPECT_TRUE(atDefault(SH_SWITCH));
    }

    // No contribution: the off option and zero constants; without an
    // ambient light in the group its defaults.
    scene->setupAmbientLighting(&list, 2, sScene::AMBIENT_SH, {0, 0, 0, 1});
    EXPECT_TRUE(selects(SH_SWITCH, SH_OFF_OPTION));
    const float* b = block(AMBIENT_BLOCK);
    EXPECT_EQ(floatsOf(b, 0, 7), (std::vector<float>{0, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(floatsOf(b, 8, 28), std::vector<float>(28, 0.0f));
}

// A box gathers at most the asked number of local lights, highest
// priority first, among those whose sphere touches the box itself (not
// only its bounding sphere); global lights always add.
TEST_F(SceneSetup, LightsForABoxTakeTheBestLocalLightsTouchingIt)
{
    constexpr float kC0 = 0.28209479f;
    auto ambientLight = [&](uint32_t priority, bool local, const KxVector4& sphere, float red) {
        ForwardLight* light = add(new ForwardLight(priority, local, 0, 0, 0));
        light->place(sphere);
        light->setAmbient(true);
        light->mbGivesSH = true;
        light->mSH[0] = red;
        return light;
    };
    ambientLight(100, false, {0, 0, 0, 1}, 1000.0f);
    // Nine local lights in the box, priorities 1-9, red 1, 2, 4 ... 256:
    // eight of them take everything but the lowest (1).
    for (uint32_t i = 0; i < 9; ++i)
        ambientLight(i + 1, true, {0, 0, 0, 0.5f}, float(1u << i));
    // Touches the box's bounding sphere (radius sqrt 3) but not the box.
    ambientLight(50, true, {2.5f, 0, 0, 1}, 5000.0f);
    add(new ValueRegion(3, 0.5f, {{1.5f, -1, -1}, {2, 1, 1}}));
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    for (bool tree : {true, false}) {
        scene->setUseBVH(tree);
        scene->move();
        struct Row {
            uint32_t lights;
            float red;
        } rows[] = {{8, 1000.0f + 511.0f - 1.0f}, {20, 1000.0f + 511.0f - 1.0f}, {2, 1000.0f + 384.0f}, {0, 1000.0f}};
        for (const Row& row : rows) {
            scene->setupLightsForBox(&list, row.lights, box, 1, sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS);
            const float* b = block(AMBIENT_BLOCK);
            ASSERT_NE(b, nullptr);
            EXPECT_FLOAT_EQ(b[8 + 3], kC0 * row.red) << tree << " " << row.lights;
            EXPECT_EQ(b[6], 0.5f) << "regions are sampled at the bounding sphere";
            EXPECT_TRUE(atDefault(SH_SWITCH));
        }
    }
    scene->setupLightsForBox(&list, 8, box, 2, sScene::AMBIENT_SH);
    EXPECT_TRUE(selects(SH_SWITCH, SH_OFF_OPTION)) << "no light of the group";
}

// A primitive whose flags ask for slot 0 is lit by the scene as a sphere
// of radius 10 at the point in that slot; others leave the lights alone.
TEST_F(SceneSetup, PrimitivesLitThroughSlotZeroSampleTheSceneAtTheirPoint)
{
    add(new ValueRegion(0, 0.75f, {{40, -1, -1}, {60, 1, 1}}));
    scene->move();
    sPrimitive primitives(1u << 20, 48 * 256);
    const struct {
        float x;
        uint32_t flags;
        float factor;
    } rows[] = {{50, 0x80, 0.75f}, {31, 0x80, 0.75f}, {29, 0x80, 0.0f}, {50, 0, -1.0f}};
    for (const auto& row : rows) {
        list.resetList();
        const float* before = block(AMBIENT_BLOCK);
        ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
        cPrim* prim = primitives.setupPrim(&list, 17, nullptr);
        auto* where = static_cast<uint32_t*>(list.allocBlock(16));
        ASSERT_NE(where, nullptr);
        where[0] = std::bit_cast<uint32_t>(row.x);
        where[1] = where[2] = 0;
        where[3] = 1; // light group
        prim->setParam(0, where);
        auto* v = static_cast<uint8_t*>(prim->getBuffer().reserve(3 * cPrimBuffer::kVertexSize));
        ASSERT_NE(v, nullptr);
        std::fill(v, v + 3 * cPrimBuffer::kVertexSize, uint8_t(0));
        prim->getBuffer().commit();
        ASSERT_EQ(prim->recordTag(2, row.flags, 10, v, 3), 0u);
        sPrimitive::draw(&list, nullptr, 0);
        if (row.factor < 0) {
            EXPECT_EQ(block(AMBIENT_BLOCK), before) << "no slot 0: no lighting";
        } else {
            ASSERT_NE(block(AMBIENT_BLOCK), before);
            EXPECT_FLOAT_EQ(block(AMBIENT_BLOCK)[5], row.factor) << row.x;
        }
    }
}

// The environment cube: without bit 2 a held cube is cleared.
TEST_F(SceneSetup, EnvironmentCubeClearedWithoutTheFlag)
{
    scene->move();
    list.setParam(ENV_CUBE, 0x100, 5);
    scene->setupAmbientLighting(&list, 1, 0, {0, 0, 0, 1});
    EXPECT_EQ(list.getParam(ENV_CUBE), sShader2::Param{});
}

// Winds: directions first, then group-2 winds in order, the others from
// the end backwards; the counts and scaled values in the block; the
// switches by count and the threshold.
TEST_F(SceneSetup, GrassWindBlockAndSwitches)
{
    add(new ValueWind(uGrassWind::Shape::Direction, 1, 0, 1.0f));
    add(new ValueWind(uGrassWind::Shape::Direction, 3, 0, 99.0f)); // first mask not 1
    add(new ValueWind(uGrassWind::Shape::Point, 2, 50, 2.0f));
    add(new ValueWind(uGrassWind::Shape::Point, 1, 40, 3.0f));
    add(new ValueWind(uGrassWind::Shape::Line, 1, 30, 4.0f));
    add(new ValueWind(uGrassWind::Shape::Point, 2, 20, 5.0f));
    scene->move();
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    scene->setupGrassWind(&list, 8, box, 3, 1, 10.0f, 100.0f, 1000.0f);
    const float* b = block(WIND_BLOCK);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(floatsOf(b, 0, 4), (std::vector<float>{1, 3, 5, 0}));
    // A per wind: value 0 x direction or wind scale, value 1 x scale, value 2.
    const float order[] = {1, 2, 5, 4, 3};
    for (uint32_t i = 0; i < 5; ++i) {
        const float v = order[i];
        EXPECT_EQ(floatsOf(b, 4 + 4 * i, 4),
                  (std::vector<float>{v * (i == 0 ? 100.0f : 1000.0f), (v + 1) * 10, v + 2, 0}))
            << i;
        EXPECT_EQ(floatsOf(b, 36 + 4 * i, 4), (std::vector<float>{v, 0, 0, 1})) << i;
        EXPECT_EQ(floatsOf(b, 68 + 4 * i, 4), (std::vector<float>{0, v, 0, 2})) << i;
    }
    EXPECT_EQ(floatsOf(b, 4 + 4 * 5, 4), std::vector<float>(4, 0.0f));
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_TRUE(selects(kWindSwitches[s], kWindOptions[s])) << s;
    EXPECT_TRUE(atDefault(WIND_MODE_SWITCH));

    // Group 1 alone: the direction and two winds, none of group 2.
    scene->setupGrassWind(&list, 8, box, 1, 1, 1, 1, 1);
    EXPECT_TRUE(atDefault(kWindSwitches[1]));
    EXPECT_TRUE(selects(kWindSwitches[2], kWindOptions[2]));
    // Above the threshold every option is selected.
    scene->mUberWindThreshold = 2;
    scene->setupGrassWind(&list, 8, box, 1, 1, 1, 1, 1);
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_TRUE(selects(kWindSwitches[s], kWindOptions[s])) << s;
    // Exactly at the threshold: per count again.
    scene->mUberWindThreshold = 3;
    scene->setupGrassWind(&list, 8, box, 1, 1, 1, 1, 1);
    EXPECT_TRUE(atDefault(kWindSwitches[1]));
    // No wind asked for: only the mode switch changes.
    const uintptr_t held = list.getParam(WIND_BLOCK).mValue;
    scene->setupGrassWind(&list, 0, box, 1, 1, 1, 1, 1);
    EXPECT_TRUE(selects(WIND_MODE_SWITCH, NO_WIND_OPTION));
    EXPECT_EQ(list.getParam(WIND_BLOCK).mValue, held);
}

TEST_F(SceneSetup, SceneConstantsFromTheTestValues)
{
    scene->mTestParam = {1, 2, 3, 4};
    scene->mTestDirection = {5, 6, 7};
    scene->mTestType = 8;
    scene->mTestColor = {9, 10, 11, 12};
    list.setParam(TEST_TEXTURE, 0x100, 5);
    scene->setupSceneConstants(&list);
    EXPECT_EQ(floatsOf(block(SCENE_TEST_BLOCK), 0, 16),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.3f, 0.3f, 0.3f, 1.0f}));
    EXPECT_EQ(block(SCENE_MARK_BLOCK)[0], -1.0f);
    EXPECT_EQ(list.getParam(TEST_TEXTURE), sShader2::Param{});
    EXPECT_EQ(render().isSRGB(), true);
    EXPECT_TRUE(selects(COLOR_SPACE_SWITCH, SRGB_OPTION));
}

} // namespace
