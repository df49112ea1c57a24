#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/primitive_system.h"
#include "tests/engine/model/base_model_pass_fixture.h"

// A model whose materials are the test's.
class MaterialModel : public rModel {
public:
    nDraw::Material* getMaterial(uint32_t index) const override
    {
        return index < mMaterials.size() ? mMaterials[index].get() : nullptr;
    }
    std::vector<std::unique_ptr<nDraw::Material>> mMaterials;
};

// Models of two groups (indices 3-5 and 6-11) drawn through one list's
// recorder; the list looks down -z from the origin and the model's
// colour constants are in the package.
class PrimModel : public BaseModelPass {
protected:
    PrimModel()
        : BaseModelPass([](kx::test::ShaderPackageBuilder& b) {
              b.buffer("CBPrimModel", 16);
              b.function("SPrimModelExtra");
              b.function("SPrimModelExtra2");
          })
    {
        kx::test::ModDesc d;
        d.indices = std::vector<uint16_t>(12, 0);
        d.primitives = {primitive(0, 0, 3), primitive(0, 0, 6)};
        d.primitives[1].indexCount = 6;
        d.primitives[1].keyBias = 5;
        std::vector<uint8_t> bytes = kx::test::writeMod(d).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        mModel = new MaterialModel;
        EXPECT_TRUE(mModel->load(&stream));
        mModel->mMaterials.push_back(std::make_unique<PassMaterial>(mBuilder.id(mTechnique), 25, &opened));
        for (uint32_t i = 0; i < mModel->getPrimitiveNum(); ++i)
            allow(mModel->getPrimitive()[i].mVertexDecl);
        mSystem.resetFrame();
        mPrim = mSystem.getPrim(0);
    }
    ~PrimModel() override { mModel->release(); }

    struct Draw {
        uint32_t key;
        const cDraw::DrawCommand* command;
    };
    std::vector<Draw> draws()
    {
        std::vector<Draw> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* command = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            if (command && (command->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED)
                out.push_back({tag.mKey, command});
        }
        return out;
    }
    // One draw of group at world position z with the arguments given.
    bool drawAt(float z, uint32_t group, KxColor colour, uint32_t flags, uint32_t extraValue = 0,
                uint32_t intensity = 256)
    {
        KxMatrix44 world = KxMatrix44::IDENTITY;
        world.m[3][2] = z;
        const uint32_t header[2] = {0, flags};
        return mPrim->drawModelPrim(&list, group, world, colour, intensity, header, extraValue, 1.0f, nullptr);
    }
    const float* colourBlock() const
    {
        return reinterpret_cast<const float*>(list.getParam(mShaders->findObjectByName("CBPrimModel")).mValue);
    }
    PassMaterial& material() { return *static_cast<PassMaterial*>(mModel->mMaterials[0].get()); }

    sPrimitive mSystem;
    cPrim* mPrim = nullptr;
    MaterialModel* mModel = nullptr;
    const KxVector4 mBounds{0, 0, -20, 5};
};
