#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/resource_system.h"
#include "engine/render/ambient_light.h"
#include "engine/render/back_light.h"
#include "engine/render/capsule_light.h"
#include "engine/render/cube_map_light.h"
#include "engine/render/cuboid_light.h"
#include "engine/render/hemi_sphere_light.h"
#include "engine/render/infinite_light.h"
#include "engine/render/point_light.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/spot_light.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/framework/registered_properties.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using namespace nLightShader;

constexpr float kDegree = 0.017453292f;

std::vector<float> words(const float* record, uint32_t first, uint32_t count)
{
    return std::vector<float>(record + first, record + first + count);
}

// The light shader id by kind, mode and range switch; the approximate id
// by kind; no ids with the ambient bit.
TEST(LightKinds, ShaderIdsByKindModeAndRange)
{
    struct Kind {
        const char* name;
        std::function<uLight*()> make;
        const uint32_t* ids;
        const uint32_t* rangeIds;
        uint32_t approximate;
    } const kinds[] = {
        {"infinite", [] { return new uInfiniteLight; }, kInfinite, kInfinite, APPROXIMATE},
        {"point", [] { return new uPointLight; }, kPoint, kPointRange, APPROXIMATE},
        {"spot", [] { return new uSpotLight; }, kSpot, kSpotRange, APPROXIMATE},
        {"cuboid", [] { return new uCuboidLight; }, kCuboid, kCuboid, APPROXIMATE_CUBOID},
    };
    for (const Kind& k : kinds) {
        for (int32_t mode = 0; mode <= 4; ++mode) {
            for (bool range : {false, true}) {
                std::unique_ptr<uLight> light(k.make());
                light->mMode = mode;
                light->setLimitRangeEnable(range);
                light->lateUpdate();
                const uint32_t column = (mode >= 1 && mode <= 3) ? uint32_t(mode - 1) : 3;
                EXPECT_EQ(light->getLightShaderId(), (range ? k.rangeIds : k.ids)[column]) << k.name << mode << range;
                EXPECT_EQ(light->getApproximateShaderId(), k.approximate) << k.name;
                EXPECT_EQ(light->getCachedLightShaderId(), light->getLightShaderId() & 0xFFF);
            }
        }
        std::unique_ptr<uLight> ambient(k.make());
        ambient->setAttr(ambient->getAttr() | uLight::ATTR_AMBIENT);
        ambient->lateUpdate();
        EXPECT_EQ(ambient->getLightShaderId(), 0u) << k.name;
        EXPECT_EQ(ambient->getApproximateShaderId(), 0u) << k.name;
        EXPECT_EQ(ambient->getLightVolume(), nullptr) << "no volume without a light pass";
    }
    // The capsule ignores the mode.
    for (int32_t mode = 0; mode <= 3; ++mode) {
        uCapsuleLight capsule;
        capsule.mMode = mode;
        capsule.lateUpdate();
        EXPECT_EQ(capsule.getLightShaderId(), CAPSULE);
        EXPECT_EQ(capsule.getApproximateShaderId(), APPROXIMATE_CAPSULE);
        EXPECT_NE(capsule.getLightVolume(), nullptr);
    }
}

TEST(LightKinds, DefaultsOfTheKinds)
{
    struct Case {
        const char* name;
        std::unique_ptr<uLight> light;
        uint32_t kind, attr, priority;
        bool local;
    };
    Case cases[] = {
        {"infinite", std::make_unique<uInfiniteLight>(), 1, 8, 190, false},
        {"point", std::make_unique<uPointLight>(), 2, 0x48, 170, true},
        {"spot", std::make_unique<uSpotLight>(), 3, 0x48, 200, true},
        {"ambient", std::make_unique<uAmbientLight>(), 4, 0, 127, false},
        {"capsule", std::make_unique<uCapsuleLight>(), 5, 0x48, 127, true},
        {"cuboid", std::make_unique<uCuboidLight>(), 6, 0x40, 180, true},
        {"hemisphere", std::make_unique<uHemiSphereLight>(), 0, 2, 127, false},
        {"back", std::make_unique<uBackLight>(), 0, 2, 127, false},
        {"cube map", std::make_unique<uCubeMapLight>(), 0, 2, 127, false},
        {"point cube map", std::make_unique<uPointCubeMapLight>(), 0, 2, 127, true},
        {"capsule cube map", std::make_unique<uCapsuleCubeMapLight>(), 0, 2, 127, true},
        {"cuboid cube map", std::make_unique<uCuboidCubeMapLight>(), 0, 2, 127, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.light->getKind(), c.kind) << c.name;
        EXPECT_EQ(c.light->getAttr(), c.attr) << c.name;
        EXPECT_EQ(c.light->getPriority(), c.priority) << c.name;
        EXPECT_EQ(c.light->isLocal(), c.local) << c.name;
    }
    uAmbientLight ambient;
    uint32_t category = 0, order = 0;
    ambient.getSceneOrder(&category, &order);
    EXPECT_EQ(category, 3u);
    EXPECT_EQ(ambient.getColor().x, 0.0f);
}

