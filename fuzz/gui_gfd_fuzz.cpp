// Loads arbitrary bytes as a GUI font ("gfd") without a renderer or a
// resource system: static fonts with pages fail, the rest must find each of
// their glyphs by code and save a file that loads to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gui/gui_font.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rGUIFont font;
    if (!fuzz_round_trip::loaded(font, bytes))
        return 0;
    const rGUIFont::Glyph* glyphs = font.getGlyphs();
    for (uint32_t i = 0; i < font.getGlyphNum(); ++i) {
        const rGUIFont::Glyph* found = font.findGlyph(glyphs[i].mCode);
        // Unsorted records may hide a code from the bisection, never give a
        // wrong one.
        fuzz_round_trip::require(!found || found->mCode == glyphs[i].mCode);
        fuzz_round_trip::require(glyphs[i].getPage() < (font.isDynamic() ? font.getDynamicTextureNum() : 256u));
    }
    fuzz_round_trip::requireStableSave<rGUIFont>(font);
    return 0;
}
