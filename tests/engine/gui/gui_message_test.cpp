#include "engine/gui/gui_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/object/crc32.h"
#include "tests/fixtures/gmd_writer.h"

namespace {

using kx::test::GmdDesc;
using kx::test::gmdDesc;
using kx::test::GmdLabel;
using kx::test::writeGmd;

bool loadBytes(rGUIMessage& message, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    return message.load(&stream);
}

std::vector<uint8_t> savedBytes(rGUIMessage& message)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_TRUE(message.save(&out));
    const uint8_t* p = static_cast<const uint8_t*>(out.getBuffer());
    return {p, p + out.tell()};
}

void expectCleared(const rGUIMessage& message)
{
    EXPECT_EQ(message.getAttribute(), 0xFFFFFFFFu);
    EXPECT_EQ(message.getStamp(), 0u);
    EXPECT_EQ(message.getLabelNum(), 0u);
    EXPECT_EQ(message.getLabels(), nullptr);
    EXPECT_EQ(message.getMessageNum(), 0u);
    EXPECT_EQ(message.getName(), nullptr);
    EXPECT_STREQ(message.getMessage(0), "");
    EXPECT_EQ(message.getIndex("GREET"), -1);
}

uint8_t bucketOf(const char* label)
{
    return calcCrc32(label, 0xFFFFFFFF) & 0xFF;
}

TEST(GUIMessage, FindsTextsByNumberAndLabelAndSavesTheBytesItRead)
{
    std::vector<GmdLabel> labels = {{"GREET", 0}, {"EMPTY", 1, true}, {"FAR", 7}};
    // Enough labels that several share a bucket and chains run deeper than one.
    for (uint32_t i = 0; i < 300; ++i)
        labels.push_back({"L" + std::to_string(i), 1000 + i, (i & 1) != 0});
    GmdDesc desc = gmdDesc({"Hello", "", "\xC3\x9C<COL RED>x</COL>"}, labels, "menu");
    desc.attribute = 0x1234ABCD;
    desc.stamp = 0x0102030405060708ull;
    const std::vector<uint8_t> file = writeGmd(desc);

    rGUIMessage message;
    EXPECT_EQ(message.getAttribute(), 0xFFFFFFFFu);
    ASSERT_TRUE(loadBytes(message, file));
    EXPECT_STREQ(message.getExtension(), "gmd");
    EXPECT_EQ(message.getVersion(), rGUIMessage::kVersion);
    EXPECT_EQ(message.getAttribute(), 0x1234ABCDu);
    EXPECT_EQ(message.getStamp(), 0x0102030405060708ull);
    EXPECT_STREQ(message.getName(), "menu");
    ASSERT_EQ(message.getMessageNum(), 3u);
    EXPECT_STREQ(message.getMessage(0), "Hello");
    EXPECT_STREQ(message.getMessage(1), "");
    EXPECT_STREQ(message.getMessage(2), "\xC3\x9C<COL RED>x</COL>");
    EXPECT_STREQ(message.getMessage(3), "");
    EXPECT_STREQ(message.getMessage(0xFFFFFFFF), "");

    EXPECT_EQ(message.getIndex("GREET"), 0);
    EXPECT_EQ(message.getIndex("EMPTY"), 1); // the compare bit is not part of the number
    EXPECT_EQ(message.getIndex("FAR"), 7);   // out of range: the text is empty
    EXPECT_STREQ(message.getMessage(uint32_t(message.getIndex("FAR"))), "");
    EXPECT_EQ(message.getIndex("greet"), -1);
    EXPECT_EQ(message.getIndex(""), -1);
    EXPECT_EQ(message.findLabel(nullptr), nullptr);
    uint32_t shared = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        const std::string name = "L" + std::to_string(i);
        const rGUIMessage::Label* label = message.findLabel(name.c_str());
        ASSERT_NE(label, nullptr) << name;
        EXPECT_STREQ(label->mpText, name.c_str());
        EXPECT_EQ(message.getIndex(name.c_str()), int32_t(1000 + i));
        shared += desc.entries[i + 3].nextCode != 0;
    }
    EXPECT_GT(shared, 10u);

    EXPECT_EQ(savedBytes(message), file);
}

