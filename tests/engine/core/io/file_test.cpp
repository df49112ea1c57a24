#include "engine/core/io/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

#include "engine/core/property/property_list.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// Bytes whose value tells their offset apart within 251 bytes.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class File : public testing::Test {
protected:
    void TearDown() override { KxFile::setCurrentDirectory(""); }

    TempFolder mFolder;
};

using FileDeathTest = File;

TEST_F(FileDeathTest, OpeningAMissingFileEndsTheProgram)
{
    const std::string path = mFolder.engine("missing.bin");
    EXPECT_EXIT(KxFile(path.c_str(), KxFile::MODE_READ), testing::ExitedWithCode(1),
                "^Failed open file\\. .*missing\\.bin 2\n$");
    // Doubled separators empty the path, so the open fails on the empty name.
    writeBytes(mFolder / "a/b.bin", "x");
    const std::string doubled = mFolder.engine("a\\\\b.bin");
    EXPECT_EXIT(KxFile().open(doubled.c_str(), KxFile::MODE_READ), testing::ExitedWithCode(1),
                "^Failed open file\\.  2\n$");
    EXPECT_EXIT(KxFile().open(path.c_str(), KxFile::MODE_CLOSED), testing::ExitedWithCode(1),
                "^Failed open file\\. .*missing\\.bin 22\n$");
}

TEST_F(FileDeathTest, WritingAReadOnlyFileEndsTheProgram)
{
    writeBytes(mFolder / "f.bin", "abc");
    KxFile file(mFolder.engine("f.bin").c_str(), KxFile::MODE_READ);
    EXPECT_EXIT(file.write("x", 1), testing::ExitedWithCode(1), "^Failed open file\\. .*f\\.bin 9\n$");
}

TEST_F(File, ModesDecideAccessAndCreation)
{
    struct Case {
        uint32_t mode;
        bool readable, writable, async;
        const char* contentAfterOpen; // of a file holding "old"
    };
    const Case cases[] = {
        {KxFile::MODE_READ, true, false, false, "old"},       {KxFile::MODE_READ_SECTOR, true, false, true, "old"},
        {KxFile::MODE_WRITE_NEW, false, true, false, ""},     {KxFile::MODE_WRITE, false, true, false, "old"},
        {KxFile::MODE_READ_WRITE_NEW, true, true, false, ""}, {KxFile::MODE_READ_WRITE, true, true, false, "old"},
    };
    for (const Case& c : cases) {
        writeBytes(mFolder / "f.bin", "old");
        KxFile file(mFolder.engine("f.bin").c_str(), c.mode);
        EXPECT_EQ(file.getMode(), c.mode);
        EXPECT_EQ(file.isReadable(), c.readable) << c.mode;
        EXPECT_EQ(file.isWritable(), c.writable) << c.mode;
        EXPECT_EQ(file.isAsync(), c.async) << c.mode;
        file.close();
        EXPECT_EQ(readBytes(mFolder / "f.bin"), c.contentAfterOpen) << c.mode;
        EXPECT_EQ(file.getMode(), static_cast<uint32_t>(KxFile::MODE_CLOSED));
        EXPECT_STREQ(file.getName(), "");
    }
    // Write modes create a missing file.
    KxFile created(mFolder.engine("new.bin").c_str(), KxFile::MODE_WRITE);
    EXPECT_TRUE(KxFile::exists(mFolder.engine("new.bin").c_str()));
}

