#include "engine/core/object/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/io/file.h"

namespace {

struct PathCase {
    const char* current;
    const char* text;
    const char* full;
    const char* directory;
    const char* drive;
    const char* fileName;
    const char* baseName;
    const char* extension;
};

class NormalizePath : public testing::Test {
protected:
    void TearDown() override { KxFile::setCurrentDirectory(""); }
};

TEST_F(NormalizePath, SplitsCanonicalPaths)
{
    const PathCase cases[] = {
        // A drive letter: no current directory in front; slashes turn around.
        {"C:\\work", "D:/data/arc/s0100.arc", "D:\\data\\arc\\s0100.arc", "D:\\data\\arc", "D", "s0100.arc", "s0100",
         "arc"},
        // Relative text under the current directory, ".." removes a component.
        {"C:\\game", "a\\b\\..\\c\\x.tex", "C:\\game\\a\\c\\x.tex", "C:\\game\\a\\c", "C", "x.tex", "x", "tex"},
        // A network path keeps its leading pair; its drive is two backslashes.
        {"C:\\game", "\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt", "\\\\server\\share", "\\\\", "f.txt", "f",
         "txt"},
        // Doubled backslashes collapse one pair at a time.
        {"C:\\game", "C:\\a\\\\\\b", "C:\\a\\\\b", "C:\\a\\", "C", "b", "b", ""},
        // Two dots in a file name: base before the first, extension after it.
        {"", "E:\\m\\model.lod.bin", "E:\\m\\model.lod.bin", "E:\\m", "E", "model.lod.bin", "model", "lod.bin"},
        // A host path is rooted: no current directory in front.
        {"C:\\game", "/tmp/a/../b.txt", "\\tmp\\b.txt", "\\tmp", "", "b.txt", "b", "txt"},
        // A single dot component stays.
        {"", "E:\\.\\x", "E:\\.\\x", "E:\\.", "E", "x", "x", ""},
        // ".." can never step before the start of the path.
        {"", "C:\\..\\..\\x", "C:\\x", "C:", "C", "x", "x", ""},
        {"", "\\\\..\\x", "\\\\x", "\\\\", "\\\\", "x", "x", ""},
        // Double-byte characters whose second byte is a backslash or slash.
        {"", "C:\\\x95\\\\\x83/.txt", "C:\\\x95\\\\\x83/.txt", "C:\\\x95\\", "C", "\x83/.txt", "\x83/", "txt"},
    };
    for (const PathCase& c : cases) {
        ASSERT_TRUE(KxFile::setCurrentDirectory(c.current));
        KxPath path{};
        const char* full = normalizePath(&path, c.text);
        ASSERT_EQ(full, path.full) << c.text;
        EXPECT_STREQ(path.full, c.full) << c.text;
        EXPECT_STREQ(path.directory, c.directory) << c.text;
        EXPECT_STREQ(path.drive, c.drive) << c.text;
        EXPECT_STREQ(path.fileName, c.fileName) << c.text;
        EXPECT_STREQ(path.baseName, c.baseName) << c.text;
        EXPECT_STREQ(path.extension, c.extension) << c.text;
    }
}

TEST_F(NormalizePath, RefusesNullAndOverLongTexts)
{
    KxPath path{};
    std::strcpy(path.full, "unchanged");
    EXPECT_EQ(normalizePath(&path, nullptr), nullptr);
    EXPECT_STREQ(path.full, "unchanged");

    const std::string tooLong = "C:\\" + std::string(300, 'a');
    EXPECT_EQ(normalizePath(&path, tooLong.c_str()), nullptr);
    EXPECT_STREQ(path.full, "unchanged");

    ASSERT_TRUE(KxFile::setCurrentDirectory(("C:\\" + std::string(250, 'd')).c_str()));
    EXPECT_EQ(normalizePath(&path, std::string(10, 'f').c_str()), nullptr);
    EXPECT_STREQ(path.full, "unchanged");
    EXPECT_FALSE(KxFile::setCurrentDirectory(std::string(260, 'd').c_str()));
}

} // namespace
