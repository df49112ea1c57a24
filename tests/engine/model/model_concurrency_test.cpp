// Sixteen models share one motion list and one model resource and move as
// jobs on the job pool; what they end with matches a one-thread run bit for
// bit. Motion data is shared read-only and each model writes only its own
// layers and joints.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/main_system.h"
#include "engine/model/model.h"
#include "engine/model/motion_list.h"
#include "tests/fixtures/lmt_writer.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

constexpr uint32_t kModels = 16;
constexpr uint32_t kFrames = 90;

kx::test::ModDesc skeleton()
{
    kx::test::ModDesc d;
    for (uint8_t i = 0; i < 4; ++i) {
        kx::test::ModJointDesc j;
        j.number = i;
        j.parent = i == 0 ? 0xFF : uint8_t(i - 1);
        j.radius = 1.0f;
        j.offset = {0.0f, 2.0f, 0.0f};
        j.local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
        d.joints.push_back(j);
        d.jointNumbers[i] = i;
    }
    return d;
}

// Two looping motions with quantised rotation tracks, sequence flags and
// curves.
std::vector<uint8_t> motions()
{
    kx::test::LmtWriter writer;
    for (int m = 0; m < 2; ++m) {
        kx::test::LmtMotion motion;
        motion.frameCount = 40 + 10 * uint32_t(m);
        motion.loopFrame = 5 * m;
        for (uint8_t j = 0; j < 4; ++j) {
            kx::test::LmtTrack t;
            t.format = uint8_t(m == 0 ? 7 : 14);
            t.jointNo = j;
            t.dequant = {{2, 2, 2, 2}, {-1, -1, -1, -1}};
            t.keys = {{{0, 0, 0, 1}, 8}, {{0.3f, 0, 0, 0.95f}, 8}, {{0, 0.5f, 0, 0.86f}, 0}};
            motion.tracks.push_back(t);
        }
        motion.withSequence = true;
        motion.sequences[0] = {{1, 7}, {2, 11}, {4, 100}};
        motion.curves = {{1, 1, {{1, 0, 0}, {2, 20, 0x41200000, 0.5f, -0.5f}, {1, 40, 0}}}};
        writer.add(motion);
    }
    return writer.build();
}

// Everything a model's move wrote: layer frames, states, sequence words and
// curve values, joint matrices and bounds.
std::vector<uint8_t> snapshot(const uModel& model)
{
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (uint32_t i = 0; i < model.mBlendNum; ++i) {
        const uModel::Motion& m = model.getMotionLayer(i);
        put(&m.mFrame, sizeof(m.mFrame));
        put(&m.mState, sizeof(m.mState));
        put(m.mSequence, sizeof(m.mSequence));
        const uint32_t curve = m.getKeyFrame(0);
        put(&curve, sizeof(curve));
        put(&m.mInterRate, sizeof(m.mInterRate));
    }
    for (const uModel::Joint& j : model.mJoints)
        put(&j.mWmat, sizeof(j.mWmat));
    put(&model.mBoundingSphere, sizeof(model.mBoundingSphere));
    return out;
}

class ModelJobs : public kx::test::RenderFixture {};

} // namespace

TEST_F(ModelJobs, ModelsSharingOneListMoveAsJobsAsOnOneThread)
{
    auto* resource = new rModel;
    std::vector<uint8_t> bytes = kx::test::writeMod(skeleton()).bytes;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(resource->load(&stream));
    rMotionList* list = kx::test::loadMotionList(motions());
    ASSERT_NE(list, nullptr);

    auto run = [&](uint32_t threads) {
        sMain main;
        main.setJobThreadNum(threads);
        main.updateFrameTimer();
        std::vector<std::unique_ptr<uModel>> models;
        for (uint32_t i = 0; i < kModels; ++i) {
            auto model = std::make_unique<uModel>();
            model->setModel(resource);
            model->setMotionList(0, list);
            model->mPos = {float(i), 0.0f, 0.0f};
            model->mScale = {1.0f + 0.1f * float(i % 3), 1.0f, 1.0f};
            model->mMotionCalcFlag = i % 2 ? uModel::CALC_SCALED : 0;
            EXPECT_TRUE(model->setMotion(0, i % 2, 0.0f, float(i), 0.5f + 0.25f * float(i % 5), 0));
            EXPECT_TRUE(model->setMotion(1, (i + 1) % 2, 6.0f, 3.0f, -0.75f, 0));
            models.push_back(std::move(model));
        }
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            for (auto& model : models)
                main.addJob<&uModel::move>(model.get());
            main.runJobs();
        }
        std::vector<std::vector<uint8_t>> out;
        for (auto& model : models)
            out.push_back(snapshot(*model));
        return out;
    };
    const std::vector<std::vector<uint8_t>> alone = run(1);
    const std::vector<std::vector<uint8_t>> pooled = run(4);
    for (uint32_t i = 0; i < kModels; ++i)
        EXPECT_EQ(alone[i], pooled[i]) << "model " << i;
    list->release();
    resource->release();
}
