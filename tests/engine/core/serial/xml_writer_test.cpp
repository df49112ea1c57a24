#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/io/text.h"
#include "engine/core/serial/xml_writer.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

// A stream that keeps every write as a piece of its own.
class PieceRecorder : public ChunkedStream {
public:
    uint32_t write(const void* source, uint32_t n) override
    {
        mPieces.emplace_back(static_cast<const char*>(source), n);
        return ChunkedStream::write(source, n);
    }
    std::vector<std::string> mPieces;
};

std::string toUtf8(const std::string& sjis)
{
    std::string out(sjis.size() * 3 + 1, '\0');
    const int32_t n = KxText::sjisToUtf8(sjis.c_str(), -1, out.data(), int32_t(out.size()));
    out.resize(n > 0 ? size_t(n - 1) : 0);
    return out;
}

TEST(KxXmlWriter, WritesDeclarationElementsAndAttributes)
{
    ChunkedStream stream;
    {
        KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_NONE);
        writer.beginDocument();
        writer.beginElement("class");
        writer.addAttribute("name", "N");
        writer.addAttribute("type", "T");
        writer.beginElement("s32");
        writer.addAttribute("name", "mValue");
        writer.addAttribute("value", "3");
        writer.endElement();
        writer.beginElement("array");
        writer.beginElement("u8");
        writer.endElement();
        writer.endElement();
        writer.endElement();
        EXPECT_TRUE(writer.endDocument());
        EXPECT_EQ(writer.getDepth(), 0u);
    }
    EXPECT_EQ(stream.written(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                "<class name=\"N\" type=\"T\">\r\n"
                                "\t<s32 name=\"mValue\" value=\"3\"/>\r\n"
                                "\t<array>\r\n"
                                "\t\t<u8/>\r\n"
                                "\t</array>\r\n"
                                "</class>\r\n");
}

TEST(KxXmlWriter, EscapesMarkupAndControlCharacters)
{
    struct Case {
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {"a\tb", "a&#x9;b"},           {"\x1b", "&#x1b;"},   {"\x01\x0f\x10\x1f", "&#x1;&#xf;&#x10;&#x1f;"},
        {"\"'&", "&quot;&apos;&amp;"}, {"<x>", "&lt;x&gt;"}, {" ~\x7f\x80\xff", " ~\x7f\x80\xff"},
    };
    for (const Case& c : cases) {
        ChunkedStream stream;
        KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_NONE);
        writer.beginElement("e");
        writer.addAttribute("v", c.value);
        writer.endElement();
        ASSERT_TRUE(writer.endDocument());
        EXPECT_EQ(stream.written(), std::string("<e v=\"") + c.written + "\"/>\r\n") << c.value;
    }
}

TEST(KxXmlWriter, FlushesAtTheMarkWithoutChangingTheText)
{
    std::string text;
    std::string escaped;
    for (int i = 0; i < 3000; ++i) {
        text += "a&";
        escaped += "a&amp;";
    }
    PieceRecorder stream;
    KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_NONE);
    writer.writeEscaped(text.c_str());
    EXPECT_TRUE(stream.mPieces.size() >= 4) << "18000 characters in pieces of about 3500";
    for (const std::string& piece : stream.mPieces)
        EXPECT_LT(piece.size(), KxXmlWriter::kBufferSize);
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(stream.written(), escaped);
}

TEST(KxXmlWriter, ConvertsShiftJisPiecesToUtf8WithoutSplittingCharacters)
{
    // An odd start puts the 3500 mark inside a double-byte character.
    std::string sjis = "x";
    for (int i = 0; i < 4000; ++i)
        sjis += "\x82\xA0"; // hiragana a
    PieceRecorder stream;
    {
        KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_SJIS_TO_UTF8);
        writer.writeEscaped(sjis.c_str());
        writer.writeRaw("<&>");
    }
    ASSERT_GE(stream.mPieces.size(), 3u);
    for (const std::string& piece : stream.mPieces)
        EXPECT_EQ(KxText::detectEncoding(piece.c_str(), int32_t(piece.size())), KxText::Encoding::UTF8)
            << "every piece converted whole";
    EXPECT_EQ(stream.written(), toUtf8(sjis) + "<&>");
}

TEST(KxXmlWriter, ConvertsUtf8PiecesToShiftJis)
{
    ChunkedStream stream;
    {
        KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_UTF8_TO_SJIS);
        writer.beginElement("e");
        writer.addAttribute("v", "\xE3\x81\x82&");
        writer.endElement();
    }
    EXPECT_EQ(stream.written(), "<e v=\"\x82\xA0&amp;\"/>\r\n");

    // Text of the other encoding is written unconverted.
    ChunkedStream other;
    {
        KxXmlWriter writer(&other, KxXmlWriter::CONVERSION_SJIS_TO_UTF8);
        writer.writeRaw("\xE3\x81\x82");
    }
    EXPECT_EQ(other.written(), "\xE3\x81\x82");
}

TEST(KxXmlWriter, RefusedBytesMakeTheErrorSticky)
{
    ChunkedStream stream({}, UINT32_MAX, 100);
    KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_NONE);
    writer.beginDocument();
    writer.beginElement("class");
    writer.addAttribute("name", std::string(200, 'n').c_str());
    writer.endElement();
    EXPECT_FALSE(writer.endDocument());
    EXPECT_TRUE(writer.hasError());
    const uint32_t writes = stream.writes();
    writer.writeRaw(std::string(5000, 'x').c_str());
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(stream.writes(), writes) << "nothing is written after the error";
}

TEST(KxXmlWriter, The513thNestedElementIsAnError)
{
    ChunkedStream stream;
    KxXmlWriter writer(&stream, KxXmlWriter::CONVERSION_NONE);
    for (uint32_t i = 0; i < KxXmlWriter::kMaxDepth; ++i)
        writer.beginElement("e");
    EXPECT_FALSE(writer.hasError());
    writer.beginElement("e");
    EXPECT_TRUE(writer.hasError());
    EXPECT_FALSE(writer.endDocument());
}

} // namespace
