// Particle draws rendered on the OpenGL back end's headless context with
// a small particle shader set of our own in shader assembly, written as a
// shader package file whose programs serve the particle techniques and
// the switch values the cases need: the render system itself sorts and
// submits the draws with the package's blend states. The pixels are
// compared with what the test computes. Skipped without EGL.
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
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/effect/gpu_particle_fixture.h"
#include "tests/fixtures/gl_render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/fixtures/spkg_writer.h"
#include "tests/platform/gfx/shader_assembly.h"

namespace {

using kx::test::ParticleVertex;

constexpr uint32_t kSize = 8;
constexpr uint32_t kFlags[2] = {0, 0};
// The package slots of the blend table's states; modes 0 and 1 name the
// first two.
constexpr uint32_t kBlendStateFirst = 477;
constexpr uint32_t kBlendStateLast = 508;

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
// The textured quad: texel coordinates 0..1 from the corner code, v down.
const char* const kPackagedTexturedVertex = "vs_2_0\n"
                                            "def c0, 0.5, 0.5, 1.0, -0.5\n"
                                            "dcl_position v0\ndcl_normal v1\ndcl_tangent v2\n"
                                            "mad r0.xy, v2, c0.x, v0\nmov r0.z, c0.y\nmov r0.w, c0.z\n"
                                            "mov oPos, r0\nmov oD0, v1.zyxw\nmad oT0.xy, v2, c0.xw, c0.x\n";
const char* const kTexturePixel = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";

// A shader blob: a hash word of the source, then the code.
kx::test::SpkgShaderDesc shaderEntry(const char* source)
{
    kx::test::SpkgShaderDesc entry;
    entry.blob = gfx_test::assemble(source);
    if (entry.blob.size() >= 4)
        entry.token = uint32_t(entry.blob[0]) | uint32_t(entry.blob[1]) << 8 | uint32_t(entry.blob[2]) << 16 |
                      uint32_t(entry.blob[3]) << 24;
    const uint32_t hash = uint32_t(std::hash<std::string>()(source));
    entry.blob.insert(entry.blob.begin(),
                      {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)});
    return entry;
}

