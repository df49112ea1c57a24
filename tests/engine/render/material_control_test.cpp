#include "engine/render/material_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/material.h"
#include "tests/fixtures/animation_writer.h"

namespace {

// A unit holding materials, reached as the model library reaches a model's.
class MaterialHolder : public cUnit {
public:
    std::vector<std::unique_ptr<nDraw::Material>> materials;
};

uint32_t holderMaterialNum(cUnit* unit)
{
    return uint32_t(static_cast<MaterialHolder*>(unit)->materials.size());
}

nDraw::Material* holderMaterial(cUnit* unit, uint32_t index)
{
    return static_cast<MaterialHolder*>(unit)->materials[index].get();
}

const uMaterialControl::TargetAccess kHolderAccess{&cUnit::DTI(), &holderMaterialNum, &holderMaterial};

// A material with material ID id, the material block (32 floats: base
// colour white, UV rows) and, when animated, the sequences "flow" (60
// frames, played by default), "blink" (0 frames) and, only with wave,
// "wave" (8 frames).
std::unique_ptr<nDraw::Material> material(uint32_t id, bool animated, bool wave, bool block = true)
{
    auto m = std::make_unique<nDraw::Material>(0x1234A001);
    m->setSettings(nDraw::Material::kDefaultFlags, id << nDraw::Material::kCountIdShift, 0);
    if (block) {
        std::vector<uint8_t> data(32 + 32 * 4);
        const float colour[4] = {1, 1, 1, 1};
        std::memcpy(data.data() + 32, colour, sizeof(colour));
        m->setParameterTable(
            {{nDraw::Material::PARAM_BLOCK | (nDraw::Material::kMaterialBlock & 0xFFF) << nDraw::Material::kSlotShift,
              32, 0}},
            data, false);
    }
    if (animated) {
        const auto sequence = [](const char* name, uint32_t length, uint32_t flags) {
            kx::test::AnimationSequenceDesc d;
            d.name = name;
            d.length = length;
            d.flags = flags;
            return d;
        };
        std::vector<kx::test::AnimationSequenceDesc> s = {sequence("flow", 60, nDraw::Animation::kSequenceAutoPlay),
                                                          sequence("blink", 0, 0)};
        if (wave)
            s.push_back(sequence("wave", 8, 0));
        nDraw::Animation* a = nDraw::Animation::create(kx::test::buildAnimationBlock(s), {});
        m->setAnimation(a);
        a->release();
    }
    return m;
}

class MaterialControl : public ::testing::Test {
protected:
    MaterialControl()
    {
        uMaterialControl::setTargetAccess(&kHolderAccess);
        target.setState(cUnit::STATE_ACTIVE);
        target.materials.push_back(material(1, true, true));
        target.materials.push_back(material(2, true, false));
        target.materials.push_back(material(1, false, false, false));
        control.setTarget(&target);
    }
    ~MaterialControl() override { uMaterialControl::setTargetAccess(nullptr); }
    nDraw::Material& at(uint32_t i) { return *target.materials[i]; }
    uMaterialControl::Controller& controller(uint32_t i) { return control.getController()[i]; }

