#include "engine/render/movie_resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/memory_stream.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

struct MovieDeleter {
    void operator()(rMovie* r) const { delete r; }
};

// A stream that reports more bytes than it delivers.
class ShortMovieStream : public KxMemoryStream {
public:
    ShortMovieStream(void* block, uint32_t size, uint32_t reported)
        : KxMemoryStream(block, size, KxMemoryStream::FLAG_READ), mReported(reported)
    {}
    uint32_t getSize() override { return mReported; }

private:
    uint32_t mReported;
};

struct MovieKindDesc {
    const char* name;
    rMovie* (*create)();
    const char* extension;
    uint32_t attr;
    bool onDisk;
};

const MovieKindDesc kMovieKinds[] = {
    {"OnDisk", [] { return static_cast<rMovie*>(new rMovieOnDisk); }, "wmv", 0x810, true},
    {"OnDiskInterMediate", [] { return static_cast<rMovie*>(new rMovieOnDiskInterMediate); }, "wmv", 0x808, true},
    {"OnMemory", [] { return static_cast<rMovie*>(new rMovieOnMemory); }, "mem.wmv", 0x10, false},
    {"OnMemoryInterMediate", [] { return static_cast<rMovie*>(new rMovieOnMemoryInterMediate); }, "mem.wmv", 0x8,
     false},
};

TEST(MovieResource, KindsAnswerTheirExtensionAttrAndSource)
{
    EXPECT_EQ(rMovie::DTI().createInstance(), nullptr) << "the base creates nothing";
    for (const MovieKindDesc& kind : kMovieKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<rMovie, MovieDeleter> movie(kind.create());
        EXPECT_STREQ(movie->getExtension(), kind.extension);
        EXPECT_EQ(movie->getAttr(), kind.attr);
        EXPECT_EQ(movie->isOnDisk(), kind.onDisk);
        EXPECT_EQ(movie->isOnMemory(), !kind.onDisk);
        EXPECT_EQ(movie->getData(), nullptr);
        EXPECT_EQ(movie->getDataSize(), 0u);
        if (kind.onDisk) {
            EXPECT_STREQ(movie->getFilePath(), "");
        } else {
            EXPECT_EQ(movie->getFilePath(), nullptr);
        }
        KxMemoryStream out;
        EXPECT_FALSE(movie->save(&out));
    }
}

TEST(MovieResource, DiskFilmRemembersItsFileAndRefusesOtherStreams)
{
    TempFolder folder;
    writeBytes(folder / "intro.wmv", "film bytes");
    const std::string path = folder.engine("intro.wmv");
    KxFile file(path.c_str(), KxFile::MODE_READ);
    KxFileStream fileStream(&file);

    rMovieOnDiskInterMediate movie;
    ASSERT_TRUE(movie.load(&fileStream));
    EXPECT_STREQ(movie.getFilePath(), path.c_str());
    EXPECT_EQ(movie.getData(), nullptr);
    EXPECT_EQ(fileStream.tell(), 0u) << "no film bytes are read";

    // From an archive (any stream but a file stream) the film fails and
    // forgets the path it had.
    char bytes[4] = {};
    KxMemoryStream memory(bytes, 4, KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(movie.load(&memory));
    EXPECT_STREQ(movie.getFilePath(), "");

    KxFileStream noFile;
    ASSERT_TRUE(movie.load(&noFile));
    EXPECT_STREQ(movie.getFilePath(), "");
}

TEST(MovieResource, MemoryFilmHoldsTheBytesReadAligned)
{
    std::string bytes = "0123456789abcdef-film";
    rMovieOnMemory movie;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(movie.load(&stream));
    ASSERT_NE(movie.getData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(movie.getData()) % 16, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(movie.getData()), movie.getDataSize()), bytes);

    // Discarding frees the block; the size stays.
    movie.unload();
    EXPECT_EQ(movie.getData(), nullptr);
    EXPECT_EQ(movie.getDataSize(), bytes.size());

    // A stream delivering fewer bytes than it reports still loads, sized to
    // what arrived so the player never reads the unfilled tail.
    ShortMovieStream shortStream(bytes.data(), 5, 4096);
    ASSERT_TRUE(movie.load(&shortStream));
    EXPECT_EQ(movie.getDataSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(movie.getData()), 5), "01234");

    KxMemoryStream empty(bytes.data(), 0, KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(movie.load(&empty));
    EXPECT_EQ(movie.getData(), nullptr);
    EXPECT_EQ(movie.getDataSize(), 0u);
}

class MovieResourcePathTest : public ResourceFixture {};

// A film named "movie\fullscreen" is looked for as a loose file with its
// kind's extension under the native root.
TEST_F(MovieResourcePathTest, LooseFilmPathsTakeTheKindsExtension)
{
    char memoryPath[KxFile::kMaxPath] = {};
    char diskPath[KxFile::kMaxPath] = {};
    ASSERT_TRUE(mpSystem->makePath(memoryPath, &rMovieOnMemory::DTI(), "movie\\fullscreen"));
    ASSERT_TRUE(mpSystem->makePath(diskPath, &rMovieOnDisk::DTI(), "movie\\fullscreen"));
    const std::string root = std::string(mpSystem->getNativePath().getText());
    EXPECT_EQ(std::string(memoryPath), root + "\\movie\\fullscreen.mem.wmv");
    EXPECT_EQ(std::string(diskPath), root + "\\movie\\fullscreen.wmv");
}

} // namespace
