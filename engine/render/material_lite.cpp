#include "engine/render/material_lite.h"

#include <algorithm>
#include <bit>
#include <iterator>

KX_DTI_DEFINE(nDraw::MaterialConstantLite, nDraw::Material, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialStdLite, nDraw::Material, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialToonSM, nDraw::Material, 0, 0)

namespace nDraw {

namespace {

// The V offset of a UV transform: row 1, column 3 of a member of at least
// two rows of four columns.
constexpr uint32_t kVOffsetWord = 7;

bool holdsVOffset(uint32_t member, size_t words)
{
    const uint32_t rows = ((member >> 8) & 3) + 1, columns = ((member >> 10) & 3) + 1;
    return rows >= 2 && columns == 4 && words > kVOffsetWord;
}

// Stores as the base does, the V offset negated.
void storeRows(Material& material, uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    if (!holdsVOffset(member, words.size())) {
        material.Material::setMemberRows(block, member, words);
        return;
    }
    uint32_t flipped[16] = {};
    const size_t n = std::min(words.size(), std::size(flipped));
    std::copy_n(words.begin(), n, flipped);
    flipped[kVOffsetWord] ^= 0x80000000u;
    material.Material::setMemberRows(block, member, std::span<const uint32_t>(flipped, n));
}

// A block word read as a float choice, truncated.
int32_t choice(uint32_t word)
{
    const float f = std::bit_cast<float>(word);
    return f >= -2147483648.0f && f < 2147483648.0f ? int32_t(f) : 0;
}

// The option of a numbered choice from a table of {value, option}; the
// switch's own id (its default) for any other value.
template <size_t N>
uint32_t optionOf(uint32_t switchId, int32_t value, const uint32_t (&table)[N][2])
{
    for (const auto& row : table) {
        if (int32_t(row[0]) == value)
            return row[1];
    }
    return switchId;
}

} // namespace

void MaterialConstantLite::setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    storeRows(*this, block, member, words);
}

void MaterialStdLite::setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    storeRows(*this, block, member, words);
}

void MaterialToonSM::setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    storeRows(*this, block, member, words);
}

MaterialConstantLite::~MaterialConstantLite() = default;
MaterialStdLite::~MaterialStdLite() = default;
MaterialToonSM::~MaterialToonSM() = default;

void MaterialConstantLite::updateSwitches()
{
    if (!findParameter(kColorBlock))
        return;
    constexpr uint32_t kSwitch = 0x6A9FCB24;
    const bool both = blockWord(kColorBlock, 4) && blockWord(kColorBlock, 5);
    setSwitch(kSwitch, both ? 0xFF54FB25 : kSwitch);
}

void MaterialToonSM::updateSwitches()
{
    const auto word = [&](uint32_t w) { return blockWord(kColorBlock, w); };
    constexpr uint32_t kShade = 0xA8EE1B29;
    constexpr uint32_t kShades[][2] = {{1, 0x32510B2A}, {2, 0x67115B2B}, {3, 0x70F66B2C}, {4, 0x7D9E4B2D}};
    setSwitch(kShade, optionOf(kShade, choice(word(20)), kShades));
    setSwitch(0x1A8C1B32, word(9) ? 0x22F1AB33 : 0x1A8C1B32);
    setSwitch(0xF8344B2F, word(10) ? 0x2A8E0B30 : 0xF8344B2F);
    setSwitch(0x7A064B35, word(12) ? 0xE9B83B36 : 0x7A064B35);
}

void MaterialStdLite::updateSwitches()
{
    const auto word = [&](uint32_t w) { return blockWord(kColorBlock, w); };
    const auto flag = [&](uint32_t w, uint32_t sw, uint32_t option) { setSwitch(sw, word(w) ? option : sw); };

    constexpr uint32_t kDiffuse = 0xCE651AE4;
    constexpr uint32_t kDiffuses[][2] = {{1, 0x89B10AE5}, {2, 0x3E598AE6}, {3, 0xF89A0AE7},
                                         {4, 0xB1175AE8}, {5, 0xFDB60AE9}, {6, 0x38745AEB},
                                         {7, 0x61651AEC}, {8, 0x60489AED}, {10, 0x437CBAEA}};
    setSwitch(kDiffuse, optionOf(kDiffuse, choice(word(35)), kDiffuses));

    constexpr uint32_t kSpecular = 0x6B09DAEE;
    constexpr uint32_t kSpeculars[][2] = {{1, 0x23146AF2}, {2, 0x50AC0AF3}, {3, 0x25CC6AF4}, {4, 0x0BEB8AF5},
                                          {5, 0xC08C4AF6}, {6, 0x1EC2FAF7}, {7, 0xB18A0AF8}};
    constexpr uint32_t kSpecularFallbacks[][2] = {{1, 0xF73CEAEF}, {2, 0x139DBAF0}, {3, 0x5D7ADAF1}};
    uint32_t specular = optionOf(kSpecular, choice(word(37)), kSpeculars);
    if (specular == kSpecular)
        specular = optionOf(kSpecular, choice(word(36)), kSpecularFallbacks);
    setSwitch(kSpecular, specular);

    constexpr uint32_t kTexture = 0xF2047AFD, kMap = 0x91A93B0A;
    const int32_t t = choice(word(38)), k = choice(word(39));
    const bool f = word(40) != 0;
    if (t == 0) {
        constexpr uint32_t kMaps[][2] = {{1, 0x2B310B02}, {2, 0x0AB59B03}, {3, 0x1187EB04}, {4, 0x95538B05},
                                         {5, 0x02A82B06}, {6, 0xCB202B07}, {7, 0xEEA8BB08}, {8, 0xCE4CBB09}};
        const uint32_t first = optionOf(kTexture, k, kMaps);
        setSwitch(kTexture, first);
        setSwitch(kMap, first == kTexture ? kMap : f ? 0x02298B12 : 0x86511B11);
    } else {
        constexpr uint32_t kTextures[][2] = {{1, 0xAF8D8AFE}, {2, 0x4B2CDAFF}, {3, 0x22695B00}, {4, 0xDAC78B01}};
        constexpr uint32_t kPlain[][2] = {{1, 0x1A357B0B}, {2, 0xB187BB0D}, {3, 0x02CA3B0F}};
        constexpr uint32_t kFiltered[][2] = {{1, 0x21B8DB0C}, {2, 0x31C0DB0E}, {3, 0x94E9BB10}};
        setSwitch(kTexture, optionOf(kTexture, t, kTextures));
        setSwitch(kMap, f ? optionOf(kMap, k, kFiltered) : optionOf(kMap, k, kPlain));
    }

    flag(29, 0x77040AF9, 0x4009AAFA);
    flag(32, 0x7F082AFB, 0xFC060AFC);
    constexpr uint32_t kRim = 0xBAF2AB13;
    if (word(33))
        setSwitch(kRim, word(31) ? 0x5D70BB15 : 0x7C77BB14);
    else
        setSwitch(kRim, word(31) ? 0xBB033B16 : kRim);
    flag(30, 0x103C7B17, 0xA7285B18);
    const bool both = word(44) && word(45);
    setSwitch(0xFC00CAE0, both ? 0xFC00CAE0 : 0x5D9E0AE1);
    setSwitch(0x99B9FAE2, both && word(31) ? 0x11173AE3 : 0x99B9FAE2);
    flag(28, 0xC92ECB19, 0xF4877B1A);
    // Word 34 as an integer.
    setSwitch(0xF61CEB1B, word(34) ? 0x013C5B1C : 0xF61CEB1B);
}

} // namespace nDraw
