#include "engine/core/io/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/io/file.h"
#include "engine/core/io/registry_profile.h"
#include "tests/support/env_guard.h"

namespace {

std::span<const uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const KxRegistryProfile& profile)
{
    const auto bytes = profile.bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- The INI text -------------------------------------------------------

TEST(KxRegistryProfile, FindsValuesByPrivateProfileRules)
{
    struct Case {
        const char* name;
        std::string_view text;
        const char* section;
        const char* key;
        std::string_view expected;
    };
    const Case cases[] = {
        {"plain", "[GAME]\nLevel=3\n", "GAME", "Level", "3"},
        {"names ignore case", "[Game]\nLEVEL=3\n", "gAME", "level", "3"},
        {"spaces trimmed", "  [ GAME ]  \r\n  Level  =  3 4  \r\n", "GAME", "Level", "3 4"},
        {"quotes dropped", "[GAME]\nName=\"Ann Lee\"\nAlt='x'\n", "GAME", "Name", "Ann Lee"},
        {"unmatched quote kept", "[GAME]\nName=\"Ann\n", "GAME", "Name", "\"Ann"},
        {"equals in value", "[GAME]\nExpr=a=b\n", "GAME", "Expr", "a=b"},
        {"missing key", "[GAME]\nLevel=3\n", "GAME", "Speed", ""},
        {"missing section", "[GAME]\nLevel=3\n", "SOUND", "Level", ""},
        {"other section", "[SOUND]\nLevel=9\n[GAME]\nSpeed=1\n", "GAME", "Level", ""},
        {"key before sections", "Level=1\n[GAME]\n", "GAME", "Level", ""},
        {"first section wins", "[GAME]\nA=1\n[GAME]\nLevel=2\n", "GAME", "Level", ""},
        {"first key wins", "[GAME]\nLevel=1\nlevel=2\n", "GAME", "Level", "1"},
        {"comment skipped", "[GAME]\n;Level=1\nLevel=2\n", "GAME", "Level", "2"},
        {"header comment", "[GAME] ; the game\nLevel=2\n", "GAME", "Level", "2"},
        {"unclosed header ignored", "[GAME]\n[SOUND\nLevel=2\n", "GAME", "Level", "2"},
        {"unclosed header no section", "[SOUND\nLevel=2\n", "SOUND", "Level", ""},
        {"no final newline", "[GAME]\nLevel=7", "GAME", "Level", "7"},
        {"empty value", "[GAME]\nLevel=\n", "GAME", "Level", ""},
        {"line without equals", "[GAME]\nLevel\nLevel=4\n", "GAME", "Level", "4"},
        {"binary bytes", std::string_view("\xFF\x00\n[GAME]\n\x01=\x02\nLevel=\xFE\x00x\n", 24), "GAME", "Level",
         std::string_view("\xFE\x00x", 3)},
        // Double-byte characters compare exactly: 0x82 0x61 is not 0x82 0x41.
        {"double-byte names exact", "[\x82\x61]\nK=1\n", "\x82\x41", "K", ""},
        {"double-byte names", "[\x82\x61]\nK=1\n", "\x82\x61", "k", "1"},
    };
    for (const Case& c : cases) {
        KxRegistryProfile profile;
        ASSERT_TRUE(profile.assign(asBytes(c.text))) << c.name;
        EXPECT_EQ(profile.find(c.section, c.key), c.expected) << c.name;
    }
}

TEST(KxRegistryProfile, TakesAVeryLongLine)
{
    std::string text = "[GAME]\nLevel=";
    text.append(100000, '9');
    text += "\nNext=1\n";
    KxRegistryProfile profile;
    ASSERT_TRUE(profile.assign(asBytes(text)));
    EXPECT_EQ(profile.find("GAME", "Level").size(), 100000u);
    EXPECT_EQ(profile.find("GAME", "Next"), "1");
}

TEST(KxRegistryProfile, WritesInPlaceInTheSectionOrAtTheEnd)
{
    struct Case {
        const char* name;
        std::string_view before;
        const char* section;
        const char* key;
        const char* value;
        std::string_view after;
    };
    const Case cases[] = {
        {"replace keeps the rest", "; top\n[GAME]\nLevel = 3\r\nSpeed=1\n", "game", "LEVEL", "4",
         "; top\n[GAME]\nLEVEL=4\r\nSpeed=1\n"},
        {"add after the section's last key", "[GAME]\nA=1\n\n[SOUND]\nB=2\n", "GAME", "C", "3",
         "[GAME]\nA=1\nC=3\r\n\n[SOUND]\nB=2\n"},
        {"add below a bare header", "[GAME]\n[SOUND]\n", "GAME", "C", "3", "[GAME]\nC=3\r\n[SOUND]\n"},
        {"add after a last line without break", "[GAME]\nA=1", "GAME", "C", "3", "[GAME]\nA=1\r\nC=3\r\n"},
        {"new section at the end", "[GAME]\nA=1", "SOUND", "B", "2", "[GAME]\nA=1\r\n[SOUND]\r\nB=2\r\n"},
        {"new file", "", "GAME", "A", "1", "[GAME]\r\nA=1\r\n"},
        {"remove", "[GAME]\nA=1\nB=2\n", "GAME", "A", nullptr, "[GAME]\nB=2\n"},
        {"remove missing", "[GAME]\nB=2\n", "GAME", "A", nullptr, "[GAME]\nB=2\n"},
        {"value cut at a break", "", "GAME", "A", "1\n[EVIL]\nX=1", "[GAME]\r\nA=1\r\n"},
    };
    for (const Case& c : cases) {
        KxRegistryProfile profile;
        ASSERT_TRUE(profile.assign(asBytes(c.before))) << c.name;
        ASSERT_TRUE(profile.write(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(textOf(profile), c.after) << c.name;
    }
}

TEST(KxRegistryProfile, RefusesNamesThatWouldBreakTheFile)
{
    const std::pair<const char*, const char*> names[] = {
        {"", "A"},       {"GAME", ""},     {"GA]ME", "A"}, {"GAME\n", "A"},
        {"GAME", "A=B"}, {"GAME", "A\nB"}, {"GAME", "[A"}, {"GAME", ";A"},
    };
    for (const auto& [section, key] : names) {
        KxRegistryProfile profile;
        ASSERT_TRUE(profile.assign(asBytes("[GAME]\nA=1\n")));
        EXPECT_FALSE(profile.write(section, key, "2")) << section << "/" << key;
        EXPECT_EQ(textOf(profile), "[GAME]\nA=1\n");
    }
}

TEST(KxRegistryProfile, RefusesTextOverTheLimit)
{
    std::string text(KxRegistryProfile::kMaxSize + 1, 'x');
    KxRegistryProfile profile;
    ASSERT_TRUE(profile.assign(asBytes("[GAME]\nA=1\n")));
    EXPECT_FALSE(profile.assign(asBytes(text)));
    EXPECT_TRUE(profile.bytes().empty());

    text.resize(KxRegistryProfile::kMaxSize - 4);
    ASSERT_TRUE(profile.assign(asBytes(text)));
    EXPECT_FALSE(profile.write("GAME", "A", "1"));
    EXPECT_EQ(profile.bytes().size(), text.size());
}

// ---- The settings store over a file --------------------------------------

// A private temporary folder with the settings file's path in it.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kx_registry_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        mPath = mFolder + "/config.ini";
        ASSERT_TRUE(mRegistry.setup(KxRegistry::KIND_PATH, mPath.c_str(), false));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    void writeFile(std::string_view text)
    {
        std::ofstream(mPath, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    std::string readFile() const
    {
        std::ifstream in(mPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mFolder;
    std::string mPath;
    KxRegistry mRegistry;
};

TEST_F(RegistryFile, BoolRules)
{
    struct Case {
        const char* text; // null: key absent
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"ON", false, true},     {"on", false, true},     {"True", false, true},
        {"OFF", true, false},    {"false", true, false},  {"2", false, true},
        {"-1", false, true},     {"0", true, false},      {"abc", true, false},
        {"onward", true, false}, {"", true, true},        {"", false, false},
        {nullptr, true, true},   {nullptr, false, false}, {"99999999999", false, true},
    };
    for (const Case& c : cases) {
        writeFile(c.text ? std::string("[GAME]\nSwitch=") + c.text + "\n" : std::string("[GAME]\n"));
        EXPECT_EQ(mRegistry.getBool("GAME", "Switch", c.defaultValue), c.expected)
            << (c.text ? c.text : "(absent)") << " default " << c.defaultValue;
    }
}

TEST_F(RegistryFile, IntRules)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"0x10", 0},
        {"", -99}, // the default
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        writeFile(std::string("[GAME]\nCount=") + c.text + "\n");
        EXPECT_EQ(mRegistry.getInt("GAME", "Count", -99), c.expected) << c.text;
    }
}

TEST_F(RegistryFile, StringRules)
{
    writeFile("[Window]\nTitle = \"My Game\" \nEmpty=\nLong=" + std::string(300, 'L') + "\n");
    EXPECT_STREQ(mRegistry.getString("WINDOW", "title", "none").getText(), "My Game");
    EXPECT_STREQ(mRegistry.getString("Window", "Empty", "none").getText(), "none");
    EXPECT_STREQ(mRegistry.getString("Window", "Missing", "none").getText(), "none");
    EXPECT_STREQ(mRegistry.getString("Other", "Title", "none").getText(), "none");
    // Values are read into a 256-byte buffer.
    EXPECT_EQ(mRegistry.getString("Window", "Long", "").getLength(), 255u);
}

TEST_F(RegistryFile, LongValuesAreNotCutInsideADoubleByteCharacter)
{
    // 254 single bytes, then a double-byte character that would straddle
    // the 255-byte limit.
    writeFile("[W]\nK=" + std::string(254, 'a') + "\x82\xA0" + "\n");
    const KxString value = mRegistry.getString("W", "K", "");
    EXPECT_EQ(value.getLength(), 254u);
}

TEST_F(RegistryFile, MissingFileGivesDefaults)
{
    EXPECT_EQ(mRegistry.getInt("GAME", "Count", 5), 5);
    EXPECT_TRUE(mRegistry.getBool("GAME", "On", true));
    EXPECT_FALSE(std::filesystem::exists(mPath));
}

TEST_F(RegistryFile, WritesReadBackAndKeepTheRest)
{
    writeFile("; settings\n[DISPLAY]\nWidth=640\n[GAME]\nLevel=1\n");
    mRegistry.setInt("display", "WIDTH", -1280);
    mRegistry.setString("GAME", "Name", "Ann");
    mRegistry.setString("SOUND", "Volume", "80");
    EXPECT_EQ(mRegistry.getInt("DISPLAY", "Width", 0), -1280);
    EXPECT_STREQ(mRegistry.getString("GAME", "Name", "").getText(), "Ann");
    EXPECT_EQ(mRegistry.getInt("SOUND", "Volume", 0), 80);
    EXPECT_EQ(mRegistry.getInt("GAME", "Level", 0), 1);
    EXPECT_EQ(readFile().rfind("; settings\n", 0), 0u);

    mRegistry.setString("GAME", "Name", nullptr);
    EXPECT_STREQ(mRegistry.getString("GAME", "Name", "gone").getText(), "gone");
}

TEST_F(RegistryFile, CreatesAMissingFile)
{
    mRegistry.setInt("GAME", "Count", 3);
    EXPECT_EQ(readFile(), "[GAME]\r\nCount=3\r\n");
}

TEST_F(RegistryFile, ProtectedKeysAreNeverWritten)
{
    static const KxRegistry::ProtectedKey kProtected[] = {
        {"DISPLAY", "Width"},
        {"GAME", "Secret"},
        {nullptr, nullptr},
    };
    const std::string original = "[DISPLAY]\nWidth=640\n";
    writeFile(original);
    mRegistry.setProtectedKeys(kProtected);
    EXPECT_TRUE(mRegistry.isProtected("DISPLAY", "Width"));
    EXPECT_FALSE(mRegistry.isProtected("DISPLAY", "Height"));

    mRegistry.setInt("DISPLAY", "Width", 1024);
    // Another spelling names the same key in the file.
    mRegistry.setInt("display", "WIDTH", 1024);
    mRegistry.setString("game", "secret", "x");
    EXPECT_EQ(readFile(), original);
    EXPECT_EQ(mRegistry.getInt("DISPLAY", "Width", 0), 640);

    mRegistry.setInt("DISPLAY", "Height", 480);
    EXPECT_EQ(mRegistry.getInt("DISPLAY", "Height", 0), 480);
}

TEST_F(RegistryFile, AFileThatCannotBeReadIsLeftAlone)
{
    // The settings path names a folder: it exists but reads as nothing.
    std::filesystem::create_directory(mPath);
    EXPECT_EQ(mRegistry.getInt("GAME", "Count", 5), 5);
    EXPECT_FALSE(mRegistry.setInt("GAME", "Count", 3));
    EXPECT_TRUE(std::filesystem::is_directory(mPath));
}

// A write that fails says so and keeps the file as it was.
TEST_F(RegistryFile, AWriteThatFailsKeepsTheFileAndSaysSo)
{
    writeFile("[GAME]\r\nCount=1\r\n");
    const std::string blocked = mPath + ".tmp-" + std::to_string(getpid());
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(mRegistry.setInt("GAME", "Count", 3));
    EXPECT_FALSE(mRegistry.setString("GAME", "Name", "x"));
    EXPECT_EQ(readFile(), "[GAME]\r\nCount=1\r\n");
    std::filesystem::remove(blocked);
    EXPECT_TRUE(mRegistry.setInt("GAME", "Count", 3));
    EXPECT_EQ(mRegistry.getInt("GAME", "Count", 0), 3);
    EXPECT_FALSE(mRegistry.setString(nullptr, "Name", "x"));
}

TEST_F(RegistryFile, SetupWithAnUnknownKindKeepsThePath)
{
    const std::string before = mRegistry.getPath();
    EXPECT_FALSE(mRegistry.setup(3, "elsewhere", false));
    EXPECT_EQ(mRegistry.getKind(), 3);
    EXPECT_EQ(mRegistry.getPath(), before);
    EXPECT_FALSE(mRegistry.setup(-1, "elsewhere", false));
    EXPECT_EQ(mRegistry.getPath(), before);
}

TEST_F(RegistryFile, SetupRefusesOverLongPaths)
{
    const std::string before = mRegistry.getPath();
    const std::string longFolder(300, 'f');
    EXPECT_FALSE(mRegistry.setup(KxRegistry::KIND_PATH, longFolder.c_str(), false));
    EXPECT_FALSE(mRegistry.setup(KxRegistry::KIND_INI, longFolder.c_str(), false));
    EXPECT_EQ(mRegistry.getPath(), before);
}

TEST_F(RegistryFile, SetupUnderTheUserConfigFolderCreatesTheNestedFolders)
{
    bool ok = false;
    bool ok0 = false;
    std::string path;
    std::string path0;
    {
        ScopedEnv config("XDG_CONFIG_HOME", mFolder + "/");
        ok = mRegistry.setup(KxRegistry::KIND_INI, "OSTREL/NIGHTFERN LEDGER2", true);
        path = mRegistry.getPath();
        ok0 = mRegistry.setup(KxRegistry::KIND_XML, nullptr, true);
        path0 = mRegistry.getPath();
    }

    ASSERT_TRUE(ok);
    EXPECT_EQ(path, mFolder + "\\OSTREL/NIGHTFERN LEDGER2\\config.ini");
    EXPECT_TRUE(std::filesystem::is_directory(mFolder + "/OSTREL/NIGHTFERN LEDGER2"));
    ASSERT_TRUE(ok0);
    EXPECT_EQ(path0, mFolder + "\\config.xml");

    // The engine path with its backslashes names the file in that folder.
    ASSERT_TRUE(mRegistry.setup(KxRegistry::KIND_PATH, path.c_str(), false));
    mRegistry.setInt("GAME", "Count", 9);
    EXPECT_TRUE(std::filesystem::exists(mFolder + "/OSTREL/NIGHTFERN LEDGER2/config.ini"));
}

TEST_F(RegistryFile, SetupUnderTheCurrentDirectory)
{
    const std::string saved = KxFile::getCurrentDirectory();
    ASSERT_TRUE(KxFile::setCurrentDirectory(mFolder.c_str()));
    const bool ok = mRegistry.setup(KxRegistry::KIND_INI, "nested", false);
    const std::string path = mRegistry.getPath();
    KxRegistry fresh;
    const std::string freshPath = fresh.getPath();
    KxFile::setCurrentDirectory(saved.c_str());

    ASSERT_TRUE(ok);
    EXPECT_EQ(path, mFolder + "\\nested\\config.ini");
    EXPECT_TRUE(std::filesystem::is_directory(mFolder + "/nested"));
    EXPECT_EQ(freshPath, mFolder + "\\config.ini");
    EXPECT_EQ(fresh.getKind(), KxRegistry::KIND_INI);
}

} // namespace
