// Particle draws rendered on the OpenGL back end's headless context with
// a small particle shader set of our own in shader assembly, written as a
// shader package file whose programs serve the particle techniques: the
// render system itself sorts and submits the draws. One case binds the
// shaders on the device to compare blend states. The pixels are compared
// with what the test computes. Skipped without EGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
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
#include "tests/fixtures/spkg_writer.h"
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
        ASSERT_EQ(gl->createVertexDeclaration(quad, &quadDecl), gfx::Result::Ok);
        ASSERT_EQ(gl->createVertexShader(gfx_test::assemble(kQuadVertex), &quadVs), gfx::Result::Ok);
        ASSERT_EQ(gl->createPixelShader(gfx_test::assemble(kColourPixel), &colourPs), gfx::Result::Ok);
        tags.resize(4096);
    }
    void TearDown() override
    {
        for (gfx::Object* o : std::initializer_list<gfx::Object*>{target, quadDecl, quadVs, colourPs})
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
    std::vector<uint32_t> submit(gfx::VertexDeclaration* declaration, gfx::Shader* vs, uint32_t clear)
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
    gfx::Shader* quadVs = nullptr;
    gfx::Shader* colourPs = nullptr;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    const nDraw::BlendState* drawnBlend = nullptr;
};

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
        const std::vector<uint32_t> image = submit(quadDecl, quadVs, kBackground);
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

// Our particle programs, as the package's shaders read the particle
// vertex (position, colour bytes as normal, corner code as tangent):
// quads put the corner code times the half size 0.5 around x and y in
// clip space; lines and strips place their vertices as given; static
// particles add the world translation (c3) and the direction times the
// first spread (c9.x) of their constant block, corners (half the size, in
// raw units) times 0.01.
const char* const kPackagedQuadVertex = "vs_2_0\n"
                                        "def c0, 0.5, 0.5, 1.0, 0.0\n"
                                        "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                        "mad r0.xy, v2, c0.x, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                        "mov oPos, r0\nmov oD0, v1.zyxw\n";
const char* const kPackagedQuadSwappedVertex = "vs_2_0\n"
                                               "def c0, 0.5, 0.5, 1.0, 0.0\n"
                                               "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                               "mad r0.xy, v2, c0.x, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                               "mov oPos, r0\nmov oD0, v1\n";
const char* const kPackagedPlacedVertex = "vs_2_0\n"
                                          "def c0, 0.5, 0.5, 1.0, 0.0\n"
                                          "dcl_position v0\ndcl_normal v1\n"
                                          "mov r0.xy, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                          "mov oPos, r0\nmov oD0, v1.zyxw\n";
const char* const kPackagedStaticVertex = "vs_2_0\n"
                                          "def c20, 0.01, 0.5, 1.0, 0.0\n"
                                          "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                          "mad r0.xy, v0, c9.x, c3\nmad r0.xy, v2, c20.x, r0\n"
                                          "mov r0.z, c20.y\nmov r0.w, c20.z\nmov oPos, r0\nmov oD0, v1.zyxw\n";

// A shader blob: a hash word (its size serves), then the code.
kx::test::SpkgShaderDesc shaderEntry(const char* source)
{
    kx::test::SpkgShaderDesc entry;
    entry.blob = gfx_test::assemble(source);
    if (entry.blob.size() >= 4)
        entry.token = uint32_t(entry.blob[0]) | uint32_t(entry.blob[1]) << 8 | uint32_t(entry.blob[2]) << 16 |
                      uint32_t(entry.blob[3]) << 24;
    entry.blob.insert(entry.blob.begin(), {uint8_t(entry.blob.size()), 0, 0, 0});
    return entry;
}

