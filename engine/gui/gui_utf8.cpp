#include "engine/gui/gui_utf8.h"

#include <cstring>

#include "engine/core/base/string.h"
#include "engine/core/memory/allocator.h"
#include "engine/gui/gui_font.h"

namespace nGUI {

uint32_t decodeUtf8(const char* text, const char* end, uint32_t* code)
{
    *code = 0;
    if (text >= end || *text == 0)
        return 0;
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    uint32_t length = 1;
    uint32_t value = lead;
    if (lead >= 0xC0 && lead <= 0xFD) {
        length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        value = lead & (0x7Fu >> length);
    }
    if (static_cast<uint64_t>(end - text) < length)
        return 0;
    for (uint32_t i = 1; i < length; ++i) {
        if (text[i] == 0)
            return 0;
        value = (value << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
    }
    *code = value;
    return length;
}

void replaceMissingGlyphs(KxString* out, const char* text, const char* replacement, const rGUIFont* font)
{
    if (!out)
        return;
    if (!text) {
        out->release();
        return;
    }
    if (!replacement)
        replacement = "";
    const char* end = text + std::strlen(text);
    const size_t replacementLength = std::strlen(replacement);
    // First pass: the length; second: the characters.
    size_t length = 0;
    uint32_t code = 0;
    for (const char* p = text; uint32_t n = decodeUtf8(p, end, &code); p += n)
        length += code && font && font->canDraw(code) ? n : replacementLength;
    KxAllocator* allocator = KxString::getAllocator();
    char* buffer = static_cast<char*>(allocator->allocate(static_cast<uint32_t>(length + 1), 16));
    if (!buffer) {
        out->release();
        return;
    }
    char* at = buffer;
    for (const char* p = text; uint32_t n = decodeUtf8(p, end, &code); p += n) {
        const bool drawn = code && font && font->canDraw(code);
        std::memcpy(at, drawn ? p : replacement, drawn ? n : replacementLength);
        at += drawn ? n : replacementLength;
    }
    *at = 0;
    out->assign(buffer);
    allocator->free(buffer);
}

} // namespace nGUI
