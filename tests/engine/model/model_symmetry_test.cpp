#include <gtest/gtest.h>

#include "engine/model/model_symmetry.h"
#include "engine/render/texture.h"
#include "tests/engine/model/base_model_pass_fixture.h"

namespace {

constexpr uint32_t kVertexSourceSlot = 0x612;

// A material that opens every draw onto a target of its own.
class TargetMaterial : public PassMaterial {
public:
    TargetMaterial(uint32_t technique, std::atomic<int>* opened, nDraw::RenderTargetView* target)
        : PassMaterial(technique, 12, opened), mpTarget(target)
    {}
    uint32_t setupDraw(cDraw* list, uint32_t parts) override
    {
        list->setRenderTarget(mpTarget, nullptr, 0);
        return PassMaterial::setupDraw(list, parts);
    }
    nDraw::RenderTargetView* mpTarget;
};

class ModelSymmetry : public BaseModelPass {
protected:
    // The unit over the fixture's model with a target-binding material,
    // its primitives' programs keeping the vertex-source slot.
    void attach(uBaseModel& u)
    {
        u.setModel(model);
        u.setMaterialObject(new TargetMaterial(mBuilder.id(mTechnique), &opened, mpTarget->getRenderTargetView(0)), 0);
        u.mPos = {0, 0, -20};
        u.updateLocalMatrix();
        u.updateWorldMatrix();
    }
    nDraw::Material* const* materialsOf(uBaseModel& u)
    {
        mMaterials.assign(1, u.getMaterial(0));
        return mMaterials.data();
    }
    nDraw::Texture* target()
    {
        if (!mpTarget)
            mpTarget = new nDraw::Texture(64, 64, 1, 1, 1, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
        return mpTarget;
    }
    ~ModelSymmetry() override
    {
        if (mpTarget)
            mpTarget->release();
    }
    nDraw::Texture* mpTarget = nullptr;
};

TEST_F(ModelSymmetry, PartsDrawWithItsVertexSourceAndKeepTheMaterialsTarget)
{
    kx::test::ModDesc d;
    d.indices = std::vector<uint16_t>(6, 0);
    d.primitives = {primitive(0, 0, 0), primitive(0, 0, 3)};
    load(d);
    target();
    uModelSymmetry symmetry;
    attach(symmetry);
    attach(unit);
    struct Case {
        const char* name;
        uBaseModel* u;
        uint32_t source;
        bool restored;
    };
    const Case cases[] = {{"base", &unit, 0x612, true}, {"symmetry", &symmetry, 0x617, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        list.setRuleSlot(kVertexSourceSlot, kVertexSourceSlot);
        nDraw::RenderTargetView* before = list.getState().snapshot.colour[0];
        c.u->drawPass(&list, model, materialsOf(*c.u), {0, 0, -20, 1}, uBaseModel::kNotTested, -1);
        EXPECT_EQ(recorded().size(), 2u);
        EXPECT_EQ(slotObject(kVertexSourceSlot), c.source);
        EXPECT_EQ(list.getState().snapshot.colour[0] == before, c.restored);
    }
    symmetry.setModel(nullptr);
}

} // namespace
