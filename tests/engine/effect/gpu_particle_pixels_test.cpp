// Particle draws rendered on the OpenGL back end's headless context with
// a small particle shader set of our own in shader assembly: the draws'
// recorded streams submitted in the list's sorted order, and a quad draw
// whose technique's program in a shader package holds our shaders,
// submitted by the render system itself; the pixels are compared with
// what the test computes. Skipped without EGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/gpu_particle_context_static.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/render/draw.h"
#include "engine/render/input_layout.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "engine/render/vertex_buffer.h"
#include "platform/gfx/device_gl.h"
#include "tests/engine/effect/gpu_particle_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/platform/gfx/device_test_helpers.h"
#include "tests/platform/gfx/shader_assembly.h"

namespace {

namespace gfx = platform::gfx;
using kx::test::ParticleVertex;

constexpr uint32_t kSize = 8;
constexpr uint32_t kFlags[2] = {0, 0};
constexpr uint32_t kClear = 0xFF000000;
// The package slots of the blend table's states.
constexpr uint32_t kBlendStateFirst = 477;
constexpr uint32_t kBlendStateLast = 508;

// Dynamic quads: the corner code (signed normalised) times the half size
// 0.5 around the vertex's x and y in clip space; the colour word passes.
const char* const kQuadVertex = "vs_2_0\n"
                                "def c0, 0.5, 0.5, 1.0, 0.0\n"
                                "dcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
                                "mad r0.xy, v2, c0.x, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                "mov oPos, r0\nmov oD0, v1\n";
// Static particles: the world translation (c3) plus the direction times
// the first spread (c9.x), corners (half the size, in raw units) times
// 0.01, the colour word.
const char* const kStaticVertex = "vs_2_0\n"
                                  "def c20, 0.01, 0.5, 1.0, 0.0\n"
                                  "dcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
                                  "mad r0.xy, v0, c9.x, c3\nmad r0.xy, v2, c20.x, r0\n"
                                  "mov r0.z, c20.y\nmov r0.w, c20.z\nmov oPos, r0\nmov oD0, v1\n";
const char* const kColourPixel = "ps_2_0\ndcl v0\nmov oC0, v0\n";

// Pixel rectangle [left, right) x [top, bottom) of a clip-space box.
struct PixelRect {
    int left, top, right, bottom;
};
PixelRect pixelsOf(float x0, float y0, float x1, float y1)
{
    auto px = [](float x) { return int((x + 1.0f) * 0.5f * kSize + 0.5f); };
    auto py = [](float y) { return int((1.0f - y) * 0.5f * kSize + 0.5f); };
    return {px(x0), py(y1), px(x1), py(y0)};
}
void paint(std::vector<uint32_t>& image, PixelRect r, uint32_t argb)
{
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, int(kSize)); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, int(kSize)); ++x)
            image[y * kSize + x] = argb;
}

class GpuParticlePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        std::unique_ptr<gfx::Device> device = gfx::createGlDevice(gfx_test::windowParameters(kSize, kSize, 0), error);
        if (!device)
            GTEST_SKIP() << "no OpenGL context here: " << error;
        gl = device.get();
        // Submission on this thread, at the frame's end.
        render = std::make_unique<sRender>(std::move(device), kSize, kSize, sRender::FLAG_NO_RENDER_THREAD);
        render->createFrameMemory(1u << 20);
        kx::test::ShaderPackageBuilder b;
        staticBlock = b.buffer(sGpuParticle::ShaderObjects::kBlockNames[sGpuParticle::ShaderObjects::BLOCK_STATIC],
                               cGpuParticleContextStatic::kMainBlockFloats);
        // Blend objects where the blend table points.
        b.padTo(kBlendStateFirst);
        while (b.size() <= kBlendStateLast)
            b.state("blend" + std::to_string(b.size()), rShader2::KIND_BLEND);
        shaders = std::make_unique<sShader2>(b.build(), false);
        system = std::make_unique<sGpuParticle>(3u << 16, 3u << 14);
        system->mAlphaClip = 0.0f;
        ASSERT_EQ(gl->createRenderTarget(kSize, kSize, gfx::Format::A8R8G8B8, 0, 0, false, &target), gfx::Result::Ok);
        const gfx::VertexElement quad[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0},
                                           {0, 12, gfx::DeclType::Color, 0, gfx::DeclUsage::Color, 0},
                                           {0, 24, gfx::DeclType::Short2N, 0, gfx::DeclUsage::TexCoord, 0},
                                           gfx::kDeclEnd};
        const gfx::VertexElement still[] = {{0, 0, gfx::DeclType::Short4N, 0, gfx::DeclUsage::Position, 0},
                                            {0, 8, gfx::DeclType::Color, 0, gfx::DeclUsage::Color, 0},
                                            {0, 12, gfx::DeclType::Short2, 0, gfx::DeclUsage::TexCoord, 0},
                                            gfx::kDeclEnd};
        ASSERT_EQ(gl->createVertexDeclaration(quad, &quadDecl), gfx::Result::Ok);
        ASSERT_EQ(gl->createVertexDeclaration(still, &staticDecl), gfx::Result::Ok);
        ASSERT_EQ(gl->createVertexShader(gfx_test::assemble(kQuadVertex), &quadVs), gfx::Result::Ok);
        ASSERT_EQ(gl->createVertexShader(gfx_test::assemble(kStaticVertex), &staticVs), gfx::Result::Ok);
        ASSERT_EQ(gl->createPixelShader(gfx_test::assemble(kColourPixel), &colourPs), gfx::Result::Ok);
        tags.resize(4096);
    }
    void TearDown() override
    {
        for (gfx::Object* o :
             std::initializer_list<gfx::Object*>{target, quadDecl, staticDecl, quadVs, staticVs, colourPs})
            if (o)
                o->release();
        system.reset();
        shaders.reset();
        render.reset();
    }
    // Begins both frames and a list whose camera looks down -z.
    void beginFrame()
    {
        system->beginFrame();
        render->beginFrame();
        list.beginList(tags.data(), uint32_t(tags.size()));
        const KxMatrix44 identity;
        list.setCamera(identity, identity, {0, 0, int32_t(kSize), int32_t(kSize)}, 1000.0f);
    }
    // Ends the particle frame (the buffers reach the device), sorts the
    // list and submits its draws in order with the given shader.
    std::vector<uint32_t> submit(gfx::VertexDeclaration* declaration, gfx::Shader* vs, const float* constants = nullptr,
                                 uint32_t constantFloats = 0, uint32_t clear = kClear)
    {
        system->endFrame();
        list.sortTags();
        gl->setRenderTarget(0, target);
        gl->setRenderState(gfx::RenderState::CullMode, 1);
        gl->setRenderState(gfx::RenderState::ZEnable, 0);
        gl->clear({}, 1, clear, 1.0f, 0);
        EXPECT_EQ(gl->beginScene(), gfx::Result::Ok);
        gl->setVertexDeclaration(declaration);
        gl->setVertexShader(vs);
        gl->setPixelShader(colourPs);
        if (constants)
            gl->setVertexShaderConstants(0, {constants, constantFloats});
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* draw = static_cast<const cDraw::DrawCommand*>(render->getCommand(tag.mValue));
            if (!draw || (draw->mHeader >> cDraw::kKindShift & cDraw::kKindMask) != cDraw::KIND_DRAW_INDEXED)
                continue;
            // The blend state the draw chose (the list's, as no technique
            // wrote a pipeline block): enable, source, destination and
            // operation fields of its device record.
            const nDraw::BlendState* blend = drawnBlend;
            const uint32_t record = blend ? blend->getRecord()[0] : 0;
            gl->setRenderState(gfx::RenderState::AlphaBlendEnable, record & 1);
            gl->setRenderState(gfx::RenderState::SrcBlend, record >> 1 & 31);
            gl->setRenderState(gfx::RenderState::DestBlend, record >> 6 & 31);
            gl->setRenderState(gfx::RenderState::BlendOp, record >> 11 & 7);
            const nDraw::StreamCommand& s = *draw->mpStream;
            gl->setStreamSource(0, s.buffers[0]->getVertexBuffer(), s.offsets[0], s.strides[0]);
            gl->setIndices(s.indexBuffer->getIndexBuffer());
            EXPECT_EQ(gl->drawIndexedPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 0, 0xFFFF, draw->mFirst,
                                               draw->mCount - 2),
                      gfx::Result::Ok);
        }
        gl->endScene();
        render->endFrame();
        return gfx_test::readBack(*gl, target);
    }

    gfx::Device* gl = nullptr;
    std::unique_ptr<sRender> render;
    std::unique_ptr<sShader2> shaders;
    std::unique_ptr<sGpuParticle> system;
    uint32_t staticBlock = 0;
    gfx::Surface* target = nullptr;
    gfx::VertexDeclaration* quadDecl = nullptr;
    gfx::VertexDeclaration* staticDecl = nullptr;
    gfx::Shader* quadVs = nullptr;
    gfx::Shader* staticVs = nullptr;
    gfx::Shader* colourPs = nullptr;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    const nDraw::BlendState* drawnBlend = nullptr;
};

