// Kind 4 of a 2D effect: its model drawn once per particle into a square
// around it, through the recorder's model path with a camera of its own.
// The model access of the test records each request's group and the
// viewport it was drawn into; the world and colour blocks are read from
// the list after the draw.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/resource_system.h"
#include "engine/model/model_resource.h"
#include "engine/render/model_2d.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::E2dRecord;
using kx::test::E2dWriter;

struct Request {
    uint32_t group;
    nDraw::DrawRect viewport;
};
std::vector<Request>* gRequests = nullptr;
const cDraw* gList = nullptr;

bool recordGroup(const rModel*, uint32_t group, PrimModelGroup* out)
{
    gRequests->push_back({group, gList->getViewport()});
    out->mIndexCount = -1;
    return true;
}
nDraw::IndexBuffer* noIndices(const rModel*)
{
    return nullptr;
}
constexpr PrimModelAccess kRecordingAccess{recordGroup, noIndices};

float bitsAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

class Effect2DModels : public kx::test::RenderFixture {
protected:
    static constexpr nDraw::DrawRect kViewport{0, 0, 1280, 720};

    Effect2DModels()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(cDraw::SLOT_ROP_TEST + 1);
        mColourBlock = b.buffer("CBPrimModel", 16);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        mTags.resize(256);
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        mList.resetState();
        mList.setCamera(KxMatrix44::IDENTITY, KxMatrix44::IDENTITY, kViewport, 1000.0f);
        mpResources = new sResource();
        mpResources->setRootDirectory(mFolder.path().c_str());
        mpResources->setForceBackGround(false);
        mpModel = mpResources->createPlaceholder(&rModel::DTI(), "model\\box", 0, 2);
        mpSavedAccess = getPrimModelAccess();
        cPrim::setModelAccess(&kRecordingAccess);
        gRequests = &mRequests;
        gList = &mList;
        mSystem.mEffectFpsEnable = true;
    }
    ~Effect2DModels() override
    {
        cPrim::setModelAccess(mpSavedAccess);
        gRequests = nullptr;
        gList = nullptr;
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        mpModel->release();
        delete mpResources;
    }

    uEffect2D& play(uint32_t side, uint32_t flags, bool offsetBlock)
    {
        E2dWriter w;
        E2dRecord kind = E2dRecord::kind(4);
        kind.path(80, "model\\box").u32(240, flags).u32(256, 0x55).u32(272, side).u32(280, offsetBlock ? 1 : 0);
        w.entries = {{{w.addRecord(E2dRecord::header(1, 1, 4)), w.addRecord(kind), 0, 0}, {0, 4, 0, 0}}};
        mpEffect = new rEffect2D;
        EXPECT_TRUE(kx::test::loadFrom(*mpEffect, w.build()));
        mpUnit = new uEffect2D;
        mpUnit->setResource(mpEffect);
        EXPECT_TRUE(mpUnit->isSetUp());
        return *mpUnit;
    }

    Particle2D* emit(float x, float y, uint32_t colour)
    {
        ScriptedParticle2D s;
        s.pos[0] = s.previousPos[0] = x;
        s.pos[1] = s.previousPos[1] = y;
        s.colour = s.previousColour = colour;
        s.blend = 64;
        for (auto& pass : s.material) {
            pass[0] = 0x11;
            pass[1] = 0x40;
        }
        return emitScripted2D(mpUnit->getEmitter(0), s);
    }

    // The requests of one emitter draw with the pass, and the world and
    // colour blocks the last left on the list.
    void drawPass(uint32_t pass)
    {
        mRequests.clear();
        cPrim* prim = mPrimitives.setupPrim(&mList, 17, mpUnit);
        mpUnit->drawEmitter(mpUnit->getEmitter(0), &mList, prim, 128, pass, nullptr);
    }
    const float* block(uint32_t slot) const { return reinterpret_cast<const float*>(mList.getParam(slot).mValue); }

    std::unique_ptr<sShader2> mShaders;
    uint32_t mColourBlock = 0;
    std::vector<cDraw::Tag> mTags;
    cDraw mList;
    sPrimitive mPrimitives{1u << 20, 48 * 256};
    sEffect mSystem;
    TempFolder mFolder;
    sResource* mpResources = nullptr;
    cResource* mpModel = nullptr;
    const PrimModelAccess* mpSavedAccess = nullptr;
    std::vector<Request> mRequests;
    rEffect2D* mpEffect = nullptr;
    uEffect2D* mpUnit = nullptr;
};

} // namespace