// The particle objects in a package (the techniques, the two particle
// vertex layouts, the depth-stencil and rasterizer presets, the static
// constant block) and a shader package file of our programs for every
// technique and target-format variant, loaded as the shader system's
// cache; draws recorded into the render system's main list reach the
// device through its own submission.
class GpuParticlePackaged : public GpuParticlePixels {
protected:
    void SetUp() override
    {
        GpuParticlePixels::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        using SO = sGpuParticle::ShaderObjects;
        shaders.reset();
        kx::test::ShaderPackageBuilder b;
        // Each technique's pass names a vertex function of its own, so
        // its programs have keys of their own.
        // The quad's function also reads the bit-18 switch (options 1 and
        // 2), so each of its values has programs of its own.
        const std::string flagName = SO::kSwitchNames[SO::SW_FLAG18];
        flagSwitch = b.function(flagName);
        flagOptions[0] = b.function(flagName + "1");
        flagOptions[1] = b.function(flagName + "2");
        uint32_t techniques[SO::TECH_NUM];
        for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
            rShader2::Pass pass;
            const std::string function = std::string(SO::kTechniqueNames[t]) + "Vertex";
            pass.mFunction[rShader2::STAGE_VERTEX] =
                b.id(t == SO::TECH_QUAD ? b.function(function, {flagSwitch}) : b.function(function));
            techniques[t] = b.id(b.technique(SO::kTechniqueNames[t], {pass}));
        }
        staticBlock = b.buffer(SO::kBlockNames[SO::BLOCK_STATIC], cGpuParticleContextStatic::kMainBlockFloats);
        constexpr uint32_t kFloat = 1, kShort = 3, kShortNormalised = 5, kByteNormalised = 11;
        rShader2::Object dynamic;
        dynamic.mName = "VertexParticle";
        dynamic.mKind = rShader2::KIND_INPUT_LAYOUT;
        dynamic.mElements = {nDraw::ElementDesc::make(kFloat, 3, 0, 0),
                             nDraw::ElementDesc::make(kByteNormalised, 1, 0, 12),
                             nDraw::ElementDesc::make(kShortNormalised, 2, 0, 24)};
        const uint32_t dynamicLayout = b.id(b.add(dynamic));
        // The static vertex: direction and depth, colour bytes, corners.
        rShader2::Object still = dynamic;
        still.mName = "VertexParticleStatic";
        still.mElements = {nDraw::ElementDesc::make(kShortNormalised, 4, 0, 0),
                           nDraw::ElementDesc::make(kByteNormalised, 1, 0, 8),
                           nDraw::ElementDesc::make(kShort, 2, 0, 12)};
        const uint32_t staticLayout = b.id(b.add(still));
        // The four depth-stencil presets, all without depth test (the
        // target has no cleared depth).
        b.padTo(655);
        while (b.size() <= 658) {
            const uint32_t state = b.state("DepthParticle" + std::to_string(b.size()), rShader2::KIND_DEPTHSTENCIL);
            b.at(state).mDesc.assign(nDraw::DepthStencilState::kDescSize, 0);
        }
        // Both rasterizer presets: solid (fill code 1), no culling (cull
        // code 0).
        b.padTo(SO::kDynamicRasterizer);
        while (b.size() <= SO::kStaticRasterizer) {
            const uint32_t state = b.state("RasterizerParticle" + std::to_string(b.size()), rShader2::KIND_RASTERIZER);
            b.at(state).mDesc.assign(nDraw::RasterizerState::kDescSize, 0);
            b.at(state).mDesc[0] = 1;
        }
        shaders = std::make_unique<sShader2>(b.build(), false);

