#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/capture/avi_writer.h"
#include "platform/capture/jpeg_encoder.h"
#include "tests/platform/temp_folder.h"

namespace {

using platform::capture::AviFormat;
using platform::capture::AviWriter;
using platform::capture::JpegEncoder;

uint32_t u32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(AviWriter, DropsAFrameOfTheWrongSizeAndCountsOnlyWholeFrames)
{
    TempFolder folder;
    const std::string path = folder / "film.avi";
    AviFormat format;
    format.width = 2; // rows of 6 bytes padded to 8
    format.height = 1;
    format.length = 9;
    AviWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), format));
    const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    ASSERT_TRUE(writer.beginFrame());
    EXPECT_FALSE(writer.writeFrameData(row, 9)) << "more than a frame";
    EXPECT_TRUE(writer.writeFrameData(row, 4));
    EXPECT_FALSE(writer.endFrame()) << "half a frame";
    EXPECT_FALSE(writer.writeFrameData(row, 4)) << "outside a frame";
    ASSERT_TRUE(writer.beginFrame());
    EXPECT_FALSE(writer.beginFrame()) << "frames do not nest";
    EXPECT_TRUE(writer.writeFrameData(row, 8));
    EXPECT_TRUE(writer.endFrame());
    EXPECT_EQ(writer.getFrameCount(), 1u);
    EXPECT_TRUE(writer.close());
    EXPECT_FALSE(writer.close()) << "already closed";

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    // Headers, one frame chunk of 8 bytes, an index of one entry.
    ASSERT_EQ(b.size(), 242u + 16u + 8u + 16u);
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(u32At(b, 48), 1u) << "frames written, not the length announced";
    EXPECT_EQ(u32At(b, 140), 1u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 250, b.begin() + 258), std::vector<uint8_t>(row, row + 8));
}

TEST(AviWriter, RefusesWhatItCannotWrite)
{
    TempFolder folder;
    AviWriter writer;
    AviFormat empty;
    EXPECT_FALSE(writer.open((folder / "a.avi").c_str(), empty));
    AviFormat format;
    format.width = format.height = 4;
    EXPECT_FALSE(writer.open((folder / "missing/a.avi").c_str(), format));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.beginFrame());
    format.rate = 0;
    EXPECT_FALSE(writer.open((folder / "b.avi").c_str(), format));
}

TEST(JpegEncoder, NeedsEveryRowAndASizeTheFormatHolds)
{
    JpegEncoder encoder;
    std::vector<uint8_t> out;
    EXPECT_FALSE(encoder.begin(0, 4, 90));
    EXPECT_FALSE(encoder.begin(70000, 4, 90));
    EXPECT_FALSE(encoder.finish(out)) << "nothing begun";
    const std::vector<uint8_t> row(8 * 3, 128);
    ASSERT_TRUE(encoder.begin(8, 2, 90));
    EXPECT_TRUE(encoder.writeRow(row.data()));
    EXPECT_FALSE(encoder.finish(out)) << "a row missing";
    ASSERT_TRUE(encoder.begin(8, 2, 250)); // quality limited to 100
    EXPECT_TRUE(encoder.writeRow(row.data()));
    EXPECT_TRUE(encoder.writeRow(row.data()));
    EXPECT_FALSE(encoder.writeRow(row.data())) << "past the last row";
    ASSERT_TRUE(encoder.finish(out));
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);
}

} // namespace