TEST_F(GpuParticlePixels, QuadsAtTwoDepthsOverlapInSortedOrder)
{
    constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    struct Case {
        const char* name;
        uint32_t pass;
        uint32_t overlap; // the colour drawn last
    };
    // Pass 17 draws far first, so the near quad covers the overlap; pass 5
    // draws near first.
    const Case cases[] = {{"pass 17", 17, kRed}, {"pass 5", 5, kBlue}};
    for (const Case& c : cases) {
        cGpuParticleContextQuad* near = system->createQuadContext(1);
        cGpuParticleContextQuad* far = system->createQuadContext(1);
        beginFrame();
        // Recorded near first: only the sort puts far before it in pass 17.
        const ParticleVertex nearVertex{-0.25f, 0.0f, -10.0f, kRed};
        const ParticleVertex farVertex{0.25f, 0.0f, -20.0f, kBlue};
        ASSERT_EQ(near->prepare(&list), 0);
        near->push(&list, &nearVertex);
        ASSERT_EQ(near->draw(&list, c.pass, 1, kFlags, cGpuParticleContext::kAutoPriority), 0);
        ASSERT_EQ(far->prepare(&list), 0);
        far->push(&list, &farVertex);
        ASSERT_EQ(far->draw(&list, c.pass, 1, kFlags, cGpuParticleContext::kAutoPriority), 0);
        const std::vector<uint32_t> image = submit(quadDecl, quadVs);

        std::vector<uint32_t> expected(kSize * kSize, kClear);
        const PixelRect nearRect = pixelsOf(-0.75f, -0.5f, 0.25f, 0.5f);
        const PixelRect farRect = pixelsOf(-0.25f, -0.5f, 0.75f, 0.5f);
        paint(expected, c.overlap == kRed ? farRect : nearRect, c.overlap == kRed ? kBlue : kRed);
        paint(expected, c.overlap == kRed ? nearRect : farRect, c.overlap);
        EXPECT_EQ(image, expected) << c.name;
        system->releaseContext(near);
        system->releaseContext(far);
    }
}

TEST_F(GpuParticlePixels, StaticParticlesArePlacedByTheConstants)
{
    cGpuParticleContextStatic* still = system->createStaticContext(4);
    beginFrame();
    const struct {
        float dx, dy;
        uint32_t colour;
    } particles[] = {{-1, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {0, 1, 0xFF0000FF}};
    for (const auto& p : particles) {
        cGpuParticleContextStatic::ParticleDesc d;
        d.mDirection[0] = p.dx;
        d.mDirection[1] = p.dy;
        d.mColor = p.colour;
        d.mSize = 50; // corners at +-25 raw units: +-0.25 in clip space
        ASSERT_EQ(still->addParticle(d), 0);
    }
    still->mWorld.m[3][0] = 0.0f;
    still->mWorld.m[3][1] = -0.25f;
    still->mWorld.m[3][2] = -5.0f;
    still->mSpreads[0][0] = 0.5f;
    ASSERT_EQ(still->draw(&list, 17, 3, kFlags, cGpuParticleContext::kAutoPriority), 0);
    const auto* block = reinterpret_cast<const float*>(list.getParam(staticBlock).mValue);
    ASSERT_NE(block, nullptr);
    const std::vector<uint32_t> image =
        submit(staticDecl, staticVs, block, cGpuParticleContextStatic::kMainBlockFloats);

    std::vector<uint32_t> expected(kSize * kSize, kClear);
    for (const auto& p : particles) {
        const float x = 0.5f * p.dx, y = -0.25f + 0.5f * p.dy;
        paint(expected, pixelsOf(x - 0.25f, y - 0.25f, x + 0.25f, y + 0.25f), p.colour);
    }
    EXPECT_EQ(image, expected);
}

// A blend description: blending on, source and destination factors and
// the add operation (description codes 4 source alpha, 5 its inverse, 1
// one).
nDraw::BlendState* blendOf(uint32_t source, uint32_t destination)
{
    const uint32_t word = 1u << 1 | source << 9 | destination << 17;
    const uint8_t desc[nDraw::BlendState::kDescSize] = {
        uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24), 0, 0, 0, 0, 0xF};
    return new nDraw::BlendState(desc);
}

