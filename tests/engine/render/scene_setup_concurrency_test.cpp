#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/infinite_light.h"
#include "engine/render/point_light.h"
#include "engine/render/spot_light.h"
#include "tests/engine/render/scene_draw_fixture.h"

namespace {

using namespace nSceneParam;

// What a draw's scene set-up gave it: the light block, the light switches
// and the kind ranges, read while its list still holds them.
struct SetupAnswer {
    std::vector<float> lights;
    std::vector<float> ambient;
    std::vector<sShader2::Param> switches;
    std::vector<uint32_t> ranges;
    bool operator==(const SetupAnswer&) const = default;
};

// A drawn object that sets its draw up against the scene's lights from
// whichever worker draws it.
class SetupUnit : public cUnit {
public:
    explicit SetupUnit(const KxVector4& sphere) : mSphere(sphere) {}
    void draw(cDraw* list) override
    {
        sScene::mpInstance->setupMaterialDraw(list, 1, 8, mSphere);
        SetupAnswer answer;
        const auto* lights = reinterpret_cast<const float*>(list->getParam(LIGHT_BLOCK).mValue & ~uintptr_t(0xF));
        if (lights)
            answer.lights.assign(lights, lights + kLightSlots * kLightSlotWords);
        for (uint32_t i = 0; i < kLightSlots; ++i)
            answer.switches.push_back(list->getParam(LIGHT_SWITCH + i));
        if (const auto* ranges =
                reinterpret_cast<const uint32_t*>(list->getParam(LIGHT_RANGES_BLOCK).mValue & ~uintptr_t(0xF)))
            answer.ranges.assign(ranges, ranges + 10);
        // The instanced form: the lights of a box around the sphere.
        const float r = mSphere.w * 3.0f;
        sScene::mpInstance->setupLightsForBox(
            list, 8, {{mSphere.x - r, mSphere.y - r, mSphere.z - r}, {mSphere.x + r, mSphere.y + r, mSphere.z + r}}, 1,
            sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS);
        if (const auto* ambient =
                reinterpret_cast<const float*>(list->getParam(AMBIENT_BLOCK).mValue & ~uintptr_t(0xF)))
            answer.ambient.assign(ambient, ambient + 36);
        mAnswer = std::move(answer);
    }
    KxVector4 mSphere;
    SetupAnswer mAnswer;
};

using SceneSetupConcurrency = SceneDrawFixture;

// Draws set up from six workers over shared point, spot and directional
// lights, for their sphere and for a box around it, get what the same
// draws get on one thread.
TEST_F(SceneSetupConcurrency, WorkersSetUpDrawsOverSharedLights)
{
    packageSceneSetup();
    // Room for both rounds' blocks: the frame never ends here.
    start(16u << 20);
    scene->mUseBruteForceLighting = true;
    std::vector<uLight*> lights;
    for (int i = 0; i < 48; ++i) {
        const float x = float(i % 8) * 20.0f - 70.0f, y = float(i / 8) * 20.0f - 50.0f;
        if (i % 3 == 0) {
            auto* spot = add(new uSpotLight);
            spot->mPos = {x, y, 0};
            spot->mDir = {0, 0, 1};
            spot->mEnd = 40.0f;
            lights.push_back(spot);
        } else {
            auto* point = add(new uPointLight);
            point->mPos = {x, y, 0};
            point->mStart = 5.0f;
            point->mEnd = 30.0f + float(i % 5) * 5.0f;
            lights.push_back(point);
        }
        lights.back()->setPriority(uint32_t(i * 7 % 50));
        // Every other light also adds to the ambient sum.
        if (i % 2)
            lights.back()->setAttr(lights.back()->getAttr() | uLight::ATTR_AMBIENT);
    }
    auto* sun = add(new uInfiniteLight);
    sun->mDir = {0, -1, 0};
    lights.push_back(sun);
    for (uLight* light : lights)
        light->lateUpdate();
    scene->move();

    std::vector<SetupUnit*> draws;
    for (int i = 0; i < 200; ++i) {
        const float x = float(i % 20) * 8.0f - 80.0f, y = float(i / 20) * 12.0f - 60.0f;
        auto* unit = new SetupUnit({x, y, 0, 4.0f});
        units().addBottom(1 + i % 3, unit, 0);
        unit->setState(cUnit::STATE_ACTIVE);
        unit->setDrawView(0x3FF);
        unit->setDrawMode(1);
        draws.push_back(unit);
    }

    mainSystem().setJobThreadNum(6);
    mainSystem().updateFrameTimer();
    units().draw(&list);
    ASSERT_FALSE(list.isOverflowed());
    std::vector<SetupAnswer> parallel;
    for (SetupUnit* unit : draws)
        parallel.push_back(unit->mAnswer);

    mainSystem().setJobThreadNum(1);
    units().draw(&list);
    ASSERT_FALSE(list.isOverflowed());
    for (size_t i = 0; i < draws.size(); ++i) {
        ASSERT_FALSE(draws[i]->mAnswer.lights.empty()) << i;
        EXPECT_EQ(parallel[i].lights, draws[i]->mAnswer.lights) << i;
        EXPECT_EQ(parallel[i].ranges, draws[i]->mAnswer.ranges) << i;
        ASSERT_FALSE(draws[i]->mAnswer.ambient.empty()) << i;
        EXPECT_EQ(parallel[i].ambient, draws[i]->mAnswer.ambient) << i;
        EXPECT_TRUE(parallel[i].switches == draws[i]->mAnswer.switches) << i;
    }
    // The scene's lights answer differently across the field, so the
    // comparison covers more than one set-up.
    EXPECT_NE(draws.front()->mAnswer, draws[draws.size() / 2]->mAnswer);
}

} // namespace
