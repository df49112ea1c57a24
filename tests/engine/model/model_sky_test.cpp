#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/model_sky.h"
#include "tests/engine/model/base_model_pass_fixture.h"

namespace {

constexpr uint32_t kVariantSlot = 0x4D4;
constexpr uint32_t kFogBlockSlot = 0x204;
constexpr float kFogDefault = 7.0f;

// A material that notes the sky variant slot and the fog block the draw
// sees when it opens.
class NotingMaterial : public PassMaterial {
public:
    using PassMaterial::PassMaterial;
    uint32_t setupDraw(cDraw* list, uint32_t parts) override
    {
        mVariant = list->getParam(kVariantSlot).mId & 0xFFF;
        const auto* block = reinterpret_cast<const float*>(list->getParam(kFogBlockSlot).mValue);
        mFog.assign(block, block + 4);
        return PassMaterial::setupDraw(list, parts);
    }
    uint32_t mVariant = 0;
    std::vector<float> mFog;
};

// The pass fixture with a four-word fog block of default 7.0 in the
// package.
class ModelSky : public BaseModelPass {
protected:
    ModelSky() : BaseModelPass(addFogBlock) {}
    static void addFogBlock(kx::test::ShaderPackageBuilder& b)
    {
        rShader2::Object& fog = b.at(kFogBlockSlot);
        fog.mKind = rShader2::KIND_CBUFFER;
        fog.mSizeWords = 4;
        uint32_t bits = 0;
        std::memcpy(&bits, &kFogDefault, sizeof(bits));
        fog.mData.assign(4, bits);
    }
};

TEST_F(ModelSky, DrawsUnderTheSkyVariantWithItsFogRates)
{
    load(kx::test::ModDesc());
    uModelSky sky;
    sky.setModel(model);
    auto* material = new NotingMaterial(mBuilder.id(mTechnique), 12, &opened);
    sky.setMaterialObject(material, 0);
    sky.mPos = {0, 0, -20};
    sky.updateLocalMatrix();
    sky.updateWorldMatrix();
    list.setView(3);
    const uint32_t before = slotObject(kVariantSlot);

    struct Case {
        float mul, add;
    };
    // The defaults first.
    const Case cases[] = {{1.0f, 1.0f}, {0.25f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mul);
        sky.mFogMulRate = c.mul;
        sky.mFogAddRate = c.add;
        list.resetList();
        sky.draw(&list);
        EXPECT_EQ(recorded().size(), 1u);
        EXPECT_EQ(material->mVariant, 0xFDD264D6u & 0xFFF);
        ASSERT_EQ(material->mFog.size(), 4u);
        EXPECT_EQ(material->mFog[0], c.mul);
        EXPECT_EQ(material->mFog[1], c.add);
        EXPECT_EQ(material->mFog[2], kFogDefault);
        EXPECT_EQ(slotObject(kVariantSlot), before) << "the variant slot is put back";
    }
    sky.setModel(nullptr);
}

} // namespace