// The record words each kind writes, the common words and the
// approximate record's changes.
TEST(LightKinds, RecordsOfTheDeferredKinds)
{
    uPointLight point;
    point.mPos = {1, 2, 3};
    point.mStart = 100;
    point.mEnd = 300;
    point.setColor({0.5f, 1.0f, 2.0f});
    point.setAttr(point.getAttr() | uLight::ATTR_NEGATIVE);
    point.mShadowGroup1 = 4;
    point.lateUpdate();
    const float* r = point.getRecord(0);
    EXPECT_EQ(words(r, 0, 16), (std::vector<float>{1, 2, 3, 1, 0, 0, 0, 4, -0.5f, -1, -2, 1, 100, 0.005f, -8, 1}));
    // Zero angles: the identity rotation.
    EXPECT_EQ(words(r, 32, 16), (std::vector<float>{1, 0, 0, 0, -0.0f, 1, 0, 0, 0, -0.0f, 1, 0, 0, 0, 0, 1}));
    const float* a = point.getApproximateRecord(0);
    EXPECT_EQ(words(a, 0, 20),
              (std::vector<float>{1, 2, 3, 1, 0, 0, 0, 4, -0.5f, -1, -2, 1, 100, 0.005f, -8, 1, 1, 0, 0, 0}));

    // The spot's cone words for the cone of 30 and spread of 10 degrees.
    uSpotLight spot;
    spot.mDir = {0, 0, 1};
    spot.mFalloff = 2.0f;
    spot.lateUpdate();
    const float* s = spot.getRecord(0);
    EXPECT_FLOAT_EQ(s[14], std::cos(15 * kDegree));
    EXPECT_FLOAT_EQ(s[15], 1.0f / (std::cos(10 * kDegree) - std::cos(15 * kDegree)));
    EXPECT_EQ(words(s, 16, 4), (std::vector<float>{2, 0, 0, 0}));
    EXPECT_EQ(s[32 + 5], 1.0f) << "identity without a projection texture";

    uInfiniteLight directional;
    directional.mDir = {0, -1, 0};
    directional.lateUpdate();
    const float* d = directional.getApproximateRecord(0);
    EXPECT_EQ(words(directional.getRecord(0), 0, 7), (std::vector<float>{0, 0, 0, 1, 0, -1, 0}));
    EXPECT_EQ(words(d, 0, 3), (std::vector<float>{0, -1e9f, 0}));
    EXPECT_EQ(words(d, 12, 8), (std::vector<float>{0, 0, -8, 1, 1, 0, 0, 0}));

    uCuboidLight box;
    box.lateUpdate();
    // D = 3000 - 50; (100 - 50) / D and (2000 - 50) / D.
    EXPECT_EQ(words(box.getRecord(0), 4, 3), (std::vector<float>{-0.0f, -0.0f, -1}));
    EXPECT_FLOAT_EQ(box.getRecord(0)[12], 1.0f);
    EXPECT_FLOAT_EQ(box.getRecord(0)[13], 0.8f);
    EXPECT_FLOAT_EQ(box.getRecord(0)[14], 50.0f / 2950.0f);
    EXPECT_FLOAT_EQ(box.getRecord(0)[15], 1950.0f / 2950.0f);

    // The capsule's colour always takes the balance; its approximate record
    // is a plain copy.
    uCapsuleLight capsule;
    capsule.mBalance = -0.5f;
    capsule.mMode = 1;
    capsule.lateUpdate();
    EXPECT_EQ(words(capsule.getRecord(0), 0, 16),
              (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0, 0.75f, 0.75f, 0.75f, 0.5f, 100, 1.0f / 2900, 0, 0}));
    EXPECT_EQ(words(capsule.getApproximateRecord(0), 0, 20), words(capsule.getRecord(0), 0, 20));
}

