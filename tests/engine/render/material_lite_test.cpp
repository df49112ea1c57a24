#include "engine/render/material_lite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using nDraw::Material;

constexpr uint32_t kBlockWords = 48;

uint32_t f(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// A material of class T whose colour block holds words (by index) and
// which has an entry for each of switches.
template <class T>
std::unique_ptr<T> lite(const std::map<uint32_t, uint32_t>& words, const std::vector<uint32_t>& switches)
{
    std::vector<uint8_t> data(16 + kBlockWords * 4);
    for (const auto& [w, bits] : words)
        std::memcpy(data.data() + 16 + 4 * w, &bits, 4);
    std::vector<Material::Parameter> entries = {
        {Material::PARAM_BLOCK | (T::kColorBlock & 0xFFF) << Material::kSlotShift, 16, 0}};
    for (uint32_t sw : switches)
        entries.push_back({Material::PARAM_SWITCH | (sw & 0xFFF) << Material::kSlotShift, 0, sw});
    auto m = std::make_unique<T>();
    m->setParameterTable(entries, data, true);
    return m;
}

// The option a switch entry selects, by slot; 0 when the entry is absent.
uint32_t optionSlot(const Material& m, uint32_t sw)
{
    const Material::Parameter* p = m.findEntry(Material::PARAM_SWITCH, sw);
    return p ? p->mId & 0xFFF : 0;
}

TEST(MaterialLite, StdLiteSwitchTable)
{
    const std::vector<uint32_t> switches = {0xCE651AE4, 0x6B09DAEE, 0xF2047AFD, 0x91A93B0A, 0xBAF2AB13,
                                            0xFC00CAE0, 0x99B9FAE2, 0xF61CEB1B, 0x77040AF9};
    const struct {
        const char* name;
        std::map<uint32_t, uint32_t> words;
        uint32_t sw, option;
    } cases[] = {
        {"diffuse 1", {{35, f(1.0f)}}, 0xCE651AE4, 0x89B10AE5},
        {"diffuse 9 keeps the default", {{35, f(9.0f)}}, 0xCE651AE4, 0xCE651AE4},
        {"diffuse 10", {{35, f(10.7f)}}, 0xCE651AE4, 0x437CBAEA},
        {"specular by word 37", {{37, f(3.0f)}, {36, f(2.0f)}}, 0x6B09DAEE, 0x25CC6AF4},
        {"specular by word 36", {{37, f(8.0f)}, {36, f(2.0f)}}, 0x6B09DAEE, 0x139DBAF0},
        {"specular default", {}, 0x6B09DAEE, 0x6B09DAEE},
        {"map k 2, first", {{39, f(2.0f)}}, 0xF2047AFD, 0x0AB59B03},
        {"map k 2, second", {{39, f(2.0f)}}, 0x91A93B0A, 0x86511B11},
        {"map k 2 filtered", {{39, f(2.0f)}, {40, 1}}, 0x91A93B0A, 0x02298B12},
        {"map k 9, first default", {{39, f(9.0f)}, {40, 1}}, 0xF2047AFD, 0xF2047AFD},
        {"map k 9, second default", {{39, f(9.0f)}, {40, 1}}, 0x91A93B0A, 0x91A93B0A},
        {"texture t 2", {{38, f(2.0f)}, {39, f(3.0f)}, {40, 1}}, 0xF2047AFD, 0x4B2CDAFF},
        {"texture t 2, k 3 filtered", {{38, f(2.0f)}, {39, f(3.0f)}, {40, 1}}, 0x91A93B0A, 0x94E9BB10},
        {"texture t 2, k 1 plain", {{38, f(2.0f)}, {39, f(1.0f)}}, 0x91A93B0A, 0x1A357B0B},
        {"texture t 5", {{38, f(5.0f)}}, 0xF2047AFD, 0xF2047AFD},
        {"rim 33 and 31", {{33, 1}, {31, 1}}, 0xBAF2AB13, 0x5D70BB15},
        {"rim 33 alone", {{33, 1}}, 0xBAF2AB13, 0x7C77BB14},
        {"rim 31 alone", {{31, 1}}, 0xBAF2AB13, 0xBB033B16},
        {"rim neither", {}, 0xBAF2AB13, 0xBAF2AB13},
        {"44 and 45: default", {{44, 1}, {45, 1}}, 0xFC00CAE0, 0xFC00CAE0},
        {"44 alone", {{44, 1}}, 0xFC00CAE0, 0x5D9E0AE1},
        {"44, 45 and 31", {{44, 1}, {45, 1}, {31, 1}}, 0x99B9FAE2, 0x11173AE3},
        {"44 and 31", {{44, 1}, {31, 1}}, 0x99B9FAE2, 0x99B9FAE2},
        {"word 34 as an integer", {{34, 1}}, 0xF61CEB1B, 0x013C5B1C},
        {"word 29 set", {{29, 0x80000000}}, 0x77040AF9, 0x4009AAFA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = lite<nDraw::MaterialStdLite>(c.words, switches);
        EXPECT_EQ(optionSlot(*m, c.sw), c.option & 0xFFF);
    }
}

TEST(MaterialLite, ToonAndConstantLiteSwitchTables)
{
    const std::vector<uint32_t> toon = {0xA8EE1B29, 0x1A8C1B32, 0xF8344B2F, 0x7A064B35};
    const struct {
        std::map<uint32_t, uint32_t> words;
        uint32_t sw, option;
    } toonCases[] = {
        {{{20, f(3.0f)}}, 0xA8EE1B29, 0x70F66B2C}, {{{20, f(5.0f)}}, 0xA8EE1B29, 0xA8EE1B29},
        {{{9, 1}}, 0x1A8C1B32, 0x22F1AB33},        {{}, 0x1A8C1B32, 0x1A8C1B32},
        {{{10, 1}}, 0xF8344B2F, 0x2A8E0B30},       {{{12, 1}}, 0x7A064B35, 0xE9B83B36},
    };
    for (const auto& c : toonCases) {
        auto m = lite<nDraw::MaterialToonSM>(c.words, toon);
        EXPECT_EQ(optionSlot(*m, c.sw), c.option & 0xFFF) << std::hex << c.sw;
    }
    for (const bool both : {true, false}) {
        auto m = lite<nDraw::MaterialConstantLite>({{4, 1}, {5, both ? 1u : 0u}}, {0x6A9FCB24});
        EXPECT_EQ(optionSlot(*m, 0x6A9FCB24), both ? 0xB25u : 0xB24u);
    }
}

// The V offset of a two-row member is stored negated; a one-row member as
// given; the base colour lies in the class's own block.
TEST(MaterialLite, VOffsetSignAndBaseColourBlock)
{
    auto m = lite<nDraw::MaterialStdLite>({}, {});
    const uint32_t block = nDraw::MaterialStdLite::kColorBlock;
    const uint32_t rows[8] = {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8)};
    m->setMemberRows(block, 0u << 12 | 3u << 10 | 1u << 8, rows);
    m->setMemberRows(block, 8u << 12 | 3u << 10, rows);
    const float* data = m->findParameter(block);
    EXPECT_EQ(data[3], 4.0f);
    EXPECT_EQ(data[7], -8.0f) << "V offset negated";
    EXPECT_EQ(data[11], 4.0f) << "one row stored as given";

    m->setBaseColor({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(data[20], 0.1f);
    EXPECT_EQ(data[23], 0.4f);
    EXPECT_EQ(m->getBaseColor().w, 0.4f);
}

class MaterialLiteDraw : public kx::test::RenderFixture {
protected:
    MaterialLiteDraw()
    {
        kx::test::ShaderPackageBuilder b;
        b.other("first");
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        mTags.resize(64);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
    }
    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

// Without their colour block the light-weight and toon materials are
// white and drawn.
TEST_F(MaterialLiteDraw, WithoutTheColourBlockWhiteAndDrawn)
{
    std::unique_ptr<Material> materials[] = {std::make_unique<nDraw::MaterialConstantLite>(),
                                             std::make_unique<nDraw::MaterialStdLite>(),
                                             std::make_unique<nDraw::MaterialToonSM>()};
    for (auto& m : materials) {
        SCOPED_TRACE(m->getDTI()->getName());
        m->setBaseColor({0, 0, 0, 0});
        const KxVector4 c = m->getBaseColor();
        EXPECT_EQ(c.x + c.y + c.z + c.w, 4.0f);
        list.resetState();
        EXPECT_EQ(m->setupDraw(&list, 12), 1u);
        EXPECT_EQ(list.getState().techniqueId, m->getKind());
    }
}

} // namespace
