// KxText's code page 932 table and its character index, built from the rows
// at compile time.
#include <algorithm>
#include <array>

#include "engine/core/io/text.h"

#include "engine/core/io/sjis_rows.h"

namespace {

using kx_sjis::kRows;
using kx_sjis::kTrailCount;
using kx_sjis::Row;

constexpr uint8_t trailByte(uint32_t slot)
{
    return uint8_t(slot < 63 ? 0x40 + slot : 0x41 + slot);
}

constexpr KxText::SjisEntry makeEntry(uint8_t lead, uint8_t code, uint16_t unicode)
{
    KxText::SjisEntry e{lead, code, unicode, {0, 0, 0, 0}, 0};
    if (unicode == 0)
        return e;
    if (unicode < 0x80) {
        e.utf8[0] = uint8_t(unicode);
        e.utf8Length = 1;
    } else if (unicode < 0x800) {
        e.utf8[0] = uint8_t(0xC0 | (unicode >> 6));
        e.utf8[1] = uint8_t(0x80 | (unicode & 0x3F));
        e.utf8Length = 2;
    } else {
        e.utf8[0] = uint8_t(0xE0 | (unicode >> 12));
        e.utf8[1] = uint8_t(0x80 | ((unicode >> 6) & 0x3F));
        e.utf8[2] = uint8_t(0x80 | (unicode & 0x3F));
        e.utf8Length = 3;
    }
    return e;
}

constexpr uint16_t singleByteUnicode(uint32_t b)
{
    if (b < 0x80)
        return uint16_t(b);
    if (b >= 0xA1 && b <= 0xDF)
        return uint16_t(0xFF61 + (b - 0xA1));
    return 0;
}

constexpr uint32_t countDoubleByteCodes()
{
    uint32_t n = 0;
    for (const Row& row : kRows)
        for (uint16_t unit : row.units)
            n += unit != 0;
    return n;
}

static_assert(0xFF + countDoubleByteCodes() == KxText::kSjisTableSize);

constexpr KxText::SjisTable buildTable()
{
    KxText::SjisTable table{};
    uint32_t n = 0;
    for (uint32_t b = 0x01; b <= 0xFF; ++b)
        table[n++] = makeEntry(0, uint8_t(b), singleByteUnicode(b));
    for (const Row& row : kRows)
        for (uint32_t slot = 0; slot < kTrailCount; ++slot)
            if (row.units[slot] != 0)
                table[n++] = makeEntry(row.lead, trailByte(slot), row.units[slot]);
    return table;
}

constexpr KxText::SjisTable kTable = buildTable();

// Entries that carry a character, as (unicode << 16 | table index), sorted:
// the first of equal characters is the lowest code.
constexpr uint32_t countCharacters()
{
    uint32_t n = 0;
    for (const KxText::SjisEntry& e : kTable)
        n += e.utf8Length != 0;
    return n;
}

constexpr std::array<uint32_t, countCharacters()> buildIndex()
{
    std::array<uint32_t, countCharacters()> index{};
    uint32_t n = 0;
    for (uint32_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].utf8Length != 0)
            index[n++] = uint32_t(kTable[i].unicode) << 16 | i;
    std::sort(index.begin(), index.end());
    return index;
}

constexpr std::array<uint32_t, countCharacters()> kUnicodeIndex = buildIndex();

} // namespace

constinit const KxText::SjisTable KxText::sjisTable = kTable;

const KxText::SjisEntry* KxText::findSjis(uint8_t lead, uint8_t code)
{
    const uint32_t key = uint32_t(lead) << 8 | code;
    const auto codeOf = [](const SjisEntry& e) { return uint32_t(e.lead) << 8 | e.code; };
    const auto it = std::lower_bound(sjisTable.begin(), sjisTable.end(), key,
                                     [&](const SjisEntry& e, uint32_t k) { return codeOf(e) < k; });
    if (it == sjisTable.end() || codeOf(*it) != key)
        return nullptr;
    return &*it;
}

const KxText::SjisEntry* KxText::findUnicode(uint16_t unicode)
{
    const uint32_t key = uint32_t(unicode) << 16;
    const auto it = std::lower_bound(kUnicodeIndex.begin(), kUnicodeIndex.end(), key);
    if (it == kUnicodeIndex.end() || (*it >> 16) != unicode)
        return nullptr;
    return &sjisTable[*it & 0xFFFF];
}
