#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/unit_system.h"
#include "engine/model/base_model.h"
#include "engine/model/model_resource.h"
#include "engine/render/command_cache.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture_view.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

// A material that draws every primitive in one part, in a scene pass of
// the test's choosing, and counts how often it was opened.
class PassMaterial : public nDraw::Material {
public:
    PassMaterial(uint32_t technique, uint32_t pass, std::atomic<int>* opened)
        : mTechnique(technique), mPass(pass), mpOpened(opened)
    {}
    uint32_t setupDraw(cDraw* list, uint32_t) override
    {
        ++*mpOpened;
        list->setScenePass(mPass);
        list->setTechniqueId(mTechnique);
        return 1;
    }
    uint32_t mTechnique;
    uint32_t mPass;
    std::atomic<int>* mpOpened;
};

inline constexpr uint32_t kDeclA = 0x2F55C03D;
inline constexpr uint32_t kDeclB = 0x12345077;

// A list looking down -z from the origin over a package whose slots reach
// past every slot the model draw sets, one technique with a variant for
// each vertex declaration the models use, and a unit at (0, 0, -20).
class BaseModelPass : public kx::test::RenderFixture {
protected:
    BaseModelPass() : BaseModelPass([](kx::test::ShaderPackageBuilder&) {}) {}
    // extra adds a test's own objects to the package after the fixture's.
    template <class AddObjects>
    explicit BaseModelPass(AddObjects extra)
    {
        // Switch objects: their defaults carry their own index as id.
        mBuilder.padTo(0x200);
        while (mBuilder.size() < 0x800)
            mBuilder.function("sw" + std::to_string(mBuilder.size()));
        extra(mBuilder);
        mTechnique = mBuilder.technique("TModel", {rShader2::Pass{}});
        // The texture parameters the draw finds by name hash.
        static const std::string kTextureNames[3] = {kx::test::ShaderPackageBuilder::nameWithHash(kLightMaskHash),
                                                     kx::test::ShaderPackageBuilder::nameWithHash(kDepthHash),
                                                     kx::test::ShaderPackageBuilder::nameWithHash(kDissolveHash)};
        for (uint32_t i = 0; i < 3; ++i)
            mTextureSlots[i] = mBuilder.texture(kTextureNames[i]);
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        render().createFrameMemory(4u << 20);
        frame();
        tags.resize(4096);
        begin();
        mCache = new rShaderPackage;
        mShaders->setExtraCache(0, mCache);
    }
    ~BaseModelPass() override
    {
        unit.setModel(nullptr);
        if (model)
            model->release();
        mShaders->setExtraCache(0, nullptr);
        mCache->release();
    }
    void begin()
    {
        list.beginList(tags.data(), uint32_t(tags.size()));
        KxMatrix44 view, projection;
        view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        projection.setPerspective(0.1f, 5000.0f, 1.5707964f, 1.0f);
        list.setCamera(view, projection, {0, 0, 256, 256}, 5000.0f);
        list.setLayerMask(uBaseModel::PASS_NORMAL);
    }
    // The model of desc, its materials drawing in scene pass 12 (or the
    // passes given, one per material).
    void load(const kx::test::ModDesc& desc, std::vector<uint32_t> passes = {})
    {
        std::vector<uint8_t> bytes = kx::test::writeMod(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        model = new rModel;
        ASSERT_TRUE(model->load(&stream));
        unit.setModel(model);
        for (uint32_t i = 0; i < model->getMaterialNum(); ++i)
            unit.setMaterialObject(
                new PassMaterial(mBuilder.id(mTechnique), i < passes.size() ? passes[i] : 12, &opened), i);
        for (uint32_t i = 0; i < model->getPrimitiveNum(); ++i)
            allow(model->getPrimitive()[i].mVertexDecl);
        place({0, 0, -20});
    }
    // A program for the technique under the declaration, drawn directly
    // and recorded into a cache.
    void allow(uint32_t declaration)
    {
        for (uint32_t materialKey : {list.getState().materialKey, 0u}) {
            const uint32_t layouts[5] = {declaration, 0, 0, 0, materialKey};
            uint32_t check = 0;
            const uint32_t key = mShaders->makeShaderKey(mBuilder.id(mTechnique), 0, mShaders->getDefaults(), layouts,
                                                         list.getState().targetFormats, &check);
            // The package owns the program.
            if (!mCache->findShader(key, check))
                mCache->addProgram(key, check, nDraw::ShaderProgram::create({}, {}), {});
        }
    }
    void place(const KxVector3& at)
    {
        unit.mPos = at;
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
    // The indexed draws among the list's tags, in order.
    std::vector<const cDraw::DrawCommand*> recorded()
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* command = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            if (command && (command->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED)
                out.push_back(command);
        }
        return out;
    }
    KxVector4 sortPos()
    {
        KxVector4 p;
        unit.getSortPosition(&p);
        return p;
    }
    void drawPass(int32_t visibility = uBaseModel::kNotTested)
    {
        unit.drawPass(&list, model, materialArray(), sortPos(), visibility, -1);
    }
    nDraw::Material* const* materialArray()
    {
        mMaterials.clear();
        for (uint32_t i = 0; i < unit.getMaterialNum(); ++i)
            mMaterials.push_back(unit.getMaterial(i));
        return mMaterials.data();
    }
    uint32_t slotObject(uint32_t slot) const { return list.getParam(slot).mId & 0xFFF; }

    static constexpr uint32_t kLightMaskHash = 0xC496E, kDepthHash = 0x377B6, kDissolveHash = 0x45FBB;
    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mTechnique = 0;
    // The slots of the light mask, scene depth and dissolve textures.
    uint32_t mTextureSlots[3] = {};
    std::unique_ptr<sShader2> mShaders;
    rShaderPackage* mCache = nullptr;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    rModel* model = nullptr;
    uBaseModel unit;
    std::atomic<int> opened = 0;
    std::vector<nDraw::Material*> mMaterials;
};

inline kx::test::ModPrimitiveDesc primitive(uint32_t part, uint32_t material, uint32_t first, uint32_t decl = kDeclA)
{
    kx::test::ModPrimitiveDesc p;
    p.part = part;
    p.material = material;
    p.firstIndex = first;
    p.indexCount = 3;
    p.baseVertex = first;
    p.vertexDecl = decl;
    return p;
}
