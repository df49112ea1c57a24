#include "engine/core/io/stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the reads and seeks that skip issues.
class RecordingStream : public KxStream {
public:
    explicit RecordingStream(bool seekable) : mbSeekable(seekable) {}
    bool isSeekable() override { return mbSeekable; }
    uint32_t read(void*, uint32_t n) override
    {
        reads.push_back(n);
        return 0; // at its end: skip must still finish
    }
    uint32_t seek(int32_t offset, uint32_t origin) override
    {
        seeks.push_back({offset, origin});
        return 0;
    }
    std::vector<uint32_t> reads;
    std::vector<std::pair<int32_t, uint32_t>> seeks;

private:
    bool mbSeekable;
};

TEST(Stream, BaseAnswersNothing)
{
    KxObject* object = KxStream::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* stream = static_cast<KxStream*>(object);
    char buffer[4];
    EXPECT_FALSE(stream->isReadable());
    EXPECT_FALSE(stream->isWritable());
    EXPECT_FALSE(stream->isSeekable());
    EXPECT_FALSE(stream->isAsync());
    EXPECT_FALSE(stream->isBusy());
    EXPECT_TRUE(stream->isAvailable());
    EXPECT_EQ(stream->read(buffer, 4), 0u);
    EXPECT_EQ(stream->readAsync(buffer, 4), 0u);
    EXPECT_EQ(stream->write(buffer, 4), 0u);
    EXPECT_EQ(stream->seek(1, KxStream::ORIGIN_BEGIN), 0u);
    EXPECT_EQ(stream->tell(), 0u);
    EXPECT_EQ(stream->getSize(), 0u);
    EXPECT_EQ(stream->getDTI(), &KxStream::DTI());
    delete object;
}

TEST(Stream, SkipReadsPiecesFromAnUnseekableStream)
{
    struct Case {
        int32_t n;
        std::vector<uint32_t> reads;
    };
    const Case cases[] = {
        {2500, {1024, 1024, 452}}, {1024, {1024}}, {1, {1}}, {0, {}}, {-5, {}},
    };
    for (const Case& c : cases) {
        RecordingStream stream(false);
        stream.skip(c.n);
        EXPECT_EQ(stream.reads, c.reads) << c.n;
        EXPECT_TRUE(stream.seeks.empty());
    }
}

TEST(Stream, SkipSeeksASeekableStream)
{
    RecordingStream stream(true);
    stream.skip(2500);
    stream.skip(0);
    EXPECT_TRUE(stream.reads.empty());
    ASSERT_EQ(stream.seeks.size(), 1u);
    EXPECT_EQ(stream.seeks[0], (std::pair<int32_t, uint32_t>{2500, KxStream::ORIGIN_CURRENT}));
}

} // namespace