// A blend description: blending on, the same source and destination
// factors for colour and alpha, the add operation, all channels written
// (description codes 1 one, 4 source alpha, 5 its inverse).
std::vector<uint8_t> blendDesc(uint8_t source, uint8_t destination)
{
    const uint32_t word = 1u << 1 | uint32_t(source) << 9 | uint32_t(destination) << 17;
    return {uint8_t(word),
            uint8_t(word >> 8),
            uint8_t(word >> 16),
            uint8_t(word >> 24),
            source,
            destination,
            0,
            0,
            0xF,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

// The particle objects in a package (the techniques, the two particle
// vertex layouts, the blend table's states, the depth-stencil and
// rasterizer presets, the static constant block, the texture input) and a
// shader package file of our programs for every technique, switch value
// and target-format variant, loaded as the shader system's cache; draws
// recorded into the render system's main list reach the device through
// its own submission.
class GpuParticlePackaged : public kx::test::GlRenderFixture {
protected:
    GpuParticlePackaged() : GlRenderFixture(kSize) {}
    void SetUp() override
    {
        GlRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        using SO = sGpuParticle::ShaderObjects;
        kx::test::ShaderPackageBuilder b;
        // Each technique's pass names a vertex function of its own, so
        // its programs have keys of their own. The quad's function also
        // reads the bit-18 switch and the texture switch (options 1 and 2
        // each), so their values have programs of their own.
        uint32_t quadSwitches[2] = {};
        for (uint32_t s = 0; s < 2; ++s) {
            const std::string name = SO::kSwitchNames[s == 0 ? SO::SW_FLAG18 : SO::SW_TEXTURE];
            quadSwitches[s] = b.function(name);
            options[s][0] = b.function(name + "1");
            options[s][1] = b.function(name + "2");
        }
        uint32_t techniques[SO::TECH_NUM];
        for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
            rShader2::Pass pass;
            const std::string function = std::string(SO::kTechniqueNames[t]) + "Vertex";
            pass.mFunction[rShader2::STAGE_VERTEX] = b.id(
                t == SO::TECH_QUAD ? b.function(function, {quadSwitches[0], quadSwitches[1]}) : b.function(function));
            techniques[t] = b.id(b.technique(SO::kTechniqueNames[t], {pass}));
        }
        const uint32_t staticBlock =
            b.buffer(SO::kBlockNames[SO::BLOCK_STATIC], cGpuParticleContextStatic::kMainBlockFloats);
        const uint32_t texture = b.texture(SO::kTextureName);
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
        // The blend table's states: alpha blending for mode 0, additive for
        // mode 1, plain replacing for the rest.
        b.padTo(kBlendStateFirst);
        while (b.size() <= kBlendStateLast) {
            const uint32_t slot = b.size();
            const uint32_t state = b.state("BlendParticle" + std::to_string(slot), rShader2::KIND_BLEND);
            b.at(state).mDesc = slot == kBlendStateFirst       ? blendDesc(4, 5)
                                : slot == kBlendStateFirst + 1 ? blendDesc(4, 1)
                                                               : blendDesc(1, 0);
            if (slot > kBlendStateFirst + 1)
                b.at(state).mDesc[0] = 0; // blending off
        }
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
        enum : uint32_t { VS_QUAD, VS_PLACED, VS_STATIC, VS_SWAPPED, VS_TEXTURED };
        d.vertex = {shaderEntry(kPackagedQuadVertex), shaderEntry(kPackagedPlacedVertex),
                    shaderEntry(kPackagedStaticVertex), shaderEntry(kPackagedQuadSwappedVertex),
                    shaderEntry(kPackagedTexturedVertex)};
        d.pixel = {shaderEntry(kColourPixel), shaderEntry(kTexturePixel)};
        // Binding 0 and object 0: the static program reads its whole
        // constant block from register 0. Binding 1 and object 1: the
        // textured program samples the particle texture in s0 with the
        // default sampler state (no state object).
        d.arrayA = {0u << Program::kBufferShift | 0u << Program::kRegisterShift |
                        cGpuParticleContextStatic::kMainBlockFloats / 4 << Program::kCountShift,
                    0u | 0u << Program::kSamplerTextureShift | Program::kNoObject << Program::kSamplerStateShift};
        d.arrayB = {staticBlock, texture};
        // Records: outputs, binding start, vertex and pixel headers, vertex
        // and pixel entries, layout, object start and count. Records 0-3
        // by technique, 4 the quad with bit 18 set (red and blue swapped),
        // 5 the textured quad.
        const uint32_t vertexOf[SO::TECH_NUM] = {VS_PLACED, VS_QUAD, VS_PLACED, VS_STATIC};
        for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
            if (t == SO::TECH_STATIC)
                d.records.push_back({0, 0, 1u | 1u << Program::kFloatShift, 0, vertexOf[t], 0, 1, 0, 1});
            else
                d.records.push_back({0, 0, 0, 0, vertexOf[t], 0, 0, 0, 0});
        }
        d.records.push_back({0, 0, 0, 0, VS_SWAPPED, 0, 0, 0, 0});
        d.records.push_back({0, 1, 0, 1u | 1u << Program::kSamplerShift, VS_TEXTURED, 1, 0, 1, 1});
        // One variant per switch value and target-format combination, for
        // the draws' layout words (none).
        const auto params = std::make_unique<sShader2::ParamTable>(shaders->getDefaults());
        const uint32_t noLayouts[5] = {};
        std::set<std::pair<uint32_t, uint32_t>> keys;
        for (uint32_t value = 0; value < 4; ++value) {
            const uint32_t flag = value & 1, textured = value >> 1;
            for (uint32_t s = 0; s < 2; ++s) {
                const uint32_t from = options[s][s == 0 ? flag : textured];
                (*params)[quadSwitches[s]] = {shaders->getDefaults()[from].mValue, shaders->makeObjectCode(from)};
            }
            const uint32_t quadRecord = textured ? 5u : flag ? 4u : uint32_t(SO::TECH_QUAD);
            for (uint32_t t = 0; t < SO::TECH_NUM; ++t) {
                for (uint32_t formats = 0; formats < 16; ++formats) {
                    uint32_t check = 0;
                    const uint32_t key = shaders->makeShaderKey(techniques[t], 0, *params, noLayouts, formats, &check);
                    if (keys.insert({key, check}).second)
                        d.variants.push_back({key, check, t == SO::TECH_QUAD ? quadRecord : t});
                }
            }
        }
        std::vector<uint8_t> file = kx::test::writeSpkg(d).bytes;
        KxMemoryStream stream(file.data(), uint32_t(file.size()), KxMemoryStream::FLAG_READ);
        auto* package = new rShaderPackage;
        ASSERT_TRUE(package->load(&stream));
        shaders->setExtraCache(0, package);
        package->release();
        system = std::make_unique<sGpuParticle>(3u << 16, 3u << 14);
        system->mAlphaClip = 0.0f;
    }
    void TearDown() override
    {
        system.reset();
        shaders.reset();
        GlRenderFixture::TearDown();
    }
    void beginSystems() override { system->beginFrame(); }
    void endSystems() override { system->endFrame(); }

    std::unique_ptr<sShader2> shaders;
    std::unique_ptr<sGpuParticle> system;
    // Options 1 and 2 of the bit-18 and texture switches.
    uint32_t options[2][2] = {};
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

// Blend modes 0 and 1 take the package's alpha and additive states from
// the blend table: a half-transparent red quad over a grey one drawn
// first (farther, sorted first in pass 17) mixes or adds; nothing lands
// outside the quads.
TEST_F(GpuParticlePackaged, AlphaAgainstAdditiveBlend)
{
    constexpr uint32_t kBackground = 0xFF404040;
    constexpr uint32_t kColour = 0x80FF0000;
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
    const struct {
        uint32_t mode;
        bool add;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        cGpuParticleContextQuad* background = system->createQuadContext(1);
        cGpuParticleContextQuad* particle = system->createQuadContext(1);
        const ParticleVertex under{0.0f, 0.0f, -20.0f, kBackground};
        const ParticleVertex over{0.0f, 0.0f, -10.0f, kColour};
        const uint32_t flags[2] = {c.mode << 5, 0};
        int32_t results[2] = {-1, -1};
        const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
            if (background->prepare(&main) == 0 && background->push(&main, &under) == 0)
                results[0] = background->draw(&main, 17, 1, kFlags, cGpuParticleContext::kAutoPriority);
            if (particle->prepare(&main) == 0 && particle->push(&main, &over) == 0)
                results[1] = particle->draw(&main, 17, 1, flags, cGpuParticleContext::kAutoPriority);
        });
        EXPECT_EQ(results[0], 0) << c.mode;
        EXPECT_EQ(results[1], 0) << c.mode;
        const uint32_t inside = image[4 * kSize + 4], expected = mix(c.add);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(inside >> shift & 0xFF), int(expected >> shift & 0xFF), 2) << c.mode << " " << shift;
        EXPECT_EQ(image[0], 0u) << c.mode;
        system->releaseContext(background);
        system->releaseContext(particle);
    }
}