TEST_F(GpuParticlePixels, AlphaAgainstAdditiveBlend)
{
    constexpr uint32_t kBackground = 0xFF404040;
    constexpr uint32_t kColour = 0x80FF0000;
    nDraw::BlendState* alpha = blendOf(4, 5);
    nDraw::BlendState* additive = blendOf(4, 1);
    const float a = float(kColour >> 24) / 255.0f;
    auto mix = [&](bool add) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const float src = float(kColour >> shift & 0xFF), dst = float(kBackground >> shift & 0xFF);
            const float v = std::min(255.0f, src * a + dst * (add ? 1.0f : 1.0f - a));
            out |= uint32_t(v + 0.5f) << shift;
        }
        return out;
    };
    // Blend modes 0 (alpha) and 1 (additive) name table entries 0 and 1.
    const struct {
        uint32_t mode;
        bool add;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        cGpuParticleContextQuad* quad = system->createQuadContext(1);
        beginFrame();
        const cBlendState& table = system->getBlendState();
        // Our states in the slots the table names for modes 0 and 1.
        list.setParam(table.getState(0) & sShader2::kIndexMask, reinterpret_cast<uintptr_t>(alpha), 0);
        list.setParam(table.getState(1) & sShader2::kIndexMask, reinterpret_cast<uintptr_t>(additive), 0);
        ASSERT_EQ(quad->prepare(&list), 0);
        const ParticleVertex v{0.0f, 0.0f, -10.0f, kColour};
        quad->push(&list, &v);
        const uint32_t flags[2] = {c.mode << 5, 0};
        ASSERT_EQ(quad->draw(&list, 17, 1, flags, cGpuParticleContext::kAutoPriority), 0);
        drawnBlend = list.getState().blend;
        const std::vector<uint32_t> image = submit(quadDecl, quadVs, nullptr, 0, kBackground);
        const uint32_t inside = image[4 * kSize + 4], outside = image[0];
        const uint32_t expected = mix(c.add);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(inside >> shift & 0xFF), int(expected >> shift & 0xFF), 2) << c.mode << " " << shift;
        EXPECT_EQ(outside, kBackground);
        system->releaseContext(quad);
    }
    drawnBlend = nullptr;
    alpha->release();
    additive->release();
}

// The quad kind's technique packaged with our shaders as its program: the
// render system's own frame submits the particle draw on the device.
const char* const kPackagedQuadVertex = "vs_2_0\n"
                                        "def c0, 0.5, 0.5, 1.0, 0.0\n"
                                        "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                        "mad r0.xy, v2, c0.x, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                        "mov oPos, r0\nmov oD0, v1.zyxw\n";