// The approximate record's colour and word 11 by mode; mode 3 also scales
// the light record's colour by the balance.
TEST(LightKinds, ColourByMode)
{
    struct Case {
        int32_t mode;
        float lightColour, approximateColour, word11;
    } const cases[] = {{0, 2, 2, 1}, {1, 2, 1, 2}, {2, 2, 1, 0}, {3, 1.5f, 1.5f, 0.5f}};
    for (const Case& c : cases) {
        uPointLight light;
        light.setColor({2, 2, 2});
        light.mBalance = -0.5f;
        light.mMode = c.mode;
        light.lateUpdate();
        EXPECT_EQ(light.getRecord(0)[8], c.lightColour) << c.mode;
        EXPECT_EQ(light.getApproximateRecord(0)[8], c.approximateColour) << c.mode;
        EXPECT_EQ(light.getApproximateRecord(0)[11], c.word11) << c.mode;
    }
}

TEST(LightKinds, BoundsOfTheShapes)
{
    auto sphereOf = [](const uLight& l) {
        const KxVector4& s = l.getBoundingSphere();
        return std::vector<float>{s.x, s.y, s.z, s.w};
    };
    uPointLight point;
    point.mPos = {10, 0, 0};
    point.mEnd = 50;
    point.lateUpdate();
    EXPECT_EQ(sphereOf(point), (std::vector<float>{10, 0, 0, 50}));
    EXPECT_EQ(point.getBoundsMin().x, -40.0f);

    uSpotLight spot;
    spot.mEnd = 200;
    spot.mCone = 90;
    spot.lateUpdate();
    // Centre half way along the axis; radius end x sqrt(tan^2(45) + 0.25).
    EXPECT_FLOAT_EQ(spot.getBoundingSphere().z, 100.0f);
    EXPECT_NEAR(spot.getBoundingSphere().w, 200.0f * std::sqrt(1.25f), 1e-3f);

    uCapsuleLight capsule;
    capsule.mPos0 = {0, 0, 0};
    capsule.mPos1 = {4, -2, 0};
    capsule.mEnd = 1;
    capsule.lateUpdate();
    EXPECT_EQ(capsule.getBoundsMin().y, -3.0f);
    EXPECT_EQ(capsule.getBoundsMax().x, 5.0f);
    EXPECT_EQ(sphereOf(capsule), (std::vector<float>{2, -1, 0, std::sqrt(36.0f + 16.0f + 4.0f) * 0.5f}));

    uCuboidLight box;
    box.mWidth = 60;
    box.mHeight = 80;
    box.mIncreaseStart = 0;
    box.mDecreaseEnd = 100;
    box.lateUpdate();
    EXPECT_EQ(sphereOf(box), (std::vector<float>{0, 0, 50, std::sqrt(900.0f + 1600.0f + 2500.0f)}));

    uCuboidCubeMapLight cube;
    cube.mRightFace = 30;
    cube.mLeftFace = 10;
    cube.mTopFace = 5;
    cube.mBottomFace = 5;
    cube.mFrontFace = 0;
    cube.mBackFace = 20;
    cube.lateUpdate();
    EXPECT_EQ(sphereOf(cube), (std::vector<float>{10, 0, 10, std::sqrt(1600.0f + 100.0f + 400.0f) * 0.5f}));
}

// The constant term of a light's coefficients at a sample, relative to
// its full strength: the weight the light gives there.
float weightAt(uLight& light, const KxVector4& sample, float full)
{
    float out[uLight::kSHFloats];
    return light.addToSphericalHarmonics(nullptr, sample, out) ? out[0] / full : -1.0f;
}

