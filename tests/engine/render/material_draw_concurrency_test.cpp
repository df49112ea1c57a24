#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/animation.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/shader_system.h"
#include "tests/engine/framework/manual_clock.h"
#include "tests/fixtures/animation_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kBlockSlot = 510;
constexpr uint32_t kUnits = 240;
constexpr uint32_t kViewports = 4;

// A unit drawing its own animated material: the first pass advances the
// animation, the draw sets the material up in the running thread's list
// (baking the animated block into that list's command memory) and tags one
// command with the unit's number.
class MaterialUnit : public cUnit {
public:
    MaterialUnit(uint32_t id, nDraw::Material* material) : mId(id), mpMaterial(material)
    {
        setDrawMode(1);
        setState(STATE_ACTIVE);
    }
    ~MaterialUnit() override { delete mpMaterial; }
    void move() override { mpMaterial->update(1.0f); }
    void draw(cDraw* list) override
    {
        list->beginMaterial(mpMaterial);
        if (list->getListFlags() & cDraw::LIST_ONE_PART)
            list->addTag(list->getTagKey(), mId + 1);
        list->endMaterial();
    }
    uint32_t mId;
    nDraw::Material* mpMaterial;
};

// Units drawing materials into the workers' lists across four viewports,
// while the cameras rebuild their viewports' frustums from the parallel
// third pass.
class MaterialDrawConcurrency : public kx::test::RenderFixture {
protected:
    MaterialDrawConcurrency()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(kBlockSlot);
        b.buffer("material", 16);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(16u << 20);
        main = std::make_unique<sMain>();
        main->setClock(clock);
        main->resetTimer();
        main->setFrameWait(false);
        main->setJobThreadNum(4);
        units = std::make_unique<sUnit>(8, 64);
        units->getLine(0).setParallel(true);
        cameras = std::make_unique<sCamera>();
    }
    ~MaterialDrawConcurrency() override
    {
        cameras.reset();
        units.reset();
        main.reset();
        for (int i = 0; i < 3; ++i)
            frame();
    }
    nDraw::Material* material(nDraw::Animation* animation, uint32_t id) const
    {
        std::vector<uint8_t> data(16 + 64);
        const float colour[4] = {float(id), 1.0f, 1.0f, 1.0f};
        std::memcpy(data.data() + 16, colour, sizeof(colour));
        auto* m = new nDraw::Material(0x1234A001);
        m->setParameterTable({{nDraw::Material::PARAM_BLOCK | kBlockSlot << 20, 16, 0}}, data, true);
        m->setAnimation(animation);
        return m;
    }

    ManualClock clock;
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<sMain> main;
    std::unique_ptr<sUnit> units;
    std::unique_ptr<sCamera> cameras;
};

TEST_F(MaterialDrawConcurrency, UnitsDrawMaterialsIntoWorkerListsAcrossViewports)
{
    // A looping wave on the block's second float.
    const uint32_t block = mShaders->makeObjectCode(kBlockSlot);
    std::vector<uint32_t> wave = {block,
                                  nDraw::Animation::TRACK_WAVE | 1u << 8,
                                  1u << 12,
                                  1u | 0u << 4 | 60u << 8,
                                  std::bit_cast<uint32_t>(0.0f),
                                  std::bit_cast<uint32_t>(1.0f),
                                  0};
    wave.resize(3 + nDraw::Animation::kWaveWords, 0);
    const std::vector<uint8_t> bytes = kx::test::buildAnimationBlock(
        {{"wave", 60, nDraw::Animation::kSequenceLoop | nDraw::Animation::kSequenceAutoPlay, {block}, {wave}}});
    nDraw::Animation* animation = nDraw::Animation::create(bytes, {});
    ASSERT_NE(animation, nullptr);

    std::vector<uFreeCamera*> views;
    for (uint32_t v = 0; v < kViewports; ++v) {
        auto* camera = new uFreeCamera;
        camera->mCameraPos = {float(v), 0, 0};
        camera->mTargetPos = {float(v), 0, 100};
        camera->mFarPlane = 1000.0f + float(v);
        camera->setState(cUnit::STATE_ACTIVE);
        units->addBottom(0, camera, 0);
        sCamera::Viewport& viewport = cameras->getViewport(v);
        viewport.mpCamera = camera;
        viewport.mVisible = true;
        views.push_back(camera);
    }
    for (uint32_t i = 0; i < kUnits; ++i)
        units->addBottom(i % 2, new MaterialUnit(i, material(animation, i)), 0);
    animation->release();

    std::vector<cDraw::Tag> tags(1u << 14);
    for (int round = 0; round < 4; ++round) {
        clock.advanceUs(16667);
        main->move();
        units->move();
        units->moveAllVariant();
        for (uint32_t v = 0; v < kViewports; ++v)
            views[v]->mFarPlane += 1.0f;
        units->moveAllWithPost();
        cameras->update();

        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.resetState();
        cameras->drawViewports(&list, nullptr, 0);
        ASSERT_FALSE(list.isOverflowed());
        ASSERT_EQ(list.getBranchNum(), kViewports);
        for (uint32_t v = 0; v < kViewports; ++v) {
            const cDraw::BranchCommand* branch = list.getBranch(v);
            std::vector<uint32_t> ids;
            for (uint32_t t = 0; t < branch->mTagNum; ++t) {
                if (branch->mpTags[t].mValue <= kUnits)
                    ids.push_back(branch->mpTags[t].mValue);
            }
            std::sort(ids.begin(), ids.end());
            ASSERT_EQ(ids.size(), kUnits) << "viewport " << v;
            for (uint32_t i = 0; i < kUnits; ++i)
                EXPECT_EQ(ids[i], i + 1);
        }
        // Each viewport's frustum ends at its camera's far plane of this
        // frame's third pass.
        for (uint32_t v = 0; v < kViewports; ++v) {
            const float far = views[v]->mFarPlane;
            EXPECT_TRUE(cameras->isVisibleSphere(v, {float(v), 0, far - 3.0f}, 1.0f)) << v;
            EXPECT_FALSE(cameras->isVisibleSphere(v, {float(v), 0, far + 3.0f}, 1.0f)) << v;
        }
        render().beginFrame();
        render().endFrame();
    }
}

} // namespace
