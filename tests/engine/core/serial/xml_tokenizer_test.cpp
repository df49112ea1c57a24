#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/serial/xml_tokenizer.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

// Logs every event as one line: S name a=v...; E name; C text|length;
// P target|data; D; X message; Z (end of document).
class Recorder : public KxXmlHandler {
public:
    void endDocument() override { mLog += "Z\n"; }
    void endElement(const char* name) override { mLog += "E " + std::string(name) + "\n"; }
    void characters(const char* text, uint32_t length) override
    {
        mLog += "C " + std::string(text) + "|" + std::to_string(length) + "\n";
    }
    void processingInstruction(const char* target, const char* data) override
    {
        mLog += "P " + std::string(target) + "|" + data + "\n";
    }
    void xmlDeclaration() override { mLog += "D\n"; }
    void startElement(const char* name, const KxXmlAttribute* attributes, uint32_t count) override
    {
        mLog += "S " + std::string(name);
        for (uint32_t i = 0; i < count; ++i)
            mLog += " " + std::string(attributes[i].name) + "=" + attributes[i].value;
        mLog += "\n";
        if (mFailOn == name)
            error("refused");
    }
    void error(const char* message) override
    {
        mLog += "X " + std::string(message) + "\n";
        KxXmlHandler::error(message);
    }

    std::string mLog;
    std::string mFailOn;
};

struct Result {
    bool ok;
    bool complete;
    std::string log;
    KxXmlTokenizer::Encoding encoding;
};

Result tokenize(std::string_view input, uint32_t mode = KxXmlTokenizer::MODE_NONE, uint32_t piece = UINT32_MAX,
                const std::string& failOn = {})
{
    ChunkedStream stream(input, piece);
    KxXmlTokenizer tokenizer(&stream, mode);
    Recorder recorder;
    recorder.mFailOn = failOn;
    const bool ok = tokenizer.parse(&recorder);
    return {ok, tokenizer.isComplete(), recorder.mLog, tokenizer.getEncoding()};
}

struct Case {
    const char* name;
    std::string_view input;
    bool ok;
    const char* log;
};