        using Program = nDraw::ShaderProgram;
        kx::test::SpkgDesc d;
        d.layouts = {{dynamicLayout, 0, 0, 0, 0}, {staticLayout, 0, 0, 0, 0}};
        d.vertex = {shaderEntry(kPackagedQuadVertex), shaderEntry(kPackagedPlacedVertex),
                    shaderEntry(kPackagedStaticVertex), shaderEntry(kPackagedQuadSwappedVertex)};
        d.pixel = {shaderEntry(kColourPixel)};
        // The static program reads its whole constant block from register
        // 0: one float binding to the block, the program's only object.
        d.arrayA = {0u << Program::kBufferShift | 0u << Program::kRegisterShift |
                    cGpuParticleContextStatic::kMainBlockFloats / 4 << Program::kCountShift};
        d.arrayB = {staticBlock};
        // Records: outputs, binding start, vertex and pixel headers, vertex
        // and pixel entries, layout, object start and count.
        const uint32_t vertexOf[SO::TECH_NUM] = {1, 0, 1, 2};
        for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
            if (t == SO::TECH_STATIC)
                d.records.push_back({0, 0, 1u | 1u << Program::kFloatShift, 0, vertexOf[t], 0, 1, 0, 1});
            else
                d.records.push_back({0, 0, 0, 0, vertexOf[t], 0, 0, 0, 0});
        }
        // Record 4: the quad with bit 18 set, red and blue swapped.
        d.records.push_back({0, 0, 0, 0, 3, 0, 0, 0, 0});
        // One variant per target-format combination, for the draws' layout
        // words (none).
        const auto params = std::make_unique<sShader2::ParamTable>(shaders->getDefaults());
        const uint32_t noLayouts[5] = {};
        std::set<std::pair<uint32_t, uint32_t>> keys;
        for (uint32_t option = 0; option < 2; ++option) {
            const uint32_t from = flagOptions[option];
            (*params)[flagSwitch] = {shaders->getDefaults()[from].mValue, shaders->makeObjectCode(from)};
            for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
                for (uint32_t formats = 0; formats < 16; ++formats) {
                    uint32_t check = 0;
                    const uint32_t key = shaders->makeShaderKey(techniques[t], 0, *params, noLayouts, formats, &check);
                    if (keys.insert({key, check}).second)
                        d.variants.push_back({key, check, t == SO::TECH_QUAD && option == 1 ? 4 : t});
                }
            }
        }
        std::vector<uint8_t> file = kx::test::writeSpkg(d).bytes;
        KxMemoryStream stream(file.data(), uint32_t(file.size()), KxMemoryStream::FLAG_READ);
        auto* package = new rShaderPackage;
        ASSERT_TRUE(package->load(&stream));
        shaders->setExtraCache(0, package);
        package->release();
    }

    uint32_t flagSwitch = 0;
    uint32_t flagOptions[2] = {};

    // One frame of both systems: record draws into the main list, aimed at
    // a new target of kSize pixels (it starts empty); answers its pixels.
    std::vector<uint32_t> renderFrame(const std::function<void(cDraw&)>& record)
    {
        struct Frame {
            const std::function<void(cDraw&)>* record;
            nDraw::Texture* target;
        } frame{&record, nDraw::Texture::createShared("g", "particles", kSize, kSize, 1, 1, 39, 2, 0, 0)};
        render->setRecordHook(
            [](cDraw& main, void* context) {
                auto* f = static_cast<Frame*>(context);
                const KxMatrix44 identity;
                main.setRenderTarget(f->target->getRenderTargetView(0), nullptr, 0);
                main.setCamera(identity, identity, {0, 0, int32_t(kSize), int32_t(kSize)}, 1000.0f);
                (*f->record)(main);
            },
            &frame);
        system->beginFrame();
        render->beginFrame();
        render->move();
        system->endFrame();
        render->endFrame();
        render->setRecordHook(nullptr, nullptr);
        std::vector<uint32_t> image = gfx_test::readBack(*gl, frame.target->getRenderTargetView(0)->getSurface());
        frame.target->release();
        return image;
    }
};

TEST_F(GpuParticlePackaged, QuadsAtTwoDepthsOverlapInSortedOrder)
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
        // Recorded near first: only the sort puts far before it in pass 17.
        const ParticleVertex nearVertex{-0.25f, 0.0f, -10.0f, kRed};
        const ParticleVertex farVertex{0.25f, 0.0f, -20.0f, kBlue};
        int32_t results[2] = {-1, -1};
        const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
            if (near->prepare(&main) == 0 && near->push(&main, &nearVertex) == 0)
                results[0] = near->draw(&main, c.pass, 1, kFlags, cGpuParticleContext::kAutoPriority);
            if (far->prepare(&main) == 0 && far->push(&main, &farVertex) == 0)
                results[1] = far->draw(&main, c.pass, 1, kFlags, cGpuParticleContext::kAutoPriority);
        });
        EXPECT_EQ(results[0], 0) << c.name;
        EXPECT_EQ(results[1], 0) << c.name;

        std::vector<uint32_t> expected(kSize * kSize, 0);
        const PixelRect nearRect = pixelsOf(-0.75f, -0.5f, 0.25f, 0.5f);
        const PixelRect farRect = pixelsOf(-0.25f, -0.5f, 0.75f, 0.5f);
        paint(expected, c.overlap == kRed ? farRect : nearRect, c.overlap == kRed ? kBlue : kRed);
        paint(expected, c.overlap == kRed ? nearRect : farRect, c.overlap);
        EXPECT_EQ(image, expected) << c.name;
        system->releaseContext(near);
        system->releaseContext(far);
    }
}

