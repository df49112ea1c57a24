// One frame of 100 animated models of 100 joints playing two layers (a
// walk and an additive sway): binding, sampling and blending into every
// joint, the joint matrices and the joint palette, on one thread and on
// the job pool. The palette step alone is set against a plain scalar loop
// (a naive 4x4 product of inverse bind and world matrix, then its first
// three columns copied) over the same matrices.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/main_system.h"
#include "engine/framework/motion_track.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/model/motion_list.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/lmt_writer.h"
#include "tests/fixtures/mod_writer.h"

namespace {

constexpr uint32_t kModels = 100;
constexpr uint32_t kJoints = 100;
constexpr uint32_t kPaletteFloats = 12;
namespace mt = nMotionTrack;

// A tree of 100 joints numbered 10-109, each one unit from its parent
// (joint i hangs from joint (i - 1) / 2), with turned inverse binds.
kx::test::ModDesc skeleton()
{
    kx::test::ModDesc d;
    for (uint32_t i = 0; i < kJoints; ++i) {
        kx::test::ModJointDesc j;
        j.number = uint8_t(10 + i);
        j.parent = i == 0 ? 0xFF : uint8_t((i - 1) / 2);
        j.offset = {0, 1, 0};
        j.local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
        const float c = 0.8f, s = 0.6f;
        j.inverseBind = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, -float(i), 0, 1};
        d.joints.push_back(j);
        d.jointNumbers[10 + i] = uint8_t(i);
    }
    return d;
}

kx::test::LmtTrack keyed(uint8_t kind, uint8_t joint, std::vector<kx::test::LmtKey> keys, uint8_t format)
{
    kx::test::LmtTrack t;
    t.format = format;
    t.kind = kind;
    t.jointNo = joint;
    t.keys = std::move(keys);
    return t;
}

// A looping walk that turns and shifts every joint, and a sway that turns
// them a little, played additively.
std::vector<uint8_t> motions()
{
    kx::test::LmtMotion walk, sway;
    walk.frameCount = sway.frameCount = 61;
    walk.loopFrame = sway.loopFrame = 0;
    walk.tracks.push_back(keyed(mt::KIND_ROOT_TRANSLATION, 0xFF, {{{0, 0, 0, 0}, 60}, {{0, 0, 30, 0}, 0}}, 3));
    for (uint32_t i = 0; i < kJoints; ++i) {
        const uint8_t j = uint8_t(10 + i);
        walk.tracks.push_back(keyed(mt::KIND_JOINT_ROTATION, j,
                                    {{{0, 0, 0, 1}, 20}, {{0.3f, 0, 0, 0.95f}, 40}, {{0, 0.5f, 0, 0.86f}, 0}}, 6));
        walk.tracks.push_back(keyed(mt::KIND_JOINT_TRANSLATION, j, {{{0, 1, 0, 0}, 60}, {{0.2f, 1, 0, 0}, 0}}, 3));
        sway.tracks.push_back(
            keyed(mt::KIND_JOINT_ROTATION, j, {{{0, 0, 0, 1}, 30}, {{0, 0, 0.2f, 0.98f}, 30}, {{0, 0, 0, 1}, 0}}, 6));
    }
    kx::test::LmtWriter writer;
    writer.add(walk);
    writer.add(sway);
    return writer.build();
}

struct Scene {
    Scene()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        std::vector<uint8_t> bytes = kx::test::writeMod(skeleton()).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        resource = new rModel;
        resource->load(&stream);
        list = kx::test::loadMotionList(motions());
        palettes.resize(size_t(kModels) * kJoints * kPaletteFloats);
        for (uint32_t i = 0; i < kModels; ++i) {
            auto m = std::make_unique<uModel>();
            m->setModel(resource);
            m->setMotionList(0, list);
            m->mPos = {float(i), 0, 0};
            m->setMotion(0, 0x000, 0, float(i % 60), 1.0f, 0);
            m->setMotion(1, 0x001, 0, float(i % 30), 1.0f, uModel::Motion::ATTR_ADDITIVE);
            m->mMotion[1].mBlend = 0.5f;
            models.push_back(std::move(m));
        }
    }
    ~Scene()
    {
        models.clear();
        list->release();
        resource->release();
    }
    float* palette(uint32_t i) { return palettes.data() + size_t(i) * kJoints * kPaletteFloats; }

    std::unique_ptr<sRender> render;
    rModel* resource = nullptr;
    rMotionList* list = nullptr;
    std::vector<std::unique_ptr<uModel>> models;
    std::vector<float> palettes;
};

// One model's frame: move (bind, sample, blend, matrices), then palette.
struct ModelFrame {
    uModel* model;
    float* palette;
    void run()
    {
        model->move();
        model->writePalette(palette);
    }
};

void runFrames(benchmark::State& state, uint32_t threads)
{
    Scene scene;
    sMain main;
    main.setJobThreadNum(threads);
    main.updateFrameTimer();
    std::vector<ModelFrame> frames;
    for (uint32_t i = 0; i < kModels; ++i)
        frames.push_back({scene.models[i].get(), scene.palette(i)});
    for (auto _ : state) {
        if (threads == 0) {
            for (ModelFrame& f : frames)
                f.run();
        } else {
            for (ModelFrame& f : frames)
                main.addJob<&ModelFrame::run>(&f);
            main.runJobs();
        }
        benchmark::DoNotOptimize(scene.palettes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels);
}

void BM_FrameOneThread(benchmark::State& state)
{
    runFrames(state, 0);
}
BENCHMARK(BM_FrameOneThread)->Unit(benchmark::kMillisecond);

void BM_FrameJobPool(benchmark::State& state)
{
    runFrames(state, 4);
}
BENCHMARK(BM_FrameJobPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The palette step of every model, as the draw writes it.
void BM_PaletteWrite(benchmark::State& state)
{
    Scene scene;
    for (auto& m : scene.models)
        m->move();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kModels; ++i)
            scene.models[i]->writePalette(scene.palette(i));
        benchmark::DoNotOptimize(scene.palettes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels * kJoints);
}
BENCHMARK(BM_PaletteWrite)->Unit(benchmark::kMicrosecond);

// The same palettes by a naive product and a column copy.
void BM_PaletteScalar(benchmark::State& state)
{
    Scene scene;
    for (auto& m : scene.models)
        m->move();
    const KxMatrix44* inverseBind = scene.resource->getJointInvBindMatrix();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kModels; ++i) {
            const uModel& model = *scene.models[i];
            float* out = scene.palette(i);
            for (uint32_t j = 0; j < kJoints; ++j) {
                const KxMatrix44& b = inverseBind[j];
                const KxMatrix44& w = model.mJoints[j].mWmat;
                float s[4][4];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) {
                        float sum = 0.0f;
                        for (int k = 0; k < 4; ++k)
                            sum += b.m[r][k] * w.m[k][c];
                        s[r][c] = sum;
                    }
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 4; ++r)
                        out[j * kPaletteFloats + c * 4 + r] = s[r][c];
            }
        }
        benchmark::DoNotOptimize(scene.palettes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels * kJoints);
}
BENCHMARK(BM_PaletteScalar)->Unit(benchmark::kMicrosecond);

} // namespace