// A textured quad selects the texture switch's quad value, whose program
// samples the particle texture through a sampler without a state object:
// the default state reads the nearest texel, so each texel of a 2 x 2
// texture fills one quarter of the quad.
TEST_F(GpuParticlePackaged, TexturedQuadSamplesItsTexture)
{
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    rTexture texture;
    texture.setTexture(new nDraw::Texture(2, 2, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, texels, 0));
    cGpuParticleContextQuad* quad = system->createQuadContext(1);
    const ParticleVertex v{0.0f, 0.0f, -10.0f, 0xFF000000};
    const int32_t pattern[2] = {0, 0};
    int32_t result = -1;
    const std::vector<uint32_t> image = renderFrame([&](cDraw& main) {
        if (quad->prepare(&main) == 0 && quad->setDrawParams(&main, &texture, pattern, 0, 0, 0) == 0 &&
            quad->push(&main, &v) == 0)
            result = quad->draw(&main, 17, 1, kFlags, cGpuParticleContext::kAutoPriority);
    });
    EXPECT_EQ(result, 0);
    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = i % 2 ? 0.0f : -0.5f, y = i / 2 ? -0.5f : 0.0f;
        paint(expected, pixelsOf(x, y, x + 0.5f, y + 0.5f), texels[i]);
    }
    EXPECT_EQ(image, expected);
    system->releaseContext(quad);
}

} // namespace