TEST_F(GpuParticlePackaged, StaticParticlesArePlacedByTheirConstantBlock)
{
    cGpuParticleContextStatic* still = system->createStaticContext(4);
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
    int32_t result = -1;
    const std::vector<uint32_t> image = renderFrame(
        [&](cDraw& main) { result = still->draw(&main, 17, 3, kFlags, cGpuParticleContext::kAutoPriority); });
    EXPECT_EQ(result, 0);

    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (const auto& p : particles) {
        const float x = 0.5f * p.dx, y = -0.25f + 0.5f * p.dy;
        paint(expected, pixelsOf(x - 0.25f, y - 0.25f, x + 0.25f, y + 0.25f), p.colour);
    }
    EXPECT_EQ(image, expected);
    system->releaseContext(still);
}
// The strip technique's program places the caller's vertices as given:
// four vertices and indices in strip order fill a rectangle.
TEST_F(GpuParticlePackaged, StripVerticesFillTheirRectangle)
{
    constexpr uint32_t kYellow = 0xFFFFFF00;
    cGpuParticleContextStrip* strip = system->createStripContext(2);
    int32_t result = -1;
    const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
        if (strip->prepare(&main) != 0)
            return;
        cGpuParticleContext::ListRecord& r = strip->recordOf(&main);
        auto* vertices = reinterpret_cast<ParticleVertex*>(r.mpVertexWrite);
        auto* indices = reinterpret_cast<uint16_t*>(r.mpIndexWrite);
        const float corners[4][2] = {{-0.5f, -0.25f}, {0.75f, -0.25f}, {-0.5f, 0.5f}, {0.75f, 0.5f}};
        for (uint16_t i = 0; i < 4; ++i) {
            vertices[i] = {corners[i][0], corners[i][1], -10.0f, kYellow};
            indices[i] = i;
        }
        cGpuParticleContextStrip::ListCounters& counters = strip->countersOf(&main);
        counters.mVertexCount = 4;
        counters.mIndexCount = 4;
        r.mCount = 1;
        result = strip->draw(&main, 17, 0, kFlags, cGpuParticleContext::kAutoPriority);
    });
    EXPECT_EQ(result, 0);
    std::vector<uint32_t> expected(kSize * kSize, 0);
    paint(expected, pixelsOf(-0.5f, -0.25f, 0.75f, 0.5f), kYellow);
    EXPECT_EQ(image, expected);
    system->releaseContext(strip);
}

// The bit-18 switch value the quad draw selects picks its program: set,
// the swapped program draws red as blue.
TEST_F(GpuParticlePackaged, SwitchValueSelectsTheQuadProgram)
{
    constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    const struct {
        uint32_t flag1;
        uint32_t colour;
    } cases[] = {{0, kRed}, {1u << 18, kBlue}};
    for (const auto& c : cases) {
        cGpuParticleContextQuad* quad = system->createQuadContext(1);
        const ParticleVertex v{0.0f, 0.0f, -10.0f, kRed};
        const uint32_t flags[2] = {0, c.flag1};
        int32_t result = -1;
        const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
            if (quad->prepare(&main) == 0 && quad->push(&main, &v) == 0)
                result = quad->draw(&main, 17, 1, flags, cGpuParticleContext::kAutoPriority);
        });
        EXPECT_EQ(result, 0) << c.flag1;
        std::vector<uint32_t> expected(kSize * kSize, 0);
        paint(expected, pixelsOf(-0.5f, -0.5f, 0.5f, 0.5f), c.colour);
        EXPECT_EQ(image, expected) << c.flag1;
        system->releaseContext(quad);
    }
}

// The line technique's program places both ends as given: a line through
// the centres of row 3's pixels colours that row between its ends (the
// end pixels depend on the rasterizer's rule) and nothing else.
TEST_F(GpuParticlePackaged, LineColoursItsRowBetweenItsEnds)
{
    constexpr uint32_t kCyan = 0xFF00FFFF;
    cGpuParticleContextLine* line = system->createLineContext(1);
    int32_t result = -1;
    const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
        if (line->prepare(&main) != 0)
            return;
        cGpuParticleContext::ListRecord& r = line->recordOf(&main);
        auto* vertices = reinterpret_cast<ParticleVertex*>(r.mpVertexWrite);
        vertices[0] = {-0.625f, 0.125f, -10.0f, kCyan};
        vertices[1] = {0.625f, 0.125f, -10.0f, kCyan};
        r.mCount = 1;
        result = line->draw(&main, 17, 1, kFlags, cGpuParticleContext::kAutoPriority);
    });
    EXPECT_EQ(result, 0);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t pixel = image[y * kSize + x];
            if (y == 3 && x >= 2 && x <= 5) {
                EXPECT_EQ(pixel, kCyan) << x << "," << y;
            } else if (y != 3 || x == 0 || x == 7) {
                EXPECT_EQ(pixel, 0u) << x << "," << y;
            }
        }
    }
    system->releaseContext(line);
}

} // namespace
