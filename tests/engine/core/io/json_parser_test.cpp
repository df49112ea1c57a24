#include "engine/core/io/json_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

// Logs every event as a word: "[", "]", "{", "}", "k:key", "s:text",
// "d:real", "n:integer" (onInt64 directly followed by onInteger with the
// same value), "true", "false", "null", "error:message".
class Recorder : public KxJsonHandler {
public:
    void onStartArray() override { add("["); }
    void onEndArray() override { add("]"); }
    void onStartObject() override { add("{"); }
    void onEndObject() override { add("}"); }
    void onKey(const char* text, int32_t length) override { add("k:" + textOf(text, length)); }
    void onString(const char* text, int32_t length) override { add("s:" + textOf(text, length)); }
    void onDouble(double value) override
    {
        char digits[64];
        const auto r = std::to_chars(digits, digits + sizeof(digits), value);
        add("d:" + std::string(digits, r.ptr));
    }
    void onInt64(int64_t value) override
    {
        add("n:" + std::to_string(value));
        mPendingInteger = true;
        mInteger = value;
    }
    void onInteger(int64_t value) override
    {
        if (!mPendingInteger || value != mInteger)
            mLog += " <onInteger without its onInt64>";
        mPendingInteger = false;
    }
    void onTrue() override { add("true"); }
    void onFalse() override { add("false"); }
    void onNull() override { add("null"); }
    void onError(const char* message) override
    {
        add(std::string("error:") + message);
        KxJsonHandler::onError(message);
    }

    const std::string& log() const { return mLog; }

private:
    void add(const std::string& word)
    {
        if (mPendingInteger)
            mLog += " <onInt64 without its onInteger>";
        mPendingInteger = false;
        mLog += mLog.empty() ? word : " " + word;
    }
    // The text must be terminated right after its length.
    std::string textOf(const char* text, int32_t length)
    {
        if (text[length] != 0)
            mLog += " <unterminated>";
        return std::string(text, size_t(length));
    }

    std::string mLog;
    bool mPendingInteger = false;
    int64_t mInteger = 0;
};

struct Result {
    bool ok;
    bool complete;
    std::string log;
    bool failed;
};

Result parse(std::string_view input, uint32_t piece = UINT32_MAX)
{
    ChunkedStream stream(input, piece);
    KxJsonParser parser(&stream);
    Recorder recorder;
    const bool ok = parser.parse(&recorder);
    return {ok, parser.isComplete(), recorder.log(), recorder.mFailed};
}

struct EventCase {
    const char* name;
    std::string_view input;
    std::string_view log;
};

const EventCase kEventCases[] = {
    {"array of strings", R"(["a","b"])", "[ s:a s:b ]"},
    // Closing the object leaves the array as the container: x is a value.
    {"string after an object in an array", R"([{"k":1},"x"])", "[ { k:k n:1 } s:x ]"},
    {"members", R"({"a":true,"b":false,"c":null,"d":"x"})", "{ k:a true k:b false k:c null k:d s:x }"},
    {"nesting", R"({"a":{"b":[1,{"c":"d"}]},"e":[]})", "{ k:a { k:b [ n:1 { k:c s:d } ] } k:e [ ] }"},
    {"integers close their container", "[1,2]", "[ n:1 n:2 ]"},
    {"reals and negatives", "[12.5, -7]", "[ d:12.5 n:-7 ]"},
    {"exponents make reals", "[1e5, 2E-3, 1.5e+2, -0.0]", "[ d:1e+05 d:0.002 d:150 d:-0 ]"},
    {"integers saturate", "[99999999999999999999,-99999999999999999999]",
     "[ n:9223372036854775807 n:-9223372036854775808 ]"},
    {"reals out of range", "[1e999,-1e999,1e-999]", "[ d:inf d:-inf d:0 ]"},
    {"a number without digits reads as 0", "[-]", "[ n:0 ]"},
    {"keyword closes its container", "[true]", "[ true ]"},
    {"escaped quote in a value", R"({"m":"x\"y"})", "{ k:m s:x\"y }"},
    {"escapes in an array element", R"(["a\"b\\c"])", "[ s:a\"b\\c ]"},
    {"simple escapes", R"({"s":"\b\f\n\r\t\/\\\q"})", "{ k:s s:\b\f\n\r\t/\\q }"},
    {"unicode escapes", R"({"s":"\u00e9\u3042\u0041"})",
     "{ k:s s:\xC3\xA9\xE3\x81\x82"
     "A }"},
    {"surrogate pair", R"({"s":"\ud83d\uDE00"})", "{ k:s s:\xF0\x9F\x98\x80 }"},
    {"lone surrogates", R"({"s":"a\ud800b\udc00\ud800\ud800\u0041"})",
     "{ k:s s:a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "A }"},
    {"high surrogate before an escape", R"({"s":"\ud800\n"})", "{ k:s s:\xEF\xBF\xBD\n }"},
    {"escaped zero adds nothing", R"({"s":"a\u0000b"})", "{ k:s s:ab }"},
    {"bytes pass through", "[\"\x82\xA0\xE3\x81\x82\"]", "[ s:\x82\xA0\xE3\x81\x82 ]"},
    {"a top-level string is a value", R"("x" )", "s:x"},
    {"line breaks inside a number are skipped", "[1\n2]", "[ n:12 ]"},
    {"commas and points between tokens are skipped", "[1 ,, . 2]", "[ n:1 n:2 ]"},
    {"a zero byte between tokens ends the parse", std::string_view("[1] \0 ]]", 8), "[ n:1 ]"},
    {"a zero byte in a string is dropped", std::string_view("[\"a\0b\"]", 7), "[ s:ab ]"},
};