TEST_F(File, WritesReadsSeeksAndSetsTheEnd)
{
    const std::string path = mFolder.engine("f.bin");
    KxFile file(path.c_str(), KxFile::MODE_READ_WRITE_NEW);
    EXPECT_STREQ(file.getName(), path.c_str());
    EXPECT_EQ(file.write("0123456789", 10), 10u);
    EXPECT_EQ(file.getSize(), 10u);
    EXPECT_EQ(file.tell(), 10u);

    struct Case {
        int32_t offset;
        uint32_t origin;
        uint32_t position;
    };
    const Case seeks[] = {
        {3, KxFile::ORIGIN_BEGIN, 3},     {2, KxFile::ORIGIN_CURRENT, 4},
        {-20, KxFile::ORIGIN_CURRENT, 0}, // before the start
        {4, KxFile::ORIGIN_END, 6},       // back from the end
        {-3, KxFile::ORIGIN_BEGIN, 0},
    };
    for (const Case& c : seeks) {
        file.seek(2, KxFile::ORIGIN_BEGIN);
        EXPECT_EQ(file.seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
        EXPECT_EQ(file.tell(), c.position);
    }
    EXPECT_EQ(file.seek(1, 7), 0u) << "unknown origin";

    file.seek(6, KxFile::ORIGIN_BEGIN);
    char out[8] = {};
    EXPECT_EQ(file.read(out, 8), 4u);
    EXPECT_STREQ(out, "6789");

    file.seek(8, KxFile::ORIGIN_BEGIN);
    file.setEnd(4);
    EXPECT_EQ(file.getSize(), 4u);
    EXPECT_EQ(file.tell(), 8u) << "the position stays";
    file.close();
    EXPECT_EQ(readBytes(mFolder / "f.bin"), "0123");
}

TEST(SectorSplit, SplitsAtSectorBoundaries)
{
    struct Case {
        uint32_t position, n;
        KxSectorSplit split;
    };
    const Case cases[] = {
        // Two partial sectors: 8 bytes of the first, 2 of the second.
        {2040, 10, {0, 2040, 8, 0, 0, 2048, 2}},
        // Inside one sector, aligned or not.
        {0, 10, {0, 0, 10, 0, 0, 0, 0}},
        {4000, 10, {2048, 1952, 10, 0, 0, 0, 0}},
        // Whole sectors only.
        {2048, 4096, {0, 0, 0, 2048, 4096, 0, 0}},
        // Head, middle and tail.
        {100, 5000, {0, 100, 1948, 2048, 2048, 4096, 1004}},
        {2048, 4101, {0, 0, 0, 2048, 4096, 6144, 5}},
        // Ends on a boundary: no tail.
        {1000, 3096, {0, 1000, 1048, 2048, 2048, 0, 0}},
        {0, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const KxSectorSplit s = KxSectorSplit::plan(c.position, c.n);
        const KxSectorSplit& e = c.split;
        EXPECT_EQ(s.headSector, e.headSector) << c.position << "+" << c.n;
        EXPECT_EQ(s.headSkip, e.headSkip) << c.position << "+" << c.n;
        EXPECT_EQ(s.headCount, e.headCount) << c.position << "+" << c.n;
        EXPECT_EQ(s.middleOffset, e.middleOffset) << c.position << "+" << c.n;
        EXPECT_EQ(s.middleCount, e.middleCount) << c.position << "+" << c.n;
        EXPECT_EQ(s.tailSector, e.tailSector) << c.position << "+" << c.n;
        EXPECT_EQ(s.tailCount, e.tailCount) << c.position << "+" << c.n;
        EXPECT_EQ(s.headCount + s.middleCount + s.tailCount, c.n);
    }
}

TEST_F(File, SectorModeReadsAcrossBoundariesAndStopsAtTheEnd)
{
    const std::string bytes = pattern(10000);
    writeBytes(mFolder / "f.bin", bytes);
    KxFile file(mFolder.engine("f.bin").c_str(), KxFile::MODE_READ_SECTOR);
    ASSERT_EQ(file.getMode(), static_cast<uint32_t>(KxFile::MODE_READ_SECTOR));
    EXPECT_EQ(file.getSize(), 10000u);

    struct Case {
        uint32_t position, n, expected;
    };
    const Case cases[] = {
        {2040, 10, 10},
        {0, 2048, 2048},
        {100, 5000, 5000},
        {4095, 2, 2},
        {1, 9999, 9999},
        // Past the end only the bytes up to the size; at the size nothing.
        {9000, 5000, 1000},
        {10000, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.seek(static_cast<int32_t>(c.position), KxFile::ORIGIN_BEGIN), c.position);
        // Odd destination addresses read the same.
        std::string out(c.n + 1, '\xEE');
        EXPECT_EQ(file.read(out.data() + 1, c.n), c.expected) << c.position << "+" << c.n;
        EXPECT_EQ(out.substr(1, c.expected), bytes.substr(c.position, c.expected));
        EXPECT_EQ(out.find_first_not_of('\xEE', 1 + c.expected), std::string::npos) << "nothing written beyond";
        EXPECT_EQ(file.tell(), c.position + c.expected);
    }

    // The sector mode keeps its position inside [0, size].
    EXPECT_EQ(file.seek(20000, KxFile::ORIGIN_BEGIN), 10000u);
    EXPECT_EQ(file.seek(-50, KxFile::ORIGIN_CURRENT), 9950u);
    EXPECT_EQ(file.seek(-5, KxFile::ORIGIN_END), 10000u);
    EXPECT_EQ(file.seek(20000, KxFile::ORIGIN_END), 0u);
    EXPECT_EQ(file.seek(100, KxFile::ORIGIN_END), 9900u);
}

TEST_F(File, SectorModeReadsTheMiddleInTheBackground)
{
    const std::string bytes = pattern(200000);
    writeBytes(mFolder / "f.bin", bytes);
    KxFile file(mFolder.engine("f.bin").c_str(), KxFile::MODE_READ_SECTOR);
    file.seek(1000, KxFile::ORIGIN_BEGIN);
    std::string out(190000, '\0');
    EXPECT_EQ(file.readAsync(out.data(), 190000), 190000u);
    EXPECT_EQ(file.tell(), 191000u);
    file.wait();
    EXPECT_FALSE(file.isBusy());
    EXPECT_EQ(out, bytes.substr(1000, 190000));
    EXPECT_EQ(file.tell(), 191000u);

    // A plain read waits for an earlier background one.
    file.seek(0, KxFile::ORIGIN_BEGIN);
    EXPECT_EQ(file.readAsync(out.data(), 100000), 100000u);
    char tail[10];
    EXPECT_EQ(file.read(tail, 10), 10u);
    EXPECT_EQ(out.substr(0, 100000), bytes.substr(0, 100000));
    EXPECT_EQ(std::string(tail, 10), bytes.substr(100000, 10));

    // Other modes read at once.
    KxFile plain(mFolder.engine("f.bin").c_str(), KxFile::MODE_READ);
    EXPECT_EQ(plain.readAsync(out.data(), 5), 5u);
    EXPECT_FALSE(plain.isBusy());
    EXPECT_EQ(out.substr(0, 5), bytes.substr(0, 5));
}

TEST_F(File, ReadsOfAShrunkenFileReturnTheBytesDelivered)
{
    const std::string bytes = pattern(10000);
    writeBytes(mFolder / "f.bin", bytes);
    const std::string path = mFolder.engine("f.bin");
    KxFile file(path.c_str(), KxFile::MODE_READ_SECTOR);
    KxFile(path.c_str(), KxFile::MODE_WRITE).setEnd(5000);

    std::string out(9000, '\0');
    EXPECT_EQ(file.read(out.data(), 9000), 5000u);
    EXPECT_EQ(file.tell(), 5000u);
    EXPECT_EQ(out.substr(0, 5000), bytes.substr(0, 5000));

    // The tail cannot be read, so the background read becomes a plain one.
    file.seek(100, KxFile::ORIGIN_BEGIN);
    EXPECT_EQ(file.readAsync(out.data(), 9000), 4900u);
    EXPECT_FALSE(file.isBusy());
    EXPECT_EQ(file.tell(), 5000u);
    EXPECT_EQ(out.substr(0, 4900), bytes.substr(100, 4900));

    // A head that cannot be read delivers nothing.
    file.seek(6000, KxFile::ORIGIN_BEGIN);
    EXPECT_EQ(file.readAsync(out.data(), 10), 0u);
    EXPECT_EQ(file.tell(), 6000u);
}

TEST_F(File, CheckPathEmptiesDoubledSeparators)
{
    struct Case {
        std::string path;
        std::string checked;
    };
    const Case cases[] = {
        {"data\\a.bin", "data\\a.bin"},
        {"\\\\server\\share\\a.bin", "\\\\server\\share\\a.bin"},
        {"data\\\\a.bin", ""},
        {"data/\\a.bin", ""},
        {"data//a.bin", ""},
        {"\\\\\\\\server", ""},
        // A double-byte character whose second byte is a backslash.
        {"\x95\\\\a.bin", "\x95\\\\a.bin"},
        {std::string(259, 'a'), std::string(259, 'a')},
        {std::string(260, 'a'), ""},
    };
    for (const Case& c : cases) {
        char buffer[KxFile::kMaxPath];
        EXPECT_EQ(KxFile::checkPath(c.path.c_str(), buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.checked) << c.path;
    }
}

std::map<std::string, std::string> typesOf(const std::string& pattern)
{
    std::map<std::string, std::string> types;
    KxFile::FileInfo info;
    for (bool more = KxFile::findFiles(&info, pattern.c_str()); more; more = KxFile::findFiles(&info, nullptr))
        types[info.mName.getText()] = info.getType();
    return types;
}

TEST_F(File, FileInfoTypeIsTheTextAfterTheFirstDot)
{
    for (const char* name : {"archive.tar.gz", ".profile", "README", "model.lod"})
        writeBytes(mFolder / name, "");
    mkdir((mFolder / "folder.d").c_str(), 0777);
    const std::map<std::string, std::string> expected = {
        {".", "Folder"}, {"..", "Folder"},     {"archive.tar.gz", "tar.gz"}, {".profile", ""},
        {"README", ""},  {"model.lod", "lod"}, {"folder.d", "Folder"},
    };
    EXPECT_EQ(typesOf(mFolder.engine("*")), expected);
}

TEST_F(File, FindFilesFillsTheEntry)
{
    writeBytes(mFolder / "data.bin", std::string(3000, 'x'));
    writeBytes(mFolder / "locked.bin", "");
    chmod((mFolder / "locked.bin").c_str(), 0444);
    writeBytes(mFolder / ".hidden", "");
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, (mFolder / "data.bin").c_str(), times, 0);

    KxFile::FileInfo info;
    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine("DATA.BIN").c_str()));
    EXPECT_STREQ(info.mName.getText(), "data.bin");
    EXPECT_EQ(info.mSize, 3000u);
    EXPECT_EQ(info.mAttr, static_cast<uint32_t>(KxFile::FileInfo::ATTR_NORMAL));
    // Times are the local calendar time read back as standard time.
    const KxTime write(1200000000);
    const KxTime expected(write.getYear(), write.getMonth(), write.getDay(), write.getHour(), write.getMinute(),
                          write.getSecond());
    EXPECT_EQ(info.mLastWrite, expected);
    EXPECT_FALSE(KxFile::findFiles(&info, nullptr));

    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine("locked.bin").c_str()));
    EXPECT_EQ(info.mAttr, static_cast<uint32_t>(KxFile::FileInfo::ATTR_READONLY));
    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine(".hidden").c_str()));
    EXPECT_EQ(info.mAttr, static_cast<uint32_t>(KxFile::FileInfo::ATTR_HIDDEN));
    EXPECT_FALSE(KxFile::findFiles(&info, mFolder.engine("none\\*").c_str()));
    EXPECT_NE(KxFile::getLastError(), 0u);
    EXPECT_FALSE(KxFile::findFiles(nullptr, mFolder.engine("*").c_str()));
}

