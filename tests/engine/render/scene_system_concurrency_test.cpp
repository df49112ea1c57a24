#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/render/scene_system.h"
#include "tests/engine/framework/unit_fixture.h"
#include "tests/engine/render/scene_draw_fixture.h"
#include "tests/engine/render/scene_test_light.h"

namespace {

constexpr uint32_t kSceneJobs = 8;
constexpr uint32_t kLightsPerJob = 40;

// One job's share of the lights: it makes them (they register with the
// scene from the worker), drops some again, and later deletes others (out
// of the light tree and the entry list from the worker).
struct SceneChurnJob {
    void makeLights(uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coord(-40.0f, 40.0f);
        for (uint32_t i = 0; i < kLightsPerJob; ++i) {
            auto* light = new SceneTestLight(random() % 50, i % 5 != 0, {coord(random), coord(random), 0, 4.0f});
            if (i % 4 == 3)
                delete light;
            else
                lights.push_back(light);
        }
    }
    void deleteMarked(uint32_t)
    {
        for (SceneTestLight* light : doomed)
            delete light;
        doomed.clear();
    }
    std::vector<SceneTestLight*> lights;
    std::vector<SceneTestLight*> doomed;
};

// Light lists for a set of spheres, asked from the workers in parallel.
struct SceneQueryJob {
    void run(uint32_t index)
    {
        for (uint32_t q = index; q < spheres->size(); q += kSceneJobs) {
            uLight* out[8];
            const uint32_t n = scene->getLights(out, 0, 1, 8, (*spheres)[q]);
            (*answers)[q].assign(out, out + n);
        }
    }
    sScene* scene = nullptr;
    const std::vector<KxVector4>* spheres = nullptr;
    std::vector<std::vector<uLight*>>* answers = nullptr;
};

using SceneSystemConcurrency = UnitSystemFixture;

TEST_F(SceneSystemConcurrency, WorkersRegisterLeaveAndQueryTheLightTree)
{
    main->setJobThreadNum(6);
    frame();
    auto* scene = new sScene(2 * kSceneJobs * kLightsPerJob);
    std::vector<SceneChurnJob> jobs(kSceneJobs);
    for (uint32_t j = 0; j < kSceneJobs; ++j)
        main->addJob<&SceneChurnJob::makeLights>(&jobs[j], j + 1);
    main->runJobs();
    uint32_t alive = 0;
    for (SceneChurnJob& job : jobs) {
        for (SceneTestLight* light : job.lights) {
            units->addBottom(0, light, 0);
            light->setState(cUnit::STATE_ACTIVE);
        }
        alive += static_cast<uint32_t>(job.lights.size());
    }
    EXPECT_EQ(scene->getUnitEntryNum(), alive);
    scene->move(); // the local lights enter the tree
    EXPECT_EQ(scene->getUnitNum(), alive);

    // Every third light leaves the tree and the scene from a worker while
    // the other workers register more.
    std::vector<SceneChurnJob> late(kSceneJobs);
    for (uint32_t j = 0; j < kSceneJobs; ++j) {
        SceneChurnJob& job = jobs[j];
        for (size_t i = 0; i < job.lights.size(); i += 3) {
            units->removeUnit(job.lights[i]);
            job.doomed.push_back(job.lights[i]);
            job.lights[i] = nullptr;
        }
        std::erase(job.lights, nullptr);
        alive -= static_cast<uint32_t>(job.doomed.size());
        main->addJob<&SceneChurnJob::deleteMarked>(&job, j);
        main->addJob<&SceneChurnJob::makeLights>(&late[j], 100 + j);
    }
    main->runJobs();
    for (SceneChurnJob& job : late)
        for (SceneTestLight* light : job.lights) {
            units->addBottom(1, light, 0);
            light->setState(cUnit::STATE_ACTIVE);
            ++alive;
        }
    scene->move();
    EXPECT_EQ(scene->getUnitEntryNum(), alive);
    EXPECT_EQ(scene->getUnitNum(), alive);

    // Workers' lists from the tree equal the main thread's from the scan.
    std::vector<KxVector4> spheres;
    for (int i = 0; i < 64; ++i)
        spheres.push_back({float(i % 8) * 10.0f - 40.0f, float(i / 8) * 10.0f - 40.0f, 0, 6.0f});
    std::vector<std::vector<uLight*>> answers(spheres.size());
    std::vector<SceneQueryJob> queries(kSceneJobs);
    for (uint32_t j = 0; j < kSceneJobs; ++j) {
        queries[j] = {scene, &spheres, &answers};
        main->addJob<&SceneQueryJob::run>(&queries[j], j);
    }
    main->runJobs();
    scene->setUseBVH(false);
    for (size_t q = 0; q < spheres.size(); ++q) {
        uLight* out[8];
        const uint32_t n = scene->getLights(out, 0, 1, 8, spheres[q]);
        EXPECT_EQ(answers[q], std::vector<uLight*>(out, out + n)) << q;
    }
    delete scene; // the lights still alive leave the deleted scene alone
    EXPECT_EQ(sScene::mpInstance, nullptr);
}

// Skinned models of one worker: reserve runs, then write each frame.
struct JointModelJob {
    void reserve(uint32_t index)
    {
        for (uint32_t i = 0; i < 12; ++i)
            codes.push_back(sScene::mpInstance->allocJointRows(1 + (index * 12 + i) % 60));
    }
    void write(uint32_t index)
    {
        for (uint32_t code : codes)
            if (float* out = sScene::mpInstance->getJointRowBuffer(code))
                std::fill(out, out + (code >> 24) * sScene::kSlotBytes / sizeof(float), float(index + 1));
            else
                ++missed;
    }
    std::vector<uint32_t> codes;
    int missed = 0;
};

using SceneJointConcurrency = SceneDrawFixture;

TEST_F(SceneJointConcurrency, WorkersReserveAndWriteRuns)
{
    mainSystem().setJobThreadNum(6);
    mainSystem().updateFrameTimer();
    std::vector<JointModelJob> jobs(kSceneJobs);
    for (uint32_t j = 0; j < kSceneJobs; ++j)
        mainSystem().addJob<&JointModelJob::reserve>(&jobs[j], j);
    mainSystem().runJobs();
    // No two runs share a slot.
    uint32_t rows[sScene::kJointRows] = {};
    for (const JointModelJob& job : jobs)
        for (uint32_t code : job.codes) {
            ASSERT_NE(code, sScene::kNoJointRows);
            const uint32_t mask = ((1u << (code >> 24)) - 1) << ((code >> 12) & 0xFFF);
            EXPECT_EQ(rows[code & 0xFFF] & mask, 0u);
            rows[code & 0xFFF] |= mask;
        }
    for (uint32_t row = 0; row < sScene::kJointRows; ++row)
        EXPECT_EQ(scene->getJointRowWord(row), rows[row]);

    scene->clearJointRowFlags();
    scene->beginJointMatrices();
    // Every run handed out once, whichever worker asks first.
    for (uint32_t j = 0; j < kSceneJobs; ++j) {
        mainSystem().addJob<&JointModelJob::write>(&jobs[j], j);
        mainSystem().addJob<&JointModelJob::write>(&jobs[(j + 1) % kSceneJobs], j);
    }
    mainSystem().runJobs();
    scene->endJointMatrices();
    int missed = 0;
    for (const JointModelJob& job : jobs)
        missed += job.missed;
    EXPECT_EQ(missed, int(kSceneJobs * 12));
}

} // namespace