TEST(LightKinds, SphericalHarmonicsWeights)
{
    uPointLight point;
    point.mStart = 100;
    point.mEnd = 300;
    point.lateUpdate();
    float out[uLight::kSHFloats];
    ASSERT_TRUE(point.addToSphericalHarmonics(nullptr, {100, 0, 0, 0}, out));
    const float full = out[0];
    ASSERT_GT(full, 0.0f);
    struct Case {
        KxVector4 sample;
        float weight; // -1: nothing
    } const pointCases[] = {
        {{50, 0, 0, 0}, 1.0f}, {{200, 0, 0, 0}, 0.5f}, {{260, 0, 0, 60}, 0.5f}, {{301, 0, 0, 0}, -1.0f}};
    for (const Case& c : pointCases)
        EXPECT_NEAR(weightAt(point, c.sample, full), c.weight, 1e-5f) << c.sample.x;

    // Full inside 10 degrees of the axis, none beyond 15; between, linear
    // in the cosine.
    uSpotLight spot;
    spot.mStart = 100;
    spot.mEnd = 300;
    spot.lateUpdate();
    auto at = [](float cosine) { return KxVector4{50 * std::sqrt(1 - cosine * cosine), 0, 50 * cosine, 0}; };
    const float inner = std::cos(10 * kDegree), outer = std::cos(15 * kDegree);
    for (const Case& c : {Case{at(std::cos(5 * kDegree)), 1.0f}, Case{at(std::cos(9.9f * kDegree)), 1.0f},
                          Case{at((inner + outer) / 2), 0.5f}, Case{at(std::cos(15.1f * kDegree)), -1.0f}})
        EXPECT_NEAR(weightAt(spot, c.sample, full), c.weight, 1e-3f) << c.sample.x;

    // The capsule cube map fades with the distance to its segment.
    uCapsuleCubeMapLight capsule;
    capsule.mPosA = {0, 0, 0};
    capsule.mPosB = {1000, 0, 0};
    capsule.mStart = 100;
    capsule.mEnd = 300;
    capsule.mFactorR[0] = {1, 0, 0, 0};
    EXPECT_EQ(weightAt(capsule, {500, 0, 0, 0}, 1.0f), -1.0f) << "no cube map: nothing";
    rTexture cubeMap;
    capsule.setCubeMap(&cubeMap);
    for (const Case& c : {Case{{500, 200, 0, 0}, 0.5f}, Case{{-200, 0, 0, 0}, 0.5f}, Case{{500, 400, 0, 0}, -1.0f}})
        EXPECT_NEAR(weightAt(capsule, c.sample, 1.0f), c.weight, 1e-5f) << c.sample.x << " " << c.sample.y;
    capsule.setCubeMap(nullptr);

    // The box decays per axis past mDecayStart.
    uCuboidCubeMapLight box;
    box.setCubeMap(&cubeMap);
    box.mFactorR[0] = {1, 0, 0, 0};
    box.setDecayStart({0.5f, 0.5f, 0.5f});
    for (const Case& c : {Case{{0, 0, 0, 0}, 1.0f}, Case{{375, 0, 0, 0}, 0.5f}, Case{{375, 375, 0, 0}, 0.25f},
                          Case{{600, 0, 0, 0}, 0.0f}})
        EXPECT_NEAR(weightAt(box, c.sample, 1.0f), c.weight, 1e-5f) << c.sample.x << " " << c.sample.y;
    box.setCubeMap(nullptr);
}

// The directional lights' and the hemisphere's coefficients: the infinite
// light along its direction equals the back light looking the same way;
// the hemisphere has no quadratic terms; the ambient light leaves the
// output as it was.
TEST(LightKinds, DirectionalHemisphereAndAmbientCoefficients)
{
    uInfiniteLight directional;
    directional.mDir = {0, 0.6f, 0.8f};
    float a[uLight::kSHFloats];
    ASSERT_TRUE(directional.addToSphericalHarmonics(nullptr, {}, a));
    uHemiSphereLight hemisphere;
    hemisphere.setColor({1, 0, 0});
    hemisphere.mRevColor = {0, 0, 1};
    float h[uLight::kSHFloats];
    ASSERT_TRUE(hemisphere.addToSphericalHarmonics(nullptr, {}, h));
    EXPECT_EQ(words(h, 4, 5), std::vector<float>(5, 0.0f));
    EXPECT_GT(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[0], h[24]) << "the mean colour, red and blue alike";
    EXPECT_FLOAT_EQ(h[1], -h[25]) << "the difference, opposite in red and blue";

    uAmbientLight ambient;
    float keep[uLight::kSHFloats];
    for (uint32_t i = 0; i < uLight::kSHFloats; ++i)
        keep[i] = float(i);
    EXPECT_TRUE(ambient.addToSphericalHarmonics(nullptr, {}, keep));
    for (uint32_t i = 0; i < uLight::kSHFloats; ++i)
        EXPECT_EQ(keep[i], float(i));
}