TEST_F(File, FileInfoReflectsItsFieldsReadOnly)
{
    writeBytes(mFolder / "archive.tar.gz", "12345");
    KxFile::FileInfo info;
    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine("archive.tar.gz").c_str()));
    KxPropertyList list;
    info.registerProperties(&list);
    struct Expected {
        const char* name;
        uint32_t type;
    };
    const Expected expected[] = {
        {"mName", KxProperty::TYPE_STRING},    {"mSize", KxProperty::TYPE_U64},
        {"mAttr", KxProperty::TYPE_U32},       {"Type", KxProperty::TYPE_CSTRING},
        {"mCreation", KxProperty::TYPE_TIME},  {"mLastAccess", KxProperty::TYPE_TIME},
        {"mLastWrite", KxProperty::TYPE_TIME},
    };
    ASSERT_EQ(list.getCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        const KxProperty* entry = list.getAt(i);
        EXPECT_STREQ(entry->mName, expected[i].name);
        EXPECT_EQ(entry->mType, expected[i].type) << expected[i].name;
        EXPECT_TRUE(entry->mAttr & KX_PROP_READONLY) << expected[i].name;
    }
    EXPECT_TRUE(list.find("Type")->isAccessor());
    EXPECT_STREQ(list.find("Type")->getString(), "tar.gz");
    EXPECT_STREQ(list.find("mName")->getString(), "archive.tar.gz");
    EXPECT_EQ(list.find("mSize")->getU64(), 5u);
    EXPECT_EQ(list.find("mLastWrite")->getValue<int64_t>(), info.mLastWrite.getValue());
}

