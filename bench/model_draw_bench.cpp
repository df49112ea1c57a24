// A frame of 500 base models of 200 primitives each (four materials in
// runs of 50), recorded into one list in the normal pass: every model
// records its primitives through drawPass, against the cached path
// replaying each model's recording of the same commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/base_model.h"
#include "engine/model/model_resource.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kModels = 500;
constexpr uint32_t kPrimitives = 200;
constexpr uint32_t kMaterials = 4;

// Draws in one part in scene pass 12 with the package's technique.
class OnePartMaterial : public nDraw::Material {
public:
    explicit OnePartMaterial(uint32_t technique) : mTechnique(technique) {}
    uint32_t setupDraw(cDraw* list, uint32_t) override
    {
        list->setScenePass(12);
        list->setTechniqueId(mTechnique);
        return 1;
    }
    uint32_t mTechnique;
};

struct Frame {
    Frame()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(256u << 20);
        render->beginFrame();
        render->endFrame();
        kx::test::ShaderPackageBuilder b;
        b.padTo(0x200);
        while (b.size() < 0x800)
            b.function("sw" + std::to_string(b.size()));
        const uint32_t technique = b.id(b.technique("TModel", {rShader2::Pass{}}));
        shaders = std::make_unique<sShader2>(b.build(), false);
        tags.resize(4u << 20);
        begin();
        package = new rShaderPackage;
        shaders->setExtraCache(0, package);
        const uint32_t layouts[5] = {};
        uint32_t check = 0;
        const uint32_t key = shaders->makeShaderKey(technique, 0, shaders->getDefaults(), layouts,
                                                    list.getState().targetFormats, &check);
        package->addProgram(key, check, nDraw::ShaderProgram::create({}, {}), {});

        kx::test::ModDesc d;
        d.materials = {"a", "b", "c", "d"};
        d.indices = std::vector<uint16_t>(3 * kPrimitives, 0);
        d.primitives.clear();
        for (uint32_t i = 0; i < kPrimitives; ++i) {
            kx::test::ModPrimitiveDesc prim;
            prim.material = i * kMaterials / kPrimitives;
            prim.firstIndex = 3 * i;
            prim.baseVertex = i % 3;
            prim.keyBias = uint8_t(i);
            d.primitives.push_back(prim);
        }
        std::vector<uint8_t> bytes = kx::test::writeMod(d).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        model = new rModel;
        model->load(&stream);
        for (uint32_t u = 0; u < kModels; ++u) {
            auto unit = std::make_unique<uBaseModel>();
            unit->setModel(model);
            for (uint32_t m = 0; m < kMaterials; ++m)
                unit->setMaterialObject(new OnePartMaterial(technique), m);
            unit->setVFCullLevel(0);
            unit->mPos = {float(u % 25) * 4 - 50, float(u / 25) * 4 - 40, -100.0f - float(u % 7)};
            unit->updateLocalMatrix();
            unit->updateWorldMatrix();
            unit->checkDrawCache();
            units.push_back(std::move(unit));
        }
    }
    ~Frame()
    {
        units.clear();
        model->release();
        shaders->setExtraCache(0, nullptr);
        package->release();
    }
    void begin()
    {
        render->rewindFrameMemory();
        list.beginList(tags.data(), uint32_t(tags.size()));
        KxMatrix44 view, projection;
        view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        projection.setPerspective(0.1f, 5000.0f, 1.5707964f, 1.0f);
        list.setCamera(view, projection, {0, 0, 64, 64}, 5000.0f);
        list.setLayerMask(uBaseModel::PASS_NORMAL);
    }
    void drawDirect()
    {
        for (auto& u : units) {
            KxVector4 at;
            u->getSortPosition(&at);
            u->drawPass(&list, model, materialsOf(*u), at, uBaseModel::kNotTested, -1);
        }
    }
    bool drawCached()
    {
        bool all = true;
        for (auto& u : units) {
            KxVector4 at;
            u->getSortPosition(&at);
            all &= u->drawCached(0, &list, model, materialsOf(*u), at, uBaseModel::kNotTested, -1);
        }
        return all;
    }
    nDraw::Material* const* materialsOf(uBaseModel& u)
    {
        for (uint32_t m = 0; m < kMaterials; ++m)
            slots[m] = u.getMaterial(m);
        return slots;
    }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sShader2> shaders;
    rShaderPackage* package = nullptr;
    rModel* model = nullptr;
    std::vector<std::unique_ptr<uBaseModel>> units;
    nDraw::Material* slots[kMaterials] = {};
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

Frame& frame()
{
    static Frame f;
    return f;
}

void BM_DrawPass(benchmark::State& state)
{
    Frame& f = frame();
    for (auto _ : state) {
        f.begin();
        f.drawDirect();
        benchmark::DoNotOptimize(f.list.getTagNum());
    }
    state.counters["commands"] = double(f.list.getTagNum());
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels * kPrimitives);
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMillisecond);

void BM_CachedReplay(benchmark::State& state)
{
    Frame& f = frame();
    // Record every model's cache once; the same commands come out.
    f.begin();
    f.drawDirect();
    const uint32_t direct = f.list.getTagNum();
    f.begin();
    if (!f.drawCached() || f.list.getTagNum() != direct) {
        state.SkipWithError("the cached path gave other commands");
        return;
    }
    for (auto _ : state) {
        f.begin();
        f.drawCached();
        benchmark::DoNotOptimize(f.list.getTagNum());
    }
    state.counters["commands"] = double(f.list.getTagNum());
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels * kPrimitives);
}
BENCHMARK(BM_CachedReplay)->Unit(benchmark::kMillisecond);

} // namespace