TEST(KxJsonParser, ReportsEvents)
{
    for (const EventCase& c : kEventCases) {
        const Result r = parse(c.input);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_FALSE(r.failed) << c.name;
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

TEST(KxJsonParser, EventsDoNotDependOnHowTheStreamSplitsTheInput)
{
    for (const EventCase& c : kEventCases)
        for (uint32_t piece = 1; piece <= 7; ++piece)
            EXPECT_EQ(parse(c.input, piece).log, c.log) << c.name << ", pieces of " << piece;
}

TEST(KxJsonParser, TokensCarryAcrossReadPieces)
{
    // Longer than two reads, with escapes on the piece boundaries.
    std::string value;
    for (int i = 0; i < 1500; ++i)
        value += "ab\\u00e9\\\"";
    std::string expected;
    for (int i = 0; i < 1500; ++i)
        expected += "ab\xC3\xA9\"";
    const std::string input = R"({"k":")" + value + R"(","n":)" + std::string(5000, '7').insert(0, "0.") + "}";
    const Result r = parse(input);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.log, "{ k:k s:" + expected + " k:n d:0.7777777777777778 }");
}

struct ErrorCase {
    std::string_view input;
    std::string_view log;
};

TEST(KxJsonParser, ReportsEachErrorOnceAndStops)
{
    const ErrorCase cases[] = {
        {R"({"a"::1})", "{ k:a error:Not key"},
        {"]", "error:Outside array"},
        {"[{]", "[ { error:Outside array"},
        {"}", "error:Outside object"},
        {"[x]", "[ error:Unknown character 'x'"},
        {R"({"a\"b":1})", "{ error:Cannot escape property name"},
        {R"({"s":"\u00g1"})", "{ k:s error:Invalid unicode number"},
        {"1]", "n:1 error:Outside array (end of value)"},
        {R"({"a":1])", "{ k:a n:1 error:Outside array (end of value)"},
        {"null}", "null error:Outside object (end of value)"},
        {"[nul]", "[ error:Unknown keyword \"nul\""},
        {"[trueish ", "[ error:Unknown keyword \"trueish\""},
    };
    for (const ErrorCase& c : cases) {
        const Result r = parse(c.input);
        EXPECT_FALSE(r.ok) << c.input;
        EXPECT_TRUE(r.failed) << c.input;
        EXPECT_FALSE(r.complete) << c.input;
        EXPECT_EQ(r.log, c.log) << c.input;
    }
}

TEST(KxJsonParser, ReportsMissingMemory)
{
    TestAllocator allocator;
    allocator.failing = true;
    ScopedCategoryAllocator scope(KxMemoryAllocator::TEMPORARY, &allocator);
    const Result r = parse("[]");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.log, "error:No enough memory");
}

// Refuses blocks above a size: the read piece fits, a long token does not.
class SmallBlockAllocator : public TestAllocator {
public:
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override
    {
        return size > 8192 ? nullptr : TestAllocator::allocate(size, align, tag, extra);
    }
    using KxAllocator::allocate;
};

TEST(KxJsonParser, ReportsATokenThatCannotGrow)
{
    SmallBlockAllocator allocator;
    {
        ScopedCategoryAllocator scope(KxMemoryAllocator::TEMPORARY, &allocator);
        const Result r = parse("[\"" + std::string(20000, 'a') + "\"]");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.log, "[ error:No enough memory");
        const Result deep = parse(std::string(20000, '['));
        EXPECT_FALSE(deep.ok);
        EXPECT_TRUE(deep.log.ends_with("[ error:No enough memory"));
    }
    EXPECT_EQ(allocator.allocations, allocator.frees);
}

TEST(KxJsonParser, TellsWhetherTheTextWasComplete)
{
    struct Case {
        std::string_view input;
        bool complete;
    };
    const Case cases[] = {
        {R"({"a":1})", true},  {R"({"a":1} )", true}, {"[] []", true}, {std::string_view("{}\0", 3), true},
        {"42 ", true},         {"", false},           {" \n", false},  {R"({"a":1)", false}, // number still open
        {R"({"a":1 )", false},                                                               // object still open
        {R"({"a":"x)", false},                                                               // inside a string
        {R"(["\u12)", false},                                                                // inside an escape
        {"[tr", false},        {"42", false}, // a number ends only at a separator
    };
    for (const Case& c : cases) {
        const Result r = parse(c.input);
        EXPECT_TRUE(r.ok) << c.input;
        EXPECT_EQ(r.complete, c.complete) << c.input;
    }
}

TEST(KxJsonParser, NullHandlerOrStreamIsHarmless)
{
    ChunkedStream stream("[]");
    KxJsonParser parser(&stream);
    EXPECT_FALSE(parser.parse(nullptr));

    KxJsonParser unbound(nullptr);
    Recorder recorder;
    EXPECT_TRUE(unbound.parse(&recorder));
    EXPECT_FALSE(unbound.isComplete());
    EXPECT_EQ(recorder.log(), "");
}

TEST(KxJsonParser, PackUtf8PutsTheFirstByteHighest)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x41, 0x41},       {0xE9, 0xC3A9},        {0x7FF, 0xDFBF},        {0x3042, 0xE38182},
        {0xFFFF, 0xEFBFBF}, {0x1F600, 0xF09F9880}, {0x10FFFF, 0xF48FBFBF}, {0x1F600 | 0x200000, 0xF09F9880},
    };
    for (const auto& [codePoint, packed] : cases)
        EXPECT_EQ(KxJsonParser::packUtf8(codePoint), packed) << std::hex << codePoint;
}

} // namespace
