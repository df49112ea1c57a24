#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "game/game_systems/vyr_scene.h"
#include "tests/engine/render/scene_test_light.h"

namespace {

constexpr uint32_t kModels = 512;

// One model's lighting, recorded by a job worker.
struct ModelLighting {
    const sVyrScene* scene;
    KxVector4 sphere;
    uLight* lights[sVyrScene::kMaxModelLights] = {};
    uint32_t count = 0;
    KxVector4 block[sVyrScene::kLightingRegisters];
    void run()
    {
        count = scene->collectLights(lights, {0}, 1, sVyrScene::kMaxModelLights, sphere, nullptr);
        sVyrScene::LightingInput input;
        for (uint32_t i = 0; i < count; ++i)
            input.mSH[0][0] += float(lights[i]->getPriority());
        sVyrScene::packLighting(input, block);
    }
};

// Every job worker sets up models of one scene at once; each answer equals
// the one the main thread gives alone.
TEST(VyrSceneConcurrency, LightingSetUpOnEveryJobWorker)
{
    sMain main;
    main.setJobThreadNum(4);
    main.updateFrameTimer();
    sUnit units(49, 64);
    sVyrScene scene;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-30.0f, 30.0f);
    for (int i = 0; i < 240; ++i) {
        auto* light = new SceneTestLight(uint32_t(i % 9), i >= 40, {place(random), place(random), place(random), 6.0f});
        units.addBottom(0, light, 0);
        light->setState(cUnit::STATE_ACTIVE);
    }
    scene.move();

    std::vector<ModelLighting> models(kModels);
    std::vector<ModelLighting> alone(kModels);
    for (uint32_t i = 0; i < kModels; ++i) {
        models[i].scene = &scene;
        models[i].sphere = {place(random), place(random), place(random), 2.0f};
        alone[i] = models[i];
        alone[i].run();
    }
    for (int round = 0; round < 4; ++round) {
        for (ModelLighting& m : models)
            main.addJob<&ModelLighting::run>(&m);
        main.runJobs();
        for (uint32_t i = 0; i < kModels; ++i) {
            ASSERT_EQ(models[i].count, alone[i].count) << i;
            for (uint32_t l = 0; l < models[i].count; ++l)
                EXPECT_EQ(models[i].lights[l], alone[i].lights[l]) << i;
            EXPECT_EQ(models[i].block[2].w, alone[i].block[2].w) << i;
        }
    }
}

} // namespace
