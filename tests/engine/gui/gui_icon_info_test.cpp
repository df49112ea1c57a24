#include "engine/gui/gui_icon_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/fixtures/byte_writer.h"

namespace {

struct Icon {
    const char* name;
    uint32_t code;
};

std::vector<uint8_t> giiFile(const std::vector<Icon>& icons, uint32_t magic = rGUIIconInfo::kMagic,
                             uint32_t version = rGUIIconInfo::kVersion)
{
    kx::test::ByteWriter w;
    w.u32(magic);
    w.u32(version);
    w.u32(static_cast<uint32_t>(icons.size()));
    if (!icons.empty()) {
        uint32_t size = 0;
        for (const Icon& icon : icons) {
            w.u32(icon.code);
            size += static_cast<uint32_t>(std::strlen(icon.name)) + 1;
        }
        w.u32(size);
        for (const Icon& icon : icons)
            w.text(icon.name);
    }
    return w.take();
}

bool loadBytes(rGUIIconInfo& info, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    return info.load(&stream);
}

// Fails the allocation numbered failAt (from 0); counts what it hands out.
class CountdownAllocator : public TestAllocator {
public:
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override
    {
        failing = calls++ == failAt;
        return TestAllocator::allocate(size, align, tag, extra);
    }
    using TestAllocator::allocate;
    uint32_t calls = 0;
    uint32_t failAt = ~0u;
};

TEST(GUIIconInfo, LooksUpNamesByteForByteAndSavesTheSameBytes)
{
    const std::vector<uint8_t> file = giiFile({{"BtnA", 0xE001}, {"btna", 0xE002}, {"Cross", 7}, {"BtnA", 9}});
    rGUIIconInfo info;
    ASSERT_TRUE(loadBytes(info, file));
    EXPECT_STREQ(info.getExtension(), "gii");
    ASSERT_EQ(info.getEntryNum(), 4u);
    const rGUIIconInfo::Entry* table = info.getTable();
    EXPECT_EQ(rGUIIconInfo::findByName(table, "BtnA"), 0xE001); // the first of two equal names
    EXPECT_EQ(rGUIIconInfo::findByName(table, "btna"), 0xE002); // case matters
    EXPECT_EQ(rGUIIconInfo::findByName(table, "Cross"), 7);
    EXPECT_EQ(rGUIIconInfo::findByName(table, "Cros"), -1);
    EXPECT_EQ(rGUIIconInfo::findByName(table, ""), -1);
    EXPECT_EQ(table[4].mpName, nullptr);
    EXPECT_EQ(table[4].mCode, 0u);

    KxMemoryStream out(0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    ASSERT_TRUE(info.save(&out));
    ASSERT_EQ(out.tell(), file.size());
    const uint8_t* saved = static_cast<const uint8_t*>(out.getBuffer());
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + file.size()), file);
}

TEST(GUIIconInfo, EmptyFileGivesOnlyTheEndPairAndSavesWithoutBlocks)
{
    rGUIIconInfo info;
    const std::vector<uint8_t> file = giiFile({});
    ASSERT_TRUE(loadBytes(info, file));
    EXPECT_EQ(info.getEntryNum(), 0u);
    EXPECT_EQ(rGUIIconInfo::findByName(info.getTable(), "BtnA"), -1);
    KxMemoryStream out(0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    ASSERT_TRUE(info.save(&out));
    EXPECT_EQ(out.tell(), 12u);
}

TEST(GUIIconInfo, RefusesFilesWhosePartsDoNotFitAndKeepsNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> good = giiFile({{"Up", 1}, {"Down", 2}});
    // Layout: magic, version, N=2, codes at 12 and 16, S at 20, names from 24.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; ++k)
            b[at + k] = uint8_t(value >> (8 * k));
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> unterminated = good;
    unterminated.back() = 'x';
    const Case cases[] = {
        {"wrong magic", giiFile({{"Up", 1}}, 0x00494948)},
        {"wrong version", giiFile({{"Up", 1}}, rGUIIconInfo::kMagic, 0x10001)},
        {"no count", cut(8)},
        {"count past the codes", patched(8, 0x40000000)},
        {"name block size zero", patched(20, 0)},
        {"name block past the end", patched(20, 100)},
        {"names cut short", cut(good.size() - 2)},
        {"last name unterminated", unterminated},
        {"fewer names than codes", patched(20, 3)}, // "Up\0" only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestAllocator allocator;
        ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &allocator);
        {
            rGUIIconInfo info;
            ASSERT_TRUE(loadBytes(info, good));
            EXPECT_FALSE(loadBytes(info, c.bytes));
            EXPECT_EQ(info.getTable(), nullptr);
            EXPECT_EQ(allocator.allocations, allocator.frees) << "the failed load kept blocks";
        }
        EXPECT_EQ(allocator.allocations, allocator.frees);
    }
}

TEST(GUIIconInfo, CopyTableCopiesOrFailsWithoutLeaving)
{
    rGUIIconInfo info;
    ASSERT_TRUE(loadBytes(info, giiFile({{"Up", 1}, {"Down", 2}})));
    {
        CountdownAllocator allocator;
        rGUIIconInfo::Entry* table = nullptr;
        char* names = nullptr;
        ASSERT_TRUE(info.copyTable(&table, &names, &allocator));
        EXPECT_NE(table, info.getTable());
        EXPECT_EQ(rGUIIconInfo::findByName(table, "Down"), 2);
        EXPECT_EQ(std::string(names, 8), std::string("Up\0Down\0", 8));
        EXPECT_EQ(table[2].mpName, nullptr);
        allocator.free(table);
        allocator.free(names);
    }
    for (uint32_t failAt : {0u, 1u}) {
        SCOPED_TRACE(failAt);
        CountdownAllocator allocator;
        allocator.failAt = failAt;
        rGUIIconInfo::Entry* table = reinterpret_cast<rGUIIconInfo::Entry*>(1);
        char* names = reinterpret_cast<char*>(1);
        EXPECT_FALSE(info.copyTable(&table, &names, &allocator));
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(names, nullptr);
        EXPECT_EQ(allocator.allocations, allocator.frees);
    }
    CountdownAllocator allocator;
    rGUIIconInfo::Entry* table = nullptr;
    char* names = nullptr;
    EXPECT_FALSE(info.copyTable(nullptr, &names, &allocator));
    EXPECT_FALSE(info.copyTable(&table, nullptr, &allocator));
    EXPECT_FALSE(info.copyTable(&table, &names, nullptr));

    rGUIIconInfo empty; // never loaded: one end pair, no names
    ASSERT_TRUE(empty.copyTable(&table, &names, &allocator));
    EXPECT_EQ(table[0].mpName, nullptr);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(rGUIIconInfo::findByName(table, "Up"), -1);
    allocator.free(table);
}

} // namespace
