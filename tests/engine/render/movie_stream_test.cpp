#include "engine/render/movie_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/film/film_result.h"
#include "tests/platform/temp_folder.h"

namespace {

using namespace nFilmResult;

const std::string kMovieBytes = "ABCDEFGHIJ";

// Owns the stream's first reference.
struct MovieStreamHolder {
    cMovieStream* stream = new cMovieStream;
    ~MovieStreamHolder()
    {
        if (stream)
            stream->Release();
    }
};

enum class MovieSource { None, Memory, File };

struct MovieStreamCaseDesc {
    const char* name;
    MovieSource source;
    std::function<uint32_t(cMovieStream&)> call;
    uint32_t expected;
};

TEST(MovieStream, ResultCodes)
{
    TempFolder folder;
    writeBytes(folder / "film.wmv", kMovieBytes);
    const std::string path = folder.engine("film.wmv");
    cMovieStream::StatData stat;
    void* out = &stat;
    char buffer[16] = {};
    uint32_t got = 0;
    uint64_t at = 0;

    const std::vector<MovieStreamCaseDesc> cases = {
        {"StatNullPointer", MovieSource::Memory, [](cMovieStream& s) { return s.Stat(nullptr, 1); },
         STG_E_INVALIDPOINTER},
        {"StatDefaultFlag", MovieSource::Memory, [&](cMovieStream& s) { return s.Stat(&stat, 0); }, E_INVALIDARG},
        {"StatNeitherSource", MovieSource::None, [&](cMovieStream& s) { return s.Stat(&stat, 1); }, E_UNEXPECTED},
        {"StatMemory", MovieSource::Memory, [&](cMovieStream& s) { return s.Stat(&stat, 1); }, S_OK},
        {"StatFile", MovieSource::File, [&](cMovieStream& s) { return s.Stat(&stat, 1); }, S_OK},
        {"ReadNeitherSource", MovieSource::None, [&](cMovieStream& s) { return s.Read(buffer, 4, &got); }, S_FALSE},
        {"SeekNeitherSource", MovieSource::None, [&](cMovieStream& s) { return s.Seek(0, 0, &at); }, E_FAIL},
        {"ReadFile", MovieSource::File, [&](cMovieStream& s) { return s.Read(buffer, 4, &got); }, S_OK},
        {"ReadFileAtEnd", MovieSource::File,
         [&](cMovieStream& s) {
             s.Seek(0, cMovieStream::SEEK_END_ORIGIN, &at);
             return s.Read(buffer, 4, &got);
         },
         S_FALSE},
        {"QueryStream", MovieSource::None, [&](cMovieStream& s) { return s.QueryInterface(IID_IStream, &out); }, S_OK},
        {"QuerySequential", MovieSource::None,
         [&](cMovieStream& s) { return s.QueryInterface(IID_ISequentialStream, &out); }, S_OK},
        {"QueryUnknown", MovieSource::None, [&](cMovieStream& s) { return s.QueryInterface(IID_IUnknown, &out); },
         S_OK},
        {"QueryOther", MovieSource::None, [&](cMovieStream& s) { return s.QueryInterface(IID_IWMHeaderInfo, &out); },
         E_NOINTERFACE},
        {"Write", MovieSource::Memory, [](cMovieStream& s) { return s.Write("x", 1, nullptr); }, E_NOTIMPL},
        {"SetSize", MovieSource::Memory, [](cMovieStream& s) { return s.SetSize(4); }, E_NOTIMPL},
        {"CopyTo", MovieSource::Memory, [](cMovieStream& s) { return s.CopyTo(&s, 1, nullptr, nullptr); }, E_NOTIMPL},
        {"Commit", MovieSource::Memory, [](cMovieStream& s) { return s.Commit(0); }, E_NOTIMPL},
        {"Revert", MovieSource::Memory, [](cMovieStream& s) { return s.Revert(); }, E_NOTIMPL},
        {"LockRegion", MovieSource::Memory, [](cMovieStream& s) { return s.LockRegion(0, 1, 0); }, E_NOTIMPL},
        {"UnlockRegion", MovieSource::Memory, [](cMovieStream& s) { return s.UnlockRegion(0, 1, 0); }, E_NOTIMPL},
        {"Clone", MovieSource::Memory,
         [](cMovieStream& s) {
             cMovieStream* clone = nullptr;
             return s.Clone(&clone);
         },
         E_NOTIMPL},
        {"ReadAfterAbort", MovieSource::Memory,
         [&](cMovieStream& s) {
             s.abort();
             return s.Read(buffer, 4, &got);
         },
         E_FAIL},
        {"SeekAfterAbort", MovieSource::File,
         [&](cMovieStream& s) {
             s.abort();
             return s.Seek(0, 0, &at);
         },
         E_FAIL},
    };
    for (const MovieStreamCaseDesc& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStreamHolder holder;
        if (c.source == MovieSource::Memory)
            holder.stream->setMemory(reinterpret_cast<const uint8_t*>(kMovieBytes.data()), 10);
        else if (c.source == MovieSource::File) {
            ASSERT_TRUE(holder.stream->openFile(path.c_str()));
        }
        stat = cMovieStream::StatData();
        stat.modifyTime = 99;
        EXPECT_EQ(c.call(*holder.stream), c.expected);
        if (std::string(c.name).rfind("Query", 0) == 0 && c.expected == S_OK) {
            EXPECT_EQ(out, holder.stream);
            EXPECT_EQ(holder.stream->getRefCount(), 2u) << "a found interface holds a reference";
            holder.stream->Release();
        }
        if (c.expected == E_NOINTERFACE) {
            EXPECT_EQ(out, nullptr);
        }
        if (std::string(c.name).rfind("Stat", 0) == 0 && c.expected == S_OK) {
            EXPECT_EQ(stat.type, cMovieStream::kTypeStream);
            EXPECT_EQ(stat.size, 10u);
            EXPECT_EQ(stat.modifyTime, 0u) << "the rest is zeroed";
        }
        out = &stat;
    }
}

TEST(MovieStream, CountsStayAtZeroAndTheLastReleaseDestroys)
{
    cMovieStream* stream = new cMovieStream;
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u); // destroyed here; ASan reports a leak otherwise
}

