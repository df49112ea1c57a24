#include "engine/core/io/json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/io/json_parser.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

TEST(KxJsonWriter, WritesArraysAndObjects)
{
    ChunkedStream stream;
    {
        KxJsonWriter writer(&stream);
        EXPECT_TRUE(writer.startArray());
        writer.writeInt64(1);
        writer.writeInt64(2);
        EXPECT_TRUE(writer.endArray());
        EXPECT_EQ(stream.written(), "[1,2]");
    }

    ChunkedStream object;
    {
        KxJsonWriter writer(&object);
        writer.startObject();
        writer.writeKey("a");
        writer.writeInt64(1);
        writer.writeKey("b");
        writer.writeString("x");
        EXPECT_TRUE(writer.endObject());
    }
    EXPECT_EQ(object.written(), R"({"a":1,"b":"x"})");
}

TEST(KxJsonWriter, EndValueSeparatesAClosedContainerFromTheNextItem)
{
    ChunkedStream stream;
    KxJsonWriter writer(&stream);
    writer.startObject();
    writer.writeKey("list");
    writer.startArray();
    writer.writeInt64(INT64_MIN);
    writer.writeInt64(INT64_MAX);
    writer.endArray();
    writer.endValue();
    writer.writeKey("empty");
    writer.startObject();
    writer.endObject();
    writer.endValue();
    writer.writeKey("s");
    writer.writeString("");
    writer.endObject();
    EXPECT_EQ(stream.written(), R"({"list":[-9223372036854775808,9223372036854775807],"empty":{},"s":""})");
}

// Collects the strings a parse reports.
class StringCollector : public KxJsonHandler {
public:
    void onKey(const char* text, int32_t length) override { keys.emplace_back(text, size_t(length)); }
    void onString(const char* text, int32_t length) override { values.emplace_back(text, size_t(length)); }
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

TEST(KxJsonWriter, EscapesWhatJsonRequiresAndReadsBack)
{
    const std::string text = "q\"b\\s/\b\f\n\r\t\x01\x1F\x82\xA0"
                             "end";
    ChunkedStream stream;
    {
        KxJsonWriter writer(&stream);
        writer.startObject();
        writer.writeKey("k");
        writer.writeString(text.c_str());
        writer.endObject();
    }
    EXPECT_EQ(stream.written(), "{\"k\":\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x82\xA0"
                                "end\"}");

    ChunkedStream input(stream.written());
    KxJsonParser parser(&input);
    StringCollector collector;
    ASSERT_TRUE(parser.parse(&collector));
    EXPECT_TRUE(parser.isComplete());
    EXPECT_EQ(collector.values, std::vector<std::string>{text});
}

TEST(KxJsonWriter, KeysAreEscapedButKeepTheirSlash)
{
    ChunkedStream stream;
    {
        KxJsonWriter writer(&stream);
        writer.startObject();
        writer.writeKey("a\"b");
        writer.writeString(nullptr);
        writer.writeKey("c/d");
        writer.writeString("e/f");
        writer.endObject();
    }
    EXPECT_EQ(stream.written(), R"({"a\"b":"","c/d":"e\/f"})");
}

TEST(KxJsonWriter, LongOutputGoesOutInBoundedPieces)
{
    // Brackets alone overflow a buffer that is only checked for text.
    std::string expected(10000, '[');
    ChunkedStream stream;
    {
        KxJsonWriter writer(&stream);
        for (int i = 0; i < 10000; ++i)
            writer.startArray();
        for (int i = 0; i < 300; ++i) {
            writer.writeString("0123456789abcdefghij");
            expected += i == 0 ? "" : ",";
            expected += "\"0123456789abcdefghij\"";
        }
        EXPECT_TRUE(writer.flush());
    }
    EXPECT_EQ(stream.written(), expected);
    EXPECT_GE(stream.writes(), expected.size() / KxJsonWriter::kFlushMark);
}

TEST(KxJsonWriter, AShortWriteIsStickyAndNeverReportedAsSuccess)
{
    ChunkedStream stream({}, UINT32_MAX, 10);
    {
        KxJsonWriter writer(&stream);
        EXPECT_TRUE(writer.startArray());
        for (int i = 0; i < 20; ++i)
            writer.writeInt64(i);
        EXPECT_FALSE(writer.endArray());
        EXPECT_TRUE(writer.hasError());
        const uint32_t writes = stream.writes();
        EXPECT_FALSE(writer.writeString("more"));
        EXPECT_FALSE(writer.startObject());
        EXPECT_FALSE(writer.endObject());
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(stream.writes(), writes);
    }
    EXPECT_EQ(stream.written(), "[0,1,2,3,4");
    EXPECT_EQ(stream.writes(), 1u);
}

TEST(KxJsonWriter, DestructionHandsOnTheRestAndANullStreamFails)
{
    ChunkedStream stream;
    {
        KxJsonWriter writer(&stream);
        writer.startArray();
        writer.writeInt64(7);
        EXPECT_EQ(stream.written(), "");
    }
    EXPECT_EQ(stream.written(), "[7");

    KxJsonWriter unbound(nullptr);
    EXPECT_TRUE(unbound.startArray());
    EXPECT_FALSE(unbound.endArray());
}

} // namespace