// Side 128 around (300, 200): the square (236, 136)-(364, 264) as the
// viewport of the request; the group is the model byte; the transform is
// the interpolated scale (x, y, z times w); the colour under the strength,
// the blend as intensity, and the parameter, flag and wrapped offset pair
// as the word pairs. A particle whose alpha becomes 0 issues no request,
// and the list's viewport comes back.
TEST_F(Effect2DModels, EachVisibleParticleRequestsItsSquare)
{
    uEffect2D& u = play(128, 0x10, true);
    u.mDrawPriority = 9;
    Particle2D* p = emit(300.0f, 200.0f, 0xFF336699);
    Model2DPart* m = modelPart(p);
    m->mModelWord = 0x0203;
    m->mModelParam = 77;
    for (auto& s : m->mScale) {
        s[0] = 4.0f;
        s[1] = 2.0f;
        s[2] = 1.0f;
        s[3] = 0.5f;
    }
    auto* offsets = reinterpret_cast<float(*)[2]>(reinterpret_cast<uint8_t*>(p) + u.getEmitter(0)->mKindExtraOffset);
    offsets[0][0] = 0.25f;
    offsets[0][1] = 0.5f;
    offsets[1][0] = 0.75f; // current slot
    offsets[1][1] = 1.5f;
    emit(10.0f, 10.0f, 0x01FFFFFF); // alpha 1 × 128 >> 8 = 0

    drawPass(0);
    ASSERT_EQ(mRequests.size(), 1u);
    EXPECT_EQ(mRequests[0].group, 3u);
    EXPECT_EQ(mRequests[0].viewport, (nDraw::DrawRect{236, 136, 364, 264}));
    EXPECT_EQ(mList.getViewport(), kViewport);
    EXPECT_EQ((mList.getStateWord() >> 5) & 0xFFF, 9u) << "the sort value orders the model draws";

    const float* world = block(cDraw::SLOT_WORLD);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world[0], 2.0f);
    EXPECT_FLOAT_EQ(world[5], 1.0f);
    EXPECT_FLOAT_EQ(world[10], 0.5f);
    const float* colour = block(mColourBlock);
    ASSERT_NE(colour, nullptr);
    const float level = 64.0f / 256.0f;
    EXPECT_FLOAT_EQ(colour[0], 0x33 / 255.0f * level);
    EXPECT_FLOAT_EQ(colour[2], 0x99 / 255.0f * level);
    EXPECT_EQ(colour[8], bitsAsFloat(77));
    EXPECT_EQ(colour[9], bitsAsFloat(1)) << "kind-record bit 4";
    EXPECT_FLOAT_EQ(colour[10], 0.75f);
    EXPECT_FLOAT_EQ(colour[11], 0.5f) << "1.5 wrapped into [0, 1)";

    // Pass 1 draws white at intensity 1.
    drawPass(1);
    ASSERT_EQ(mRequests.size(), 1u);
    colour = block(mColourBlock);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
}

// The square's side follows the uniform size factor, and is centred on the
// truncated position; without an offset block the pair stays (0, 0).
TEST_F(Effect2DModels, SideFollowsTheSizeFactor)
{
    uEffect2D& u = play(101, 0, false);
    u.mEffectScale = 0.5f;
    emit(100.7f, 60.2f, 0xFFFFFFFF);
    drawPass(0);
    ASSERT_EQ(mRequests.size(), 1u);
    // Side trunc(101 × 0.5) = 50, half 25; position (50.35, 30.1).
    EXPECT_EQ(mRequests[0].viewport, (nDraw::DrawRect{25, 5, 75, 55}));
    EXPECT_EQ(block(mColourBlock)[10], 0.0f);
    EXPECT_EQ(block(mColourBlock)[9], 0.0f);
}