struct MovieSeekDesc {
    int64_t move;
    uint32_t origin;
    uint64_t position;
};

TEST(MovieStream, MemorySeekClampsToTheBlock)
{
    MovieStreamHolder holder;
    cMovieStream& s = *holder.stream;
    s.setMemory(reinterpret_cast<const uint8_t*>(kMovieBytes.data()), 10);
    // Applied in order, each from where the one before left the position.
    const MovieSeekDesc seeks[] = {
        {4, cMovieStream::SEEK_SET_ORIGIN, 4},
        {3, cMovieStream::SEEK_CUR_ORIGIN, 7},
        {-2, cMovieStream::SEEK_END_ORIGIN, 8},
        {0, cMovieStream::SEEK_END_ORIGIN, 10},
        {5, 7, 10},
        {-3, cMovieStream::SEEK_SET_ORIGIN, 0},
        {25, cMovieStream::SEEK_SET_ORIGIN, 10},
        {-20, cMovieStream::SEEK_CUR_ORIGIN, 0},
        {int64_t(1) << 33, cMovieStream::SEEK_CUR_ORIGIN, 10},
    };
    for (const MovieSeekDesc& seek : seeks) {
        SCOPED_TRACE(seek.move);
        uint64_t at = 99;
        ASSERT_EQ(s.Seek(seek.move, seek.origin, &at), S_OK);
        EXPECT_EQ(at, seek.position);
    }
}

TEST(MovieStream, MemoryReadStopsAtTheEnd)
{
    MovieStreamHolder holder;
    cMovieStream& s = *holder.stream;
    // The block is the first ten bytes of a longer buffer: nothing past
    // them may be copied.
    const std::string longer = kMovieBytes + "zzzz";
    s.setMemory(reinterpret_cast<const uint8_t*>(longer.data()), 10);
    char buffer[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(s.Read(buffer, 9, &got), S_OK);
    EXPECT_EQ(got, 9u);
    ASSERT_EQ(s.Read(buffer, 9, &got), S_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 'J');
    EXPECT_EQ(buffer[1], 'B') << "only the bytes left are copied";
    EXPECT_EQ(s.Read(buffer, 9, &got), S_FALSE);

    // Seek to the end with 0 and the next read has nothing.
    ASSERT_EQ(s.Seek(2, cMovieStream::SEEK_SET_ORIGIN, nullptr), S_OK);
    ASSERT_EQ(s.Read(buffer, 8, nullptr), S_OK);
    ASSERT_EQ(s.Seek(0, cMovieStream::SEEK_END_ORIGIN, nullptr), S_OK);
    EXPECT_EQ(s.Read(buffer, 1, &got), S_FALSE);
}

TEST(MovieStream, FileSourceReadsSeeksAndGivesWayToMemory)
{
    TempFolder folder;
    writeBytes(folder / "film.wmv", kMovieBytes);
    MovieStreamHolder holder;
    cMovieStream& s = *holder.stream;
    EXPECT_FALSE(s.openFile(folder.engine("missing.wmv").c_str()));
    EXPECT_EQ(s.Seek(0, 0, nullptr), E_FAIL);

    ASSERT_TRUE(s.openFile(folder.engine("film.wmv").c_str()));
    uint64_t at = 0;
    ASSERT_EQ(s.Seek(-3, cMovieStream::SEEK_END_ORIGIN, &at), S_OK);
    EXPECT_EQ(at, 7u);
    ASSERT_EQ(s.Seek(-2, cMovieStream::SEEK_CUR_ORIGIN, &at), S_OK);
    EXPECT_EQ(at, 5u);
    char buffer[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(s.Read(buffer, 16, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "FGHIJ");

    // A memory block replaces the file.
    const std::string other = "xyz";
    s.setMemory(reinterpret_cast<const uint8_t*>(other.data()), 3);
    ASSERT_EQ(s.Read(buffer, 16, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "xyz");
    cMovieStream::StatData stat;
    ASSERT_EQ(s.Stat(&stat, cMovieStream::kStatNoName), S_OK);
    EXPECT_EQ(stat.size, 3u);
}

} // namespace