TEST(GUIMessage, WithoutLabelsOrTextsLookupsComeBackEmpty)
{
    rGUIMessage message;
    const std::vector<uint8_t> file = writeGmd(gmdDesc({"one", "two"}));
    ASSERT_TRUE(loadBytes(message, file));
    EXPECT_EQ(message.getLabelNum(), 0u);
    EXPECT_EQ(message.findLabel("one"), nullptr);
    EXPECT_EQ(message.getIndex("one"), -1);
    EXPECT_STREQ(message.getMessage(1), "two");
    EXPECT_EQ(savedBytes(message), file);

    const std::vector<uint8_t> empty = writeGmd(gmdDesc({}));
    ASSERT_TRUE(loadBytes(message, empty));
    EXPECT_EQ(message.getMessageNum(), 0u);
    EXPECT_STREQ(message.getMessage(0), "");
    EXPECT_EQ(savedBytes(message), empty);

    // A fresh object saves a file that loads.
    rGUIMessage fresh, again;
    EXPECT_TRUE(loadBytes(again, savedBytes(fresh)));
}

TEST(GUIMessage, LabelsWithEqualHashesAreToldApartOnlyByTheCompareBit)
{
    // "B" carries the hashes of "A" and, entered last, heads A's chain.
    for (bool compare : {false, true}) {
        SCOPED_TRACE(compare);
        rGUIMessage message;
        const std::vector<uint8_t> file = writeGmd(gmdDesc({"a", "b"}, {{"A", 0, compare}, {"B", 1, compare, "A"}}));
        ASSERT_TRUE(loadBytes(message, file));
        EXPECT_EQ(message.getIndex("A"), compare ? 0 : 1);
        EXPECT_EQ(message.getIndex("B"), -1); // its own hashes lead elsewhere
        EXPECT_EQ(savedBytes(message), file);
    }
}

TEST(GUIMessage, ALoopingChainEndsTheWalk)
{
    GmdDesc desc = gmdDesc({"x"}, {{"A", 0}, {"C", 0}});
    desc.entries[0].nextCode = 0xFFFFFFFF; // entry 0 links to itself
    desc.entries[0].hash2 ^= 1;
    desc.buckets[bucketOf("A")] = 0xFFFFFFFF;
    const std::vector<uint8_t> file = writeGmd(desc);
    rGUIMessage message;
    ASSERT_TRUE(loadBytes(message, file));
    EXPECT_EQ(message.getIndex("A"), -1);
    EXPECT_EQ(message.getIndex("C"), 0);
    EXPECT_EQ(savedBytes(message), file);
}

struct RefusalCase {
    const char* name;
    std::function<void(GmdDesc&)> bend;
    size_t cutTo = 0; // 0: keep the whole file
};

TEST(GUIMessage, RefusesMalformedFilesAndStaysCleared)
{
    const std::vector<RefusalCase> cases = {
        {"magic", [](GmdDesc& d) { d.magic = 0x00444D48; }},
        {"version", [](GmdDesc& d) { d.version = 0x10301; }},
        {"header cut short", [](GmdDesc&) {}, 30},
        {"blocks cut short", [](GmdDesc&) {}, 60},
        {"label count past the file", [](GmdDesc& d) { d.labelNum = 1000; }},
        {"label text size past the file", [](GmdDesc& d) { d.labelTextSize = 5000; }},
        {"message text size past the file", [](GmdDesc& d) { d.messageTextSize = 0xFFFFFFF0; }},
        {"name length past the file", [](GmdDesc& d) { d.nameLength = 0xFFFFFFFF; }},
        {"name terminator after byte N", [](GmdDesc& d) { d.nameLength = 1; }},
        {"name terminator before byte N",
         [](GmdDesc& d) {
             d.name = std::string("a\0bc", 4);
             d.nameLength = 3;
         }},
        {"fewer texts than the count", [](GmdDesc& d) { d.messageNum = 3; }},
        {"count beyond the block", [](GmdDesc& d) { d.messageNum = 0xFFFFFFFF; }},
        {"last text unterminated", [](GmdDesc& d) { d.messageText.back() = '!'; }},
        {"label offset past the block", [](GmdDesc& d) { d.entries[1].textOffset = d.labelTextSize; }},
        {"label terminator past the block", [](GmdDesc& d) { d.labelText.back() = 'Q'; }},
        {"link to no entry", [](GmdDesc& d) { d.entries[1].nextCode = 2; }},
        {"bucket head to no entry", [](GmdDesc& d) { d.buckets[bucketOf("X")] = 0x7FFFFFFF; }},
    };
    const std::vector<uint8_t> good = writeGmd(gmdDesc({"one", "two"}, {{"X", 0}, {"Y", 1}}, "nm"));
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        GmdDesc desc = gmdDesc({"one", "two"}, {{"X", 0}, {"Y", 1}}, "nm");
        desc.attribute = 5;
        desc.stamp = 9;
        c.bend(desc);
        std::vector<uint8_t> file = writeGmd(desc);
        if (c.cutTo)
            file.resize(c.cutTo);
        rGUIMessage message;
        ASSERT_TRUE(loadBytes(message, good));
        EXPECT_FALSE(loadBytes(message, file));
        expectCleared(message);
    }
}

} // namespace
