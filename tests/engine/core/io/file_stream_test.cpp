#include "engine/core/io/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/io/file.h"
#include "tests/platform/temp_folder.h"

namespace {

TEST(FileStream, PassesEveryOperationToItsFile)
{
    TempFolder folder;
    KxFile file(folder.engine("f.bin").c_str(), KxFile::MODE_READ_WRITE_NEW);
    {
        KxFileStream stream(&file);
        EXPECT_TRUE(stream.isReadable());
        EXPECT_TRUE(stream.isWritable());
        EXPECT_TRUE(stream.isSeekable());
        EXPECT_FALSE(stream.isAsync());
        EXPECT_EQ(stream.write("0123456789", 10), 10u);
        EXPECT_EQ(stream.getSize(), 10u);
        // Stream origins are one below the file's: the end counts back.
        EXPECT_EQ(stream.seek(3, KxStream::ORIGIN_END), 7u);
        EXPECT_EQ(stream.seek(-2, KxStream::ORIGIN_CURRENT), 5u);
        EXPECT_EQ(stream.seek(1, KxStream::ORIGIN_BEGIN), 1u);
        EXPECT_EQ(stream.seek(1, 9), 0u);
        stream.seek(1, KxStream::ORIGIN_BEGIN);
        char out[4] = {};
        EXPECT_EQ(stream.read(out, 3), 3u);
        EXPECT_STREQ(out, "123");
        EXPECT_EQ(stream.tell(), 4u);
        stream.skip(2);
        EXPECT_EQ(stream.tell(), 6u);
    }
    EXPECT_EQ(file.getMode(), static_cast<uint32_t>(KxFile::MODE_READ_WRITE_NEW)) << "the stream does not own its file";

    KxFileStream stream(&file);
    stream.close();
    EXPECT_EQ(file.getMode(), static_cast<uint32_t>(KxFile::MODE_CLOSED));
    EXPECT_EQ(stream.getFile(), nullptr);
}

TEST(FileStream, ReadsInTheBackgroundFromASectorFile)
{
    TempFolder folder;
    const std::string bytes(50000, 'q');
    writeBytes(folder / "f.bin", bytes);
    KxFile file(folder.engine("f.bin").c_str(), KxFile::MODE_READ_SECTOR);
    KxFileStream stream;
    stream.setFile(&file);
    EXPECT_TRUE(stream.isAsync());
    EXPECT_FALSE(stream.isWritable());
    std::string out(40000, '\0');
    EXPECT_EQ(stream.readAsync(out.data(), 40000), 40000u);
    stream.wait();
    EXPECT_FALSE(stream.isBusy());
    EXPECT_EQ(out, bytes.substr(0, 40000));
    EXPECT_EQ(stream.write("x", 1), 0u) << "not writable: the file is never asked";
}

TEST(FileStream, WithoutAFileAnswersNothing)
{
    KxObject* object = KxFileStream::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* stream = static_cast<KxFileStream*>(object);
    char out[4];
    EXPECT_FALSE(stream->isReadable());
    EXPECT_FALSE(stream->isSeekable());
    EXPECT_FALSE(stream->isBusy());
    EXPECT_EQ(stream->read(out, 4), 0u);
    EXPECT_EQ(stream->write(out, 4), 0u);
    EXPECT_EQ(stream->seek(1, KxStream::ORIGIN_BEGIN), 0u);
    EXPECT_EQ(stream->tell(), 0u);
    EXPECT_EQ(stream->getSize(), 0u);
    stream->wait();
    stream->close();
    delete object;
}

} // namespace
