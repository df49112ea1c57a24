#include "engine/core/io/vosk_path_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"

namespace {

// Records every candidate; stops at the one named, if any.
class RecordingProbe : public KxPathProbe {
public:
    explicit RecordingProbe(std::string stopAt = {}) : mStopAt(std::move(stopAt)) {}
    bool tryPath(const char* candidate) override
    {
        offered.push_back(candidate);
        return offered.back() != mStopAt;
    }
    std::vector<std::string> offered;

private:
    std::string mStopAt;
};

using Candidates = std::vector<std::string>;

Candidates candidatesOf(const char* path)
{
    RecordingProbe probe;
    KxVoskPathConverter::resolve(path, &probe);
    return probe.offered;
}

// A converter over a short list of variant folders, as the resource system
// installs one over its full list.
class ListConverter : public KxVoskPathConverter {
public:
    ListConverter() { install(this); }
    bool convert(const char* path, char* out, uint32_t capacity) override
    {
        static const char* const kFolders[] = {"chr\\pl0000_V", "stage\\st01_V", "ui_V"};
        ++calls;
        return convertByList(path, kFolders, out, capacity);
    }
    int calls = 0;
};

class NoConverter : public KxVoskPathConverter {
public:
    NoConverter() { install(this); }
    bool convert(const char*, char*, uint32_t) override { return false; }
};

TEST(VoskPathConverter, TriesTheSuffixOnEveryFolderWithoutAConverter)
{
    ASSERT_EQ(KxVoskPathConverter::getInstalled(), nullptr);
    struct Case {
        const char* path;
        Candidates candidates;
    };
    const Case cases[] = {
        // Deepest folder first, up to the first folder below the root.
        {"native\\a\\b\\c.ext",
         {"native\\a\\b_V\\c.ext", "native\\a\\b_VOSK\\c.ext", "native\\a_V\\b\\c.ext", "native\\a_VOSK\\b\\c.ext",
          "native\\a\\b\\c.ext"}},
        {"data\\resource\\x\\y.bin",
         {"data\\resource\\x_V\\y.bin", "data\\resource\\x_VOSK\\y.bin", "data\\resource\\x\\y.bin"}},
        // A file right below the root gets the suffix before its first dot.
        {"native\\file.ext", {"native\\file_V.ext", "native\\file_VOSK.ext", "native\\file.ext"}},
        {"native\\model.lod.bin", {"native\\model_V.lod.bin", "native\\model_VOSK.lod.bin", "native\\model.lod.bin"}},
        // ... and a dot in a folder above the root is not the file's.
        {"my.game\\native\\file", {"my.game\\native\\file"}},
        // Without a root the first folder stands in its place.
        {"a\\b\\c.ext", {"a\\b_V\\c.ext", "a\\b_VOSK\\c.ext", "a\\b\\c.ext"}},
        // Without any backslash the suffix goes in front.
        {"file.ext", {"_Vfile.ext", "_VOSKfile.ext", "file.ext"}},
        // A path that names a variant is offered alone, in its short form.
        {"native\\a_V\\b.ext", {"native\\a_V\\b.ext"}},
        {"native\\a_VOSK\\b.ext", {"native\\a_V\\b.ext"}},
        {"native\\file_V.ext", {"native\\file_V.ext"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidatesOf(c.path), c.candidates) << c.path;

    EXPECT_EQ(candidatesOf(nullptr), Candidates{});
    KxVoskPathConverter::resolve("native\\a\\b.ext", nullptr);
}

TEST(VoskPathConverter, StopsWhenTheProbeStops)
{
    RecordingProbe probe("native\\a_V\\b\\c.ext");
    KxVoskPathConverter::resolve("native\\a\\b\\c.ext", &probe);
    EXPECT_EQ(probe.offered,
              (Candidates{"native\\a\\b_V\\c.ext", "native\\a\\b_VOSK\\c.ext", "native\\a_V\\b\\c.ext"}));
}

TEST(VoskPathConverter, AnInstalledConverterDecidesTheVariant)
{
    {
        NoConverter none;
        EXPECT_EQ(KxVoskPathConverter::getInstalled(), &none);
        EXPECT_EQ(candidatesOf("native\\a\\b\\c.ext"), Candidates{"native\\a\\b\\c.ext"});
    }
    EXPECT_EQ(KxVoskPathConverter::getInstalled(), nullptr) << "a destroyed converter uninstalls itself";

    ListConverter list;
    struct Case {
        const char* path;
        Candidates candidates;
    };
    const Case cases[] = {
        {"native\\chr\\pl0000\\body.mdl", {"native\\chr\\pl0000_V\\body.mdl", "native\\chr\\pl0000\\body.mdl"}},
        {"d:\\resource\\stage\\st01\\map\\a.bin",
         {"d:\\resource\\stage\\st01_V\\map\\a.bin", "d:\\resource\\stage\\st01\\map\\a.bin"}},
        {"native\\ui\\x.tex", {"native\\ui_V\\x.tex", "native\\ui\\x.tex"}},
        // A folder whose name only starts like an entry's is another folder.
        {"native\\chr\\pl00001\\body.mdl", {"native\\chr\\pl00001\\body.mdl"}},
        // A file right below the root is compared with the template entry.
        {"native\\template.dat", {"native\\template_V.dat", "native\\template.dat"}},
        {"native\\templates.dat", {"native\\templates.dat"}},
        {"chr\\pl0000\\body.mdl", {"chr\\pl0000_V\\body.mdl", "chr\\pl0000\\body.mdl"}},
        // Marked paths never reach the converter.
        {"native\\chr\\pl0000_VOSK\\body.mdl", {"native\\chr\\pl0000_V\\body.mdl"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidatesOf(c.path), c.candidates) << c.path;
    EXPECT_EQ(list.calls, 7);

    RecordingProbe stopAtVariant("native\\ui_V\\x.tex");
    KxVoskPathConverter::resolve("native\\ui\\x.tex", &stopAtVariant);
    EXPECT_EQ(stopAtVariant.offered, Candidates{"native\\ui_V\\x.tex"});
}

TEST(VoskPathConverter, ConvertByListRefusesWhatDoesNotFit)
{
    class Exposed : public KxVoskPathConverter {
    public:
        bool convert(const char* path, char* out, uint32_t capacity) override
        {
            static const char* const kFolders[] = {"ui_V", "bad", "x"};
            return convertByList(path, kFolders, out, capacity);
        }
    } converter;
    char out[20];
    EXPECT_TRUE(converter.convert("native\\ui\\a.bin", out, 18));
    EXPECT_STREQ(out, "native\\ui_V\\a.bin");
    EXPECT_FALSE(converter.convert("native\\ui\\a.bin", out, 17)) << "no room for the terminator";
    // Entries without the suffix are no variants.
    EXPECT_FALSE(converter.convert("native\\bad\\a.bin", out, sizeof(out)));
    EXPECT_FALSE(converter.convert("native", out, sizeof(out)));
}

TEST(PathProbe, KeepsTheFirstCandidateThatExists)
{
    TempFolder folder;
    writeBytes(folder / "native/a_VOSK/f.bin", "");
    writeBytes(folder / "native/a/f.bin", "");
    const std::string path = folder.engine("native\\a\\f.bin");

    KxPathProbe probe;
    KxVoskPathConverter::resolve(path.c_str(), &probe);
    EXPECT_TRUE(probe.isFound());
    EXPECT_STREQ(probe.getPath().getText(), folder.engine("native\\a_VOSK\\f.bin").c_str());

    EXPECT_TRUE(KxVoskPathConverter::testPath(path.c_str()));
    EXPECT_TRUE(KxVoskPathConverter::testPath(folder.engine("native\\a_V\\f.bin").c_str()) == false);
    EXPECT_FALSE(KxVoskPathConverter::testPath(folder.engine("native\\b\\f.bin").c_str()));
}

} // namespace
