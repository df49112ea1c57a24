#pragma once
#include <cstdint>

class KxString;
class rGUIFont;

namespace nGUI {

// One character of a UTF-8 text that may be hostile: the lead byte gives the
// length (1-6; bytes that lead nothing count as one), the code is put
// together from the lead bits and the low six bits of the bytes behind it,
// unchecked. A sequence cut short by the terminator or by end gives code 0.
// Returns the bytes taken (0 at the terminator or at end).
uint32_t decodeUtf8(const char* text, const char* end, uint32_t* code);

// Copies a zero-terminated UTF-8 text into out, putting replacement in place
// of every character the font cannot draw (no glyph; in a dynamic font, a
// glyph not yet resident). Without a font nothing can be drawn.
void replaceMissingGlyphs(KxString* out, const char* text, const char* replacement, const rGUIFont* font);

} // namespace nGUI
