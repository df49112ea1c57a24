#include "engine/core/io/multi_byte_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The scanner's answers after each byte of a text: 'L' at the lead of a
// multibyte character, 'i' inside one, '.' outside (also after its last
// byte).
std::string trace(const std::string& text)
{
    KxMultiByteScanner scanner;
    scanner.setup(text.c_str());
    std::string marks;
    for (size_t i = 0; i <= text.size(); ++i) {
        scanner.feed(text.c_str(), int32_t(i));
        marks += scanner.isAtLead() ? 'L' : scanner.isOutside() ? '.' : 'i';
    }
    return marks;
}

TEST(KxMultiByteScanner, FollowsCharactersInTheTextsOwnEncoding)
{
    struct Case {
        const char* name;
        std::string text;
        KxText::Encoding encoding;
        const char* marks; // one per byte and one for the terminator
    };
    const Case cases[] = {
        {"Shift-JIS",
         "a\x82\xA0"
         "b\x88\x9F",
         KxText::Encoding::SJIS, ".L..L.."},
        {"UTF-8",
         "a\xE3\x81\x82"
         "b\xC3\xA9",
         KxText::Encoding::UTF8, ".Li..L.."},
        {"UTF-8 with mark",
         "\xEF\xBB\xBF"
         "ab",
         KxText::Encoding::UTF8_BOM, "Li...."},
        // An ASCII text is at a lead only on its terminator.
        {"ASCII", "ab", KxText::Encoding::ASCII, "..L"},
        {"unrecognised", "\x80\x80", KxText::Encoding::NONE, "..."},
    };
    for (const Case& c : cases) {
        KxMultiByteScanner scanner;
        scanner.setup(c.text.c_str());
        EXPECT_EQ(scanner.getEncoding(), c.encoding) << c.name;
        EXPECT_EQ(trace(c.text), c.marks) << c.name;
    }
}

} // namespace