TEST_F(File, CreateDirectoryRefusesAnExistingPath)
{
    const std::string folder = mFolder.engine("sub");
    EXPECT_TRUE(KxFile::createDirectory(folder.c_str()));
    EXPECT_FALSE(KxFile::createDirectory(folder.c_str()));
    EXPECT_EQ(KxFile::getLastError(), static_cast<uint32_t>(EEXIST));
}

TEST_F(File, CreateDirectoryChainTellsWhetherTheFolderExists)
{
    // Every missing folder is made; the file name at the end is not.
    const std::string file = mFolder.engine("a\\b\\c\\file.txt");
    EXPECT_TRUE(KxFile::createDirectoryChain(file.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(mFolder / "a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "a/b/c/file.txt"));
    // On existing folders it changes nothing.
    EXPECT_TRUE(KxFile::createDirectoryChain(file.c_str()));
    EXPECT_TRUE(KxFile::createDirectoryChain(mFolder.engine("a\\").c_str()));

    // A file in the way: the folder cannot exist afterwards.
    writeBytes(mFolder / "blocker", "");
    EXPECT_FALSE(KxFile::createDirectoryChain(mFolder.engine("blocker\\sub\\file.txt").c_str()));
    EXPECT_FALSE(KxFile::createDirectoryChain(mFolder.engine("a\\\\b\\file.txt").c_str()));

    // Relative paths are made below the remembered current directory.
    ASSERT_TRUE(KxFile::setCurrentDirectory(mFolder.path().c_str()));
    EXPECT_TRUE(KxFile::createDirectoryChain("x\\y\\file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(mFolder / "x/y"));
}

TEST_F(File, DeleteDirectoryLeavesDotEntriesAndSaysSo)
{
    writeBytes(mFolder / "t/a.bin", "");
    writeBytes(mFolder / "t/sub/b.bin", "");
    writeBytes(mFolder / "t/sub/deeper/c.bin", "");
    // A link to a folder outside goes, the folder behind it stays.
    writeBytes(mFolder / "outside/keep.bin", "");
    std::filesystem::create_directory_symlink(mFolder / "outside", mFolder / "t/link");

    EXPECT_TRUE(KxFile::deleteDirectory(mFolder.engine("t").c_str()));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "t"));
    EXPECT_TRUE(std::filesystem::exists(mFolder / "outside/keep.bin"));

    writeBytes(mFolder / "u/a.bin", "");
    writeBytes(mFolder / "u/.keep", "");
    EXPECT_FALSE(KxFile::deleteDirectory(mFolder.engine("u").c_str()));
    EXPECT_TRUE(std::filesystem::exists(mFolder / "u/.keep"));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "u/a.bin"));

    EXPECT_TRUE(KxFile::deleteDirectory(mFolder.engine("never").c_str()));
}

TEST_F(File, CopyMoveAndDeleteReportFailure)
{
    writeBytes(mFolder / "a.bin", "a");
    const std::string a = mFolder.engine("a.bin"), b = mFolder.engine("b.bin"), c = mFolder.engine("c.bin");
    EXPECT_TRUE(KxFile::copyFile(a.c_str(), b.c_str()));
    EXPECT_EQ(readBytes(mFolder / "b.bin"), "a");
    EXPECT_FALSE(KxFile::moveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(KxFile::getLastError(), static_cast<uint32_t>(EEXIST));
    EXPECT_TRUE(KxFile::moveFile(a.c_str(), c.c_str()));
    EXPECT_FALSE(KxFile::exists(a.c_str()));
    EXPECT_TRUE(KxFile::deleteFile(c.c_str()));
    EXPECT_FALSE(KxFile::deleteFile(c.c_str()));
    EXPECT_EQ(KxFile::getLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(KxFile::exists(mFolder.engine("x\\\\y").c_str()));
}

TEST_F(File, RelativePathsResolveAgainstTheRememberedDirectory)
{
    writeBytes(mFolder / "data/f.bin", "remembered");
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(KxFile::setCurrentDirectory(mFolder.path().c_str()));
    EXPECT_EQ(std::string(KxFile::getCurrentDirectory()), mFolder.path());
    EXPECT_EQ(std::filesystem::current_path(), before) << "the process's directory stays";

    KxFile file("DATA\\f.bin", KxFile::MODE_READ);
    char out[16] = {};
    EXPECT_EQ(file.read(out, sizeof(out)), 10u);
    EXPECT_STREQ(out, "remembered");
    EXPECT_FALSE(KxFile::setCurrentDirectory(std::string(260, 'a').c_str()));
    EXPECT_EQ(std::string(KxFile::getCurrentDirectory()), mFolder.path());
}

TEST_F(File, LocalAppDataFolderIsTheXdgDataFolder)
{
    ScopedEnv data("XDG_DATA_HOME", mFolder.path());
    EXPECT_EQ(std::string(KxFile::getLocalAppDataFolder()), mFolder.path());
}

TEST_F(File, OpensTheFirstVariantThatExists)
{
    writeBytes(mFolder / "native/chr/f.bin", "plain");
    KxFile plain(mFolder.engine("native\\chr\\f.bin").c_str(), KxFile::MODE_READ);
    EXPECT_EQ(std::string(plain.getName()), mFolder.engine("native\\chr\\f.bin"));

    writeBytes(mFolder / "native/chr_V/f.bin", "variant");
    KxFile variant(mFolder.engine("native\\chr\\f.bin").c_str(), KxFile::MODE_READ);
    EXPECT_EQ(std::string(variant.getName()), mFolder.engine("native\\chr_V\\f.bin"));
    char out[8] = {};
    EXPECT_EQ(variant.read(out, 7), 7u);
    EXPECT_STREQ(out, "variant");

    KxFile closed(nullptr, KxFile::MODE_READ);
    EXPECT_EQ(closed.getMode(), static_cast<uint32_t>(KxFile::MODE_CLOSED));
}

TEST_F(File, ShiftJisNamesAreUtf8OnDisk)
{
    // "テスト" and "表", whose second byte is 0x5C: neither is a separator.
    const std::string test = "\x83\x65\x83\x58\x83\x67";
    const std::string table = "\x95\x5C";
    ASSERT_TRUE(KxFile::createDirectory(mFolder.engine(table).c_str()));
    KxFile(mFolder.engine(table + "\\" + test + ".txt").c_str(), KxFile::MODE_WRITE_NEW).write("x", 1);
    EXPECT_EQ(readBytes(mFolder / "\xE8\xA1\xA8/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"), "x");
    EXPECT_FALSE(std::filesystem::exists(mFolder / "\x95"));

    // Listed names come back in Shift-JIS.
    KxFile::FileInfo info;
    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine(table + "\\*.txt").c_str()));
    EXPECT_EQ(std::string(info.mName.getText()), test + ".txt");
    EXPECT_TRUE(KxFile::exists(mFolder.engine(table + "\\" + test + ".TXT").c_str()));

    // A text that is not Shift-JIS keeps its bytes.
    KxFile(mFolder.engine("\xFF.bin").c_str(), KxFile::MODE_WRITE_NEW);
    EXPECT_TRUE(std::filesystem::exists(mFolder / "\xFF.bin"));
    ASSERT_TRUE(KxFile::findFiles(&info, mFolder.engine("*.bin").c_str()));
    EXPECT_STREQ(info.mName.getText(), "\xFF.bin");
}

TEST_F(File, TypeRecordsCreateClosedObjects)
{
    KxObject* file = KxFile::DTI().createInstance();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<KxFile*>(file)->getMode(), static_cast<uint32_t>(KxFile::MODE_CLOSED));
    delete file;
    KxObject* info = KxFile::FileInfo::DTI().createInstance();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(static_cast<KxFile::FileInfo*>(info)->getType(), "");
    delete info;
}

} // namespace