TEST(KxXmlTokenizer, EventsForEachKindOfInput)
{
    const Case cases[] = {
        {"empty element with attribute", R"(<a x="1"/>)", true, "S a x=1\nE a\nZ\n"},
        {"byte-order mark then tag", "\xEF\xBB\xBF<a/>", true, "S a\nE a\nZ\n"},
        {"named and numeric references", R"(<a v="a&amp;b&#65;&#x42;"/>)", true, "S a v=a&bAB\nE a\nZ\n"},
        {"all named entities", R"(<a v="&lt;&gt;&quot;&apos;&amp;"/>)", true, "S a v=<>\"'&\nE a\nZ\n"},
        {"only first letter of a named entity counts", R"(<a v="&lxyz;"/>)", true, "S a v=<\nE a\nZ\n"},
        {"hex forms and decimal modulo 256", R"(<a v="&#0x41;&#X4a;&#300;&#065;"/>)", true, "S a v=AJ,A\nE a\nZ\n"},
        {"comment gives no event", "<a><!-- <b/> -- x --></a>", true, "S a\nE a\nZ\n"},
        {"white space runs in text collapse", "<a>  a  b  </a>", true, "S a\nC  a b |6\nE a\nZ\n"},
        {"control bytes count as white space", "<a>x\t\r\ny</a>", true, "S a\nC x y|4\nE a\nZ\n"},
        {"text of one space is dropped", "<a> \n </a>", true, "S a\nE a\nZ\n"},
        {"text after an end tag is ignored", "<a><b/>tail</a>", true, "S a\nS b\nE b\nE a\nZ\n"},
        {"entities stay as they are in text", "<a>x&amp;y</a>", true, "S a\nC x&amp;y|8\nE a\nZ\n"},
        {"processing instruction", "<?pi some data ?><a/>", true, "P pi|some data \nS a\nE a\nZ\n"},
        {"declaration", R"(<?xml version="1.0"?><a/>)", true, "D\nS a\nE a\nZ\n"},
        {"attributes need white space between them", R"(<a x="1"y="2" z="3"/>)", true, "S a x=1 z=3\nE a\nZ\n"},
        {"white space inside tags", "< a\n x = \"1\" >\n</ a >", true, "S a x=1\nE a\nZ\n"},
        {"single quotes are skipped up to a double quote", R"(<a x='1' y="2"/>)", true, "S a x=2\nE a\nZ\n"},
        {"empty value", R"(<a x=""/>)", true, "S a x=\nE a\nZ\n"},
        {"nesting is not checked", "<a></b>", true, "S a\nE b\nZ\n"},
        {"CDATA is markup skipped to the first '>'", "<a><![CDATA[x<y]]></a>", true, "S a\nE a\nZ\n"},
        {"doctype is skipped", "<!DOCTYPE a><a/>", true, "S a\nE a\nZ\n"},
        {"first byte must be a mark or '<'", " <a/>", false, "X Unknown error.\n"},
        {"decimal reference of four digits", R"(<a v="&#1234;"/>)", false, "X Unknown error.\n"},
        {"hex reference of three digits", R"(<a v="&#x414;"/>)", false, "X Unknown error.\n"},
        {"reference without digits", R"(<a v="&#x;"/>)", false, "X Unknown error.\n"},
        {"unknown named entity", R"(<a v="&nbsp;"/>)", false, "X Unknown error.\n"},
        {"'/' inside a tag not followed by '>'", "<a/ >", false, "X Unknown error.\n"},
    };
    for (const Case& c : cases) {
        const Result r = tokenize(c.input);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.log, c.log) << c.name;
        // Block boundaries anywhere give the same events.
        const Result bytewise = tokenize(c.input, KxXmlTokenizer::MODE_NONE, 1);
        EXPECT_EQ(bytewise.log, r.log) << c.name;
        EXPECT_EQ(bytewise.ok, r.ok) << c.name;
    }
}

TEST(KxXmlTokenizer, HandlerErrorStopsAtTheNextByteAndAtTheEnd)
{
    const Result middle = tokenize("<a><b/></a>", KxXmlTokenizer::MODE_NONE, UINT32_MAX, "a");
    EXPECT_FALSE(middle.ok);
    EXPECT_EQ(middle.log, "S a\nX refused\nX Unknown error.\n");

    // Refusing on the very last byte fails too, without the end of document.
    const Result last = tokenize("<a>", KxXmlTokenizer::MODE_NONE, UINT32_MAX, "a");
    EXPECT_FALSE(last.ok);
    EXPECT_EQ(last.log, "S a\nX refused\nX Unknown error.\n");
}

std::string tagWithAttributes(int n)
{
    std::string s = "<a";
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return s + "/>";
}

TEST(KxXmlTokenizer, TakesAtMost512Attributes)
{
    const Result full = tokenize(tagWithAttributes(512));
    EXPECT_TRUE(full.ok);
    EXPECT_NE(full.log.find(" a511=511\nE a\n"), std::string::npos);

    const Result over = tokenize(tagWithAttributes(513));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.log, "X Unknown error.\n");
}

TEST(KxXmlTokenizer, LongTextIsReportedInPiecesCutAtSpaces)
{
    // 5000 bytes of words: pieces end before the last space below 4095.
    std::string words;
    while (words.size() < 5000)
        words += "abcdefghi ";
    const Result r = tokenize("<a>" + words + "</a>");
    ASSERT_TRUE(r.ok);
    std::string joined;
    size_t pos = 0;
    int pieces = 0;
    while ((pos = r.log.find("C ", pos)) != std::string::npos) {
        const size_t bar = r.log.find('|', pos);
        const std::string text = r.log.substr(pos + 2, bar - pos - 2);
        const uint32_t length = uint32_t(std::stoul(r.log.substr(bar + 1)));
        EXPECT_LT(text.size(), KxXmlTokenizer::kTextPiece);
        // The early piece does not count its zero, the last one does.
        EXPECT_EQ(length, pieces == 0 ? text.size() : text.size() + 1);
        joined += (pieces++ ? " " : "") + text;
        pos = bar;
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(joined, words);

    // Without a space the text goes out whole at 4095 bytes.
    const std::string solid(5000, 'x');
    const Result s = tokenize("<a>" + solid + "</a>");
    EXPECT_NE(s.log.find("C " + std::string(4095, 'x') + "|4095\nC " + std::string(905, 'x') + "|906\n"),
              std::string::npos);
}

TEST(KxXmlTokenizer, ConvertsAttributeTextsByMode)
{
    // "hiragana a" in UTF-8 and in Shift-JIS.
    const std::string utf8 = "\xE3\x81\x82";
    const std::string sjis = "\x82\xA0";
    const std::string utf8Doc = "<" + utf8 + " " + utf8 + "=\"x" + utf8 + "\" k=\"plain\"/>";
    const std::string sjisDoc = "<e " + sjis + "=\"" + sjis + "\"/>";

    EXPECT_EQ(tokenize(utf8Doc, KxXmlTokenizer::MODE_UTF8_TO_SJIS).log,
              "S " + utf8 + " " + sjis + "=x" + sjis + " k=plain\nE " + utf8 + "\nZ\n")
        << "element names are never converted";
    EXPECT_EQ(tokenize(sjisDoc, KxXmlTokenizer::MODE_SJIS_TO_UTF8).log, "S e " + utf8 + "=" + utf8 + "\nE e\nZ\n");
    // Texts of the other encoding, and every text in modes 0 and 5, pass as they are.
    EXPECT_EQ(tokenize(sjisDoc, KxXmlTokenizer::MODE_UTF8_TO_SJIS).log, "S e " + sjis + "=" + sjis + "\nE e\nZ\n");
    EXPECT_EQ(tokenize(utf8Doc, KxXmlTokenizer::MODE_NONE).log, tokenize(utf8Doc, KxXmlTokenizer::MODE_NONE_ALT).log);
    EXPECT_EQ(tokenize(utf8Doc, KxXmlTokenizer::MODE_NONE).log,
              "S " + utf8 + " " + utf8 + "=x" + utf8 + " k=plain\nE " + utf8 + "\nZ\n");
    // A UTF-8 character without a Shift-JIS code stays UTF-8.
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(tokenize("<e v=\"" + emoji + "\"/>", KxXmlTokenizer::MODE_UTF8_TO_SJIS).log,
              "S e v=" + emoji + "\nE e\nZ\n");
}

TEST(KxXmlTokenizer, RecordsTheEncodingOfMarkOrDeclaration)
{
    struct EncodingCase {
        std::string_view input;
        KxXmlTokenizer::Encoding encoding;
    };
    const EncodingCase cases[] = {
        {"<a/>", KxXmlTokenizer::ENCODING_UTF8},
        {"\xFF\xFE<a/>", KxXmlTokenizer::ENCODING_UTF16_LE},
        {"\xFE\xFF<a/>", KxXmlTokenizer::ENCODING_UTF16_BE},
        {R"(<?xml version="1.0" encoding="Shift-JIS"?><a/>)", KxXmlTokenizer::ENCODING_SJIS},
        {R"(<?xml version="1.0" encoding="x-SHIFT-JIS-2004"?><a/>)", KxXmlTokenizer::ENCODING_SJIS},
        {"\xFF\xFE<?xml encoding=\"UTF-8\"?><a/>", KxXmlTokenizer::ENCODING_UTF8},
    };
    for (const EncodingCase& c : cases) {
        const Result r = tokenize(c.input);
        EXPECT_TRUE(r.ok) << c.input;
        EXPECT_EQ(r.encoding, c.encoding) << c.input;
    }
}

TEST(KxXmlTokenizer, TellsWhetherTheTextWasComplete)
{
    struct CompleteCase {
        std::string_view input;
        bool ok;
        bool complete;
    };
    const CompleteCase cases[] = {
        {"<a><b/></a>\r\n", true, true}, {"<a/><!-- end -->", true, true}, {"", true, false}, // nothing at all
        {"<?xml?>", true, false},                                                             // no element
        {"<a><b/>", true, false},                                                             // an element left open
        {"<a><b x=\"1", true, false},                                                         // cut inside a tag
        {"<a></a", true, false},                                                              // cut inside an end tag
        {"<a/ ", false, false},
    };
    for (const CompleteCase& c : cases) {
        const Result r = tokenize(c.input);
        EXPECT_EQ(r.ok, c.ok) << c.input;
        EXPECT_EQ(r.complete, c.complete) << c.input;
    }
}

TEST(KxXmlHandler, FindsAttributesByExactName)
{
    const KxXmlAttribute attributes[] = {{"name", "first"}, {"Name", "case"}, {"name", "second"}};
    EXPECT_STREQ(KxXmlHandler::getAttribute("name", attributes, 3), "first");
    EXPECT_STREQ(KxXmlHandler::getAttribute("Name", attributes, 3), "case");
    EXPECT_STREQ(KxXmlHandler::getAttribute("nam", attributes, 3), "");
    EXPECT_STREQ(KxXmlHandler::getAttribute("Name", attributes, 1), "");
    EXPECT_TRUE(KxXmlHandler::hasAttribute("Name", attributes, 3));
    EXPECT_FALSE(KxXmlHandler::hasAttribute("value", attributes, 3));
}

} // namespace
