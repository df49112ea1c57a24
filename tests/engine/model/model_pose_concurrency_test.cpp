// Sixty-four models share two motion lists and one model resource, move as
// jobs on the job pool (binding, root motion, sampling, cross-fades) and
// write their joint palettes from job workers into the scene's store in
// one frame; poses, unit positions and palettes match a one-thread run bit
// for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/engine/model/pose_fixture.h"

namespace {

using kx::test::constantTrack;
using kx::test::keyedTrack;
using kx::test::LmtMotion;
namespace mt = nMotionTrack;

constexpr uint32_t kModels = 64;
constexpr uint32_t kFrames = 60;

// A walk with turning joints, looping, with a symmetric pair for mirrored
// play; and a still pose that layers blend and fade in.
std::vector<LmtMotion> library(float stride)
{
    LmtMotion walk, still;
    walk.frameCount = 31;
    walk.loopFrame = 0;
    walk.tracks.push_back(keyedTrack(mt::KIND_ROOT_TRANSLATION, 0xFF, {{{0, 0, 0, 0}, 30}, {{stride, 0, 5, 0}, 0}}));
    walk.tracks.push_back(
        keyedTrack(mt::KIND_ROOT_ROTATION, 0xFF, {{{0, 0, 0, 1}, 30}, {{0, 0.2f, 0, 0.98f}, 0}}, 1.0f, 6));
    for (uint8_t j = 10; j < 14; ++j) {
        walk.tracks.push_back(keyedTrack(mt::KIND_JOINT_ROTATION, j,
                                         {{{0, 0, 0, 1}, 10}, {{0.3f, 0, 0, 0.95f}, 20}, {{0, 0.5f, 0, 0.86f}, 0}},
                                         1.0f, 6));
        walk.tracks.push_back(keyedTrack(mt::KIND_JOINT_TRANSLATION, j, {{{0, 1, 0, 0}, 30}, {{0.5f, 1, 0, 0}, 0}}));
        still.tracks.push_back(constantTrack(mt::KIND_JOINT_ROTATION, j, {0, 0, 0.6f, 0.8f}));
    }
    still.frameCount = 21;
    return {walk, still};
}

std::vector<uint8_t> snapshot(const uModel& model, const float* palette)
{
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(&model.mPos, 12);
    put(&model.mQuat, sizeof(KxQuaternion));
    put(&model.mDeltaPos, 12);
    for (const uModel::Joint& j : model.mJoints) {
        put(&j.mQuat, sizeof(KxQuaternion));
        put(&j.mTrans, 12);
        put(&j.mScale, 12);
        put(&j.mWmat, sizeof(KxMatrix44));
    }
    put(palette, model.getJointNum() * 12 * sizeof(float));
    return out;
}

class ModelPoseJobs : public kx::test::PoseFixture {};

} // namespace

TEST_F(ModelPoseJobs, ModelsMoveAndWritePalettesOnJobsAsOnOneThread)
{
    std::vector<kx::test::PoseJoint> joints{{0xFF, {0, 0, 0}}, {0, {1, 1, 0}, 2}, {0, {-1, 1, 0}, 1}, {1, {0, 1, 0}}};
    rModel* resource = model(kx::test::poseSkeleton(joints));
    rMotionList* lists[2] = {motions(library(30.0f)), motions(library(60.0f))};

    auto run = [&](uint32_t threads) {
        sMain main;
        main.setJobThreadNum(threads);
        main.updateFrameTimer();
        sScene scene(4);
        std::vector<std::unique_ptr<uModel>> models;
        for (uint32_t i = 0; i < kModels; ++i) {
            auto m = std::make_unique<uModel>();
            m->setModel(resource);
            m->setMotionList(0, lists[0]);
            m->setMotionList(1, lists[1]);
            m->mPos = {float(i), 0, 0};
            const uint32_t attr = i % 3 == 0 ? uModel::Motion::ATTR_MIRROR : 0;
            EXPECT_TRUE(m->setMotion(0, (i % 2) << 8, 0, float(i % 30), 0.5f + 0.25f * float(i % 4), attr));
            EXPECT_TRUE(m->setMotion(1, 0x001, 4, 0, 1, uModel::Motion::ATTR_ADDITIVE));
            m->mMotion[1].mBlend = 0.25f * float(i % 4);
            models.push_back(std::move(m));
        }
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            if (frame == kFrames / 2) {
                // New motions fade in from the poses on screen.
                for (uint32_t i = 0; i < kModels; ++i)
                    models[i]->setMotion(0, ((i + 1) % 2) << 8, 8, 0, 1, 0);
            }
            for (auto& m : models)
                main.addJob<&uModel::move>(m.get());
            main.runJobs();
        }
        scene.clearJointRowFlags();
        scene.beginJointMatrices();
        std::vector<float*> palettes(kModels);
        struct Write {
            uModel* model;
            sScene* scene;
            float** out;
            void run()
            {
                // Each model is handed to two workers; one of them writes.
                if (float* p = scene->getJointRowBuffer(model->getJointSlot())) {
                    model->writePalette(p);
                    *out = p;
                }
            }
        };
        std::vector<Write> writes;
        for (uint32_t i = 0; i < kModels; ++i)
            writes.push_back({models[i].get(), &scene, &palettes[i]});
        for (int twice = 0; twice < 2; ++twice)
            for (Write& w : writes)
                main.addJob<&Write::run>(&w);
        main.runJobs();
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t i = 0; i < kModels; ++i) {
            EXPECT_NE(palettes[i], nullptr) << i;
            out.push_back(palettes[i] ? snapshot(*models[i], palettes[i]) : std::vector<uint8_t>{});
        }
        scene.endJointMatrices();
        models.clear();
        return out;
    };
    const auto alone = run(1);
    const auto pooled = run(4);
    for (uint32_t i = 0; i < kModels; ++i)
        EXPECT_EQ(alone[i], pooled[i]) << "model " << i;
    EXPECT_NE(alone[0], alone[1]) << "the models differ";
}
