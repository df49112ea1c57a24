// A frame of 2,000 material draws over four viewports: each viewport's
// list starts from the package defaults and every draw sets its material
// up for scene pass 12 in the common layer. Materials come in runs of 25
// draws (a unit's parts), so most parameter values repeat from the draw
// before. Material::setupDraw compares every value with the list's slot
// and skips unchanged ones; the baseline writes the same technique,
// states, alpha word and every parameter slot unconditionally into a
// plain copy of the draw state.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kDraws = 2000;
constexpr uint32_t kViewports = 4;
constexpr uint32_t kRun = 25;
constexpr uint32_t kMaterials = 8;
// Per material: 4 constant blocks, 8 switches, 2 state objects, 2 textures.
constexpr uint32_t kFirstSlot = 1100;
constexpr uint32_t kBlocks = 4, kSwitches = 8, kStates = 2, kTextures = 2;
constexpr uint32_t kBlockFloats = 16;

struct Frame {
    Frame()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(16u << 20);
        kx::test::ShaderPackageBuilder b;
        const auto at = [&](uint32_t slot, const std::string& name, auto add) {
            b.padTo(slot);
            add(name);
        };
        at(373, "blend", [&](const std::string& n) { b.state(n, rShader2::KIND_BLEND); });
        at(425, "depth", [&](const std::string& n) { b.state(n, rShader2::KIND_DEPTHSTENCIL); });
        at(434, "raster", [&](const std::string& n) { b.state(n, rShader2::KIND_RASTERIZER); });
        b.padTo(kFirstSlot);
        for (uint32_t i = 0; i < kBlocks; ++i)
            b.buffer("block" + std::to_string(i), kBlockFloats);
        for (uint32_t i = 0; i < kSwitches; ++i)
            b.function("switch" + std::to_string(i));
        for (uint32_t i = 0; i < kStates; ++i)
            b.state("sampler" + std::to_string(i), rShader2::KIND_SAMPLER);
        for (uint32_t i = 0; i < kTextures; ++i)
            b.texture("texture" + std::to_string(i));
        shaders = std::make_unique<sShader2>(b.build(), false);
        // Materials differ in their block data and their switch values.
        for (uint32_t m = 0; m < kMaterials; ++m) {
            std::vector<nDraw::Material::Parameter> entries;
            std::vector<uint8_t> data(16 + kBlocks * kBlockFloats * 4);
            uint32_t slot = kFirstSlot;
            for (uint32_t i = 0; i < kBlocks; ++i, ++slot) {
                const float value = float(m * 10 + i);
                std::memcpy(data.data() + 16 + i * kBlockFloats * 4, &value, 4);
                entries.push_back({nDraw::Material::PARAM_BLOCK | slot << 20, 16 + i * kBlockFloats * 4, 0});
            }
            for (uint32_t i = 0; i < kSwitches; ++i, ++slot)
                entries.push_back({nDraw::Material::PARAM_SWITCH | slot << 20, (m + i) % 3 + 1, slot});
            for (uint32_t i = 0; i < kStates; ++i, ++slot)
                entries.push_back({nDraw::Material::PARAM_STATE | slot << 20, shaders->getDefaults()[slot].mValue,
                                   shaders->makeObjectCode(slot)});
            for (uint32_t i = 0; i < kTextures; ++i, ++slot)
                entries.push_back({nDraw::Material::PARAM_TEXTURE | slot << 20, 0, 0});
            auto material = std::make_unique<nDraw::Material>(0x1234A000 | m);
            material->setParameterTable(entries, data, false);
            materials.push_back(std::move(material));
        }
        tags.resize(64);
        list.beginList(tags.data(), uint32_t(tags.size()));
    }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sShader2> shaders;
    std::vector<std::unique_ptr<nDraw::Material>> materials;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

Frame& frame()
{
    static Frame f;
    return f;
}

nDraw::Material& drawMaterial(const Frame& f, uint32_t draw)
{
    return *f.materials[(draw / kRun) % kMaterials];
}

void BM_SetupDraw(benchmark::State& state)
{
    Frame& f = frame();
    for (auto _ : state) {
        for (uint32_t v = 0; v < kViewports; ++v) {
            f.list.resetState();
            for (uint32_t d = v; d < kDraws; d += kViewports)
                benchmark::DoNotOptimize(drawMaterial(f, d).setupDraw(&f.list, 12));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_SetupDraw);

// The same values written without a compare: technique, variant and key,
// the three states and the packed factor, the alpha word, then every
// entry's slot.
void BM_WriteEverySlot(benchmark::State& state)
{
    Frame& f = frame();
    auto table = std::make_unique<sShader2::ParamTable>();
    nDraw::DrawState draw;
    uint8_t variant = 0;
    for (auto _ : state) {
        for (uint32_t v = 0; v < kViewports; ++v) {
            *table = f.shaders->getDefaults();
            for (uint32_t d = v; d < kDraws; d += kViewports) {
                const nDraw::Material& m = drawMaterial(f, d);
                draw.techniqueId = m.getKind();
                variant = 0;
                draw.materialKey = nDraw::Material::kMaterialKey;
                draw.techniqueIndexWord = m.getKind() & 0xFFF;
                draw.depthStencil = reinterpret_cast<nDraw::DepthStencilState*>(
                    f.shaders->getDefaults()[m.getDepthStencilState() & 0xFFF].mValue);
                draw.blend = reinterpret_cast<nDraw::BlendState*>((*table)[m.getBlendState() & 0xFFF].mValue);
                draw.blendFactor = 0xFF000000;
                draw.rasterizer = reinterpret_cast<nDraw::RasterizerState*>(
                    f.shaders->getDefaults()[m.getRasterizerState() & 0xFFF].mValue);
                draw.pipelineFlags = m.getStencilRef() | cDraw::kPipelineDirty;
                draw.shaderWord = (m.getSettings(1) >> 9 & 0xF) << cDraw::kAlphaFuncShift | cDraw::kShaderDirty |
                                  cDraw::kShaderLookup;
                for (const nDraw::Material::Parameter& p : m.getParameters())
                    (*table)[p.getSlot()] = {p.mValue, p.mId};
                benchmark::DoNotOptimize(table.get());
                benchmark::DoNotOptimize(draw);
                benchmark::DoNotOptimize(variant);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_WriteEverySlot);

} // namespace