    MaterialHolder target;
    uMaterialControl control;
};

TEST_F(MaterialControl, ControllersPlayAnimationsAtTheirFrame)
{
    const struct {
        const char* what;
        int32_t id;
        const char* animation;
        uint32_t slot;
        float frame;
        int32_t sequence[2];
        float time[2];
    } rows[] = {
        {"every material, 130.5 mod 60", -1, "flow", 1, 130.5f, {0, 0}, {10.5f, 10.5f}},
        {"ID 2 only", 2, "flow", 2, 61.0f, {-1, 0}, {0, 1.0f}},
        {"unknown to material 1: its slot stays empty", -1, "wave", 0, 9.0f, {2, -1}, {1.0f, 0}},
        {"0 frames plays frame 0", -1, "blink", 3, 5.0f, {1, 1}, {0, 0}},
        {"a slot above 3 drives nothing", -1, "flow", 4, 5.0f, {-1, -1}, {0, 0}},
    };
    for (const auto& row : rows) {
        uMaterialControl::Controller& c = controller(0);
        c.mControlID = row.id;
        c.mAnimation = row.animation;
        c.setSlot(row.slot);
        c.setFrame(row.frame);
        control.move();
        for (uint32_t m = 0; m < 2; ++m) {
            const auto& slot = at(m).getAnimationSlot(row.slot);
            EXPECT_EQ(slot.sequence, row.sequence[m]) << row.what << " material " << m;
            EXPECT_FLOAT_EQ(slot.time, row.time[m]) << row.what << " material " << m;
            for (uint32_t other = 0; other < 4; ++other) {
                if (other != row.slot) {
                    EXPECT_EQ(at(m).getAnimationSlot(other).sequence, -1) << row.what << " slot " << other;
                }
            }
        }
    }
}

TEST_F(MaterialControl, AllSlotsControlledOrTheDefaultsBack)
{
    // No controller set up: every slot stays empty each frame.
    at(0).resetAnimationSlots();
    EXPECT_EQ(at(0).getAnimationSlot(0).sequence, 0);
    control.move();
    EXPECT_EQ(at(0).getAnimationSlot(0).sequence, -1);
    // Switching it off gives the default animations back, and moves leave
    // the slots alone.
    control.setControlAllSlot(false);
    EXPECT_EQ(at(0).getAnimationSlot(0).sequence, 0);
    EXPECT_EQ(at(1).getAnimationSlot(0).sequence, 0);
    control.move();
    EXPECT_EQ(at(0).getAnimationSlot(0).sequence, 0);
}

TEST_F(MaterialControl, AccessorsReadTheFirstMatchAndWriteEveryMatch)
{
    uMaterialControl::Controller& c = controller(0);
    c.mControlID = 1;
    c.setBaseMapFactor({0.5f, 0.25f, 1, 1});
    c.setBaseUVScale({2, 3});
    c.setBaseUVOffset({4, 5});
    c.setUVOffset2({6, 7});
    EXPECT_EQ(at(0).getBaseColor().x, 0.5f);
    EXPECT_EQ(at(1).getBaseColor().x, 1.0f) << "ID 2 does not match";
    EXPECT_EQ(at(0).getUVScale(), (nDraw::Material::UV{2, 3}));
    EXPECT_EQ(at(0).getLayerUVOffset(0), (nDraw::Material::UV{4, 5}));
    const float* block = at(0).findParameter(nDraw::Material::kMaterialBlock);
    EXPECT_EQ(block[11 + 16], 6.0f);
    EXPECT_EQ(block[15 + 16], 7.0f);
    EXPECT_EQ(c.getUVOffset2().x, 6.0f);
    EXPECT_EQ(c.getUVOffset1().y, 0.0f);
    EXPECT_EQ(c.getBaseUVOffset().y, 5.0f);

    // No match: the defaults of a match that is missing.
    c.mControlID = 9;
    EXPECT_EQ(c.getBaseUVScale().x, 1.0f);
    EXPECT_EQ(c.getBaseUVScale().y, 1.0f);
    EXPECT_EQ(c.getBaseMapFactor().y, 1.0f);
    EXPECT_EQ(c.getBaseUVOffset().x, 0.0f);
    // A matching material without the block is passed over for a layer.
    target.materials.insert(target.materials.begin(), material(1, false, false, false));
    c.mControlID = 1;
    EXPECT_EQ(c.getUVOffset2().x, 6.0f);
}

TEST_F(MaterialControl, ATargetThatDiesIsForgotten)
{
    uMaterialControl::Controller& c = controller(0);
    c.mAnimation = "flow";
    c.setSlot(1);
    target.setState(cUnit::STATE_DYING);
    control.move();
    EXPECT_EQ(control.getTarget(), nullptr);
    EXPECT_EQ(at(0).getAnimationSlot(1).sequence, -1) << "nothing driven";
    c.setBaseUVScale({2, 3});
    EXPECT_EQ(at(0).getUVScale()[0], 0.0f);
    EXPECT_EQ(c.getBaseUVScale().x, 0.0f) << "no target";
    EXPECT_EQ(c.getBaseMapFactor().x, 1.0f);
}

} // namespace