TEST(LightKinds, CuboidCubeMapSetters)
{
    uCuboidCubeMapLight light;
    light.setDecayStart({2, -1, 0.5f});
    EXPECT_EQ(light.getDecayStart().x, 0.9999f);
    EXPECT_EQ(light.getDecayStart().y, 0.0f);
    EXPECT_EQ(light.getDecayStart().z, 0.5f);

    for (const KxVector3& angle : {KxVector3{0.3f, -1.0f, 2.0f}, KxVector3{-0.2f, 2.5f, -3.0f}, KxVector3{}}) {
        light.setAngle(angle);
        const KxVector3 back = light.getAngle();
        EXPECT_NEAR(back.x, angle.x, 1e-4f);
        EXPECT_NEAR(back.y, angle.y, 1e-4f);
        EXPECT_NEAR(back.z, angle.z, 1e-4f);
    }

    light.setAngle({});
    light.mCenter = {1, 1, 1};
    light.mRightFace = 30;
    light.mLeftFace = 10;
    light.mTopFace = 0;
    light.mBottomFace = 40;
    light.adjustCenter();
    EXPECT_EQ(light.mCenter.x, 11.0f);
    EXPECT_EQ(light.mCenter.y, -19.0f);
    EXPECT_EQ(light.mRightFace, 20.0f);
    EXPECT_EQ(light.mLeftFace, 20.0f);
    EXPECT_EQ(light.mTopFace, 20.0f);
}

// Without a range box the approximate range rows are the 1e-9 diagonal;
// with one a point light's rows map the box to the unit cube.
TEST(LightKinds, RangeBoxOfThePointLight)
{
    uPointLight light;
    light.lateUpdate();
    EXPECT_EQ(words(light.getApproximateRecord(0), 20, 12),
              (std::vector<float>{1e-9f, 0, 0, 0, 0, 1e-9f, 0, 0, 0, 0, 1e-9f, 0}));
    light.setLimitRangeEnable(true);
    light.mRangeOBB.mOrigin = {10, 0, 0};
    light.mRangeOBB.mHalfExtent = {2, 4, 8};
    light.lateUpdate();
    EXPECT_EQ(words(light.getRecord(0), 20, 12),
              (std::vector<float>{0.5f, 0, 0, -5, 0, 0.25f, 0, -0, 0, 0, 0.125f, -0}));
    EXPECT_EQ(words(light.getApproximateRecord(0), 20, 12), words(light.getRecord(0), 20, 12));
}

// Texture members are "resource" properties through their setters: a
// texture is held with a reference of its own, another resource class is
// refused and none clears; the parent and target units are unit
// references.
using LightProperties = kx::test::RenderFixture;

TEST_F(LightProperties, TexturesAsResourcesAndUnitsAsReferences)
{
    // The resource system brings the "resource" property type.
    sResource resources;
    uPointLight point;
    uSpotLight spot;
    uCuboidLight cuboid;
    uAmbientLight ambient;
    uCubeMapLight cubeMap;
    sScene scene(4);
    const struct {
        const char* name;
        KxObject* owner;
        std::function<rTexture*()> held;
    } textures[] = {
        {"mpProjectionTexture", &point, [&] { return point.getProjectionTexture(); }},
        {"mpProjectionTexture", &spot, [&] { return spot.getProjectionTexture(); }},
        {"mpProjectionTexture", &cuboid, [&] { return cuboid.getProjectionTexture(); }},
        {"mpEnvCubeTexture", &ambient, [&] { return ambient.getEnvCubeTexture(); }},
        {"mpCubeMap", &cubeMap, [&] { return cubeMap.getCubeMap(); }},
        {"mpTestTexture", &scene, [&] { return scene.getTestTexture(); }},
    };
    const KxPropertyCustomType* resourceType = KxProperty::findCustomType("resource");
    ASSERT_NE(resourceType, nullptr);
    for (const auto& c : textures) {
        SCOPED_TRACE(std::string(c.name) + " of " + c.owner->getDTI()->getName());
        KxPropertyList list;
        c.owner->registerProperties(&list);
        KxProperty* p = list.find(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(KxProperty::getCustomType(p->mType), resourceType);
        rTexture texture;
        p->setData(&texture);
        EXPECT_EQ(c.held(), &texture);
        EXPECT_EQ(p->getData(), &texture);
        EXPECT_EQ(texture.getRefCount(), 2);
        rShaderPackage other;
        p->setData(&other);
        EXPECT_EQ(c.held(), nullptr) << "another resource class is refused";
        EXPECT_EQ(texture.getRefCount(), 1);
        p->setData(&texture);
        p->setData(nullptr);
        EXPECT_EQ(c.held(), nullptr);
        EXPECT_EQ(texture.getRefCount(), 1);
    }
    uCapsuleLight capsule;
    test_props::expectUnitReference(point, "mpParent", point.mpParent);
    test_props::expectUnitReference(spot, "mpParent", spot.mpParent);
    test_props::expectUnitReference(spot, "mpTarget", spot.mpTarget);
    test_props::expectUnitReference(capsule, "mpParent", capsule.mpParent);
}

} // namespace