TEST_F(GpuParticlePixels, PackagedQuadShaderDrawsThroughTheRenderSystem)
{
    shaders.reset();
    kx::test::ShaderPackageBuilder b;
    const uint32_t technique =
        b.id(b.technique(sGpuParticle::ShaderObjects::kTechniqueNames[sGpuParticle::ShaderObjects::TECH_QUAD],
                         std::vector<rShader2::Pass>(1)));
    // The particle vertex: position, colour bytes, the corner code.
    rShader2::Object layout;
    layout.mName = "VertexParticle";
    layout.mKind = rShader2::KIND_INPUT_LAYOUT;
    constexpr uint32_t kFloat = 1, kShortNormalised = 5, kByteNormalised = 11;
    layout.mElements = {nDraw::ElementDesc::make(kFloat, 3, 0, 0), nDraw::ElementDesc::make(kByteNormalised, 1, 0, 12),
                        nDraw::ElementDesc::make(kShortNormalised, 2, 0, 24)};
    const uint32_t layoutId = b.id(b.add(layout));
    // The four depth-stencil presets, all without depth test (the target
    // has no cleared depth).
    b.padTo(655);
    while (b.size() <= 658) {
        const uint32_t state = b.state("DepthParticle" + std::to_string(b.size()), rShader2::KIND_DEPTHSTENCIL);
        b.at(state).mDesc.assign(nDraw::DepthStencilState::kDescSize, 0);
    }
    // The dynamic kinds' rasterizer preset: solid (fill code 1), no
    // culling (cull code 0).
    b.padTo(sGpuParticle::ShaderObjects::kDynamicRasterizer);
    const uint32_t rasterizer = b.state("RasterizerParticle", rShader2::KIND_RASTERIZER);
    b.at(rasterizer).mDesc.assign(nDraw::RasterizerState::kDescSize, 0);
    b.at(rasterizer).mDesc[0] = 1;
    shaders = std::make_unique<sShader2>(b.build(), false);
    // A shader blob: a hash word (its size serves), then the code.
    auto blob = [](const char* source) {
        std::vector<uint8_t> out = gfx_test::assemble(source);
        out.insert(out.begin(), {uint8_t(out.size()), 0, 0, 0});
        return out;
    };
    const uint32_t declaration[5] = {layoutId, 0, 0, 0, 0};
    const nDraw::ShaderProgram* device =
        shaders->createProgram(1, 1, blob(kPackagedQuadVertex), blob(kColourPixel), declaration, false);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->mpVertexShader, nullptr);
    // One program per target-format variant of the technique, for the
    // draw's layout words (none).
    const auto params = std::make_unique<sShader2::ParamTable>(shaders->getDefaults());
    const uint32_t noLayouts[5] = {};
    auto* cache = new rShaderPackage;
    for (uint32_t formats = 0; formats < 16; ++formats) {
        uint32_t check = 0;
        const uint32_t key = shaders->makeShaderKey(technique, 0, *params, noLayouts, formats, &check);
        nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, {});
        program->mpVertexShader = device->mpVertexShader;
        program->mpPixelShader = device->mpPixelShader;
        program->mpDeclaration = device->mpDeclaration;
        if (!cache->addProgram(key, check, program, {}))
            nDraw::ShaderProgram::destroy(program);
    }
    shaders->setExtraCache(0, cache);
    cache->release();

    constexpr uint32_t kGreen = 0xFF00FF00;
    cGpuParticleContextQuad* quad = system->createQuadContext(1);
    nDraw::Texture* drawTarget = nDraw::Texture::createShared("g", "particles", kSize, kSize, 1, 1, 39, 2, 0, 0);
    struct Recording {
        cGpuParticleContextQuad* quad;
        nDraw::Texture* target;
        int32_t result = -1;
    } recording{quad, drawTarget};
    render->setRecordHook(
        [](cDraw& main, void* context) {
            auto* r = static_cast<Recording*>(context);
            const ParticleVertex v{0.0f, 0.0f, -10.0f, kGreen};
            const KxMatrix44 identity;
            main.setRenderTarget(r->target->getRenderTargetView(0), nullptr, 0);
            main.setCamera(identity, identity, {0, 0, int32_t(kSize), int32_t(kSize)}, 1000.0f);
            if (r->quad->prepare(&main) == 0 && r->quad->push(&main, &v) == 0)
                r->result = r->quad->draw(&main, 17, 1, kFlags, cGpuParticleContext::kAutoPriority);
        },
        &recording);
    system->beginFrame();
    render->beginFrame();
    render->move();
    system->endFrame();
    render->endFrame();
    render->setRecordHook(nullptr, nullptr);
    EXPECT_EQ(recording.result, 0);
    const std::vector<uint32_t> image = gfx_test::readBack(*gl, drawTarget->getRenderTargetView(0)->getSurface());
    drawTarget->release();
    // The new target starts empty; the quad covers half of it, centred.
    std::vector<uint32_t> expected(kSize * kSize, 0);
    paint(expected, pixelsOf(-0.5f, -0.5f, 0.5f, 0.5f), kGreen);
    EXPECT_EQ(image, expected);
}

} // namespace
