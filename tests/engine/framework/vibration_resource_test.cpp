#include "engine/framework/vibration_resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "tests/engine/framework/vib_writer.h"

namespace {

struct ResourceDeleter {
    void operator()(rVibration* r) const { delete r; }
};
using VibrationPtr = std::unique_ptr<rVibration, ResourceDeleter>;

VibrationPtr loadBytes(const std::string& bytes, bool* loaded = nullptr)
{
    VibrationPtr resource(new rVibration);
    std::string copy = bytes;
    KxMemoryStream stream(copy.data(), uint32_t(copy.size()), KxMemoryStream::FLAG_READ);
    const bool ok = resource->load(&stream);
    if (loaded)
        *loaded = ok;
    return resource;
}

std::string saveBytes(rVibration& resource)
{
    KxMemoryStream stream;
    EXPECT_TRUE(resource.save(&stream));
    return std::string(static_cast<const char*>(stream.getBuffer()), stream.tell());
}

std::vector<test_vib::Entry> sampleEntries()
{
    test_vib::Entry both;
    both.padKind = 1;
    both.pad = {0x80000000u, 100.0f, 300.0f, 0.25f, 0.75f, 500, 1.0f, 0.0f, 250};
    both.cameraKind = 1;
    both.camera = {0, 10.0f, 20.0f, {1.0f, 2.0f, 3.0f}, 0.5f, 100, 1000, 200};
    test_vib::Entry none;
    test_vib::Entry cameraOnly;
    cameraOnly.cameraKind = 1;
    cameraOnly.camera.period = 33;
    return {both, none, cameraOnly};
}

} // namespace

TEST(VibrationResource, LoadsRecordsAndSavesTheSameBytes)
{
    const std::string bytes = test_vib::file(sampleEntries(), 30);
    bool loaded = false;
    VibrationPtr r = loadBytes(bytes, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(r->getExtension(), "vib");
    EXPECT_EQ(r->getAttr(), rVibration::kAttr);
    EXPECT_EQ(r->getListNum(), 3u);
    EXPECT_EQ(r->getBaseFps(), 30.0f);
    EXPECT_EQ(r->getResourceSize(), bytes.size() - test_vib::kHeaderSize);

    rVibration::PadRecord pad;
    ASSERT_TRUE(r->getPadRecord(0, pad));
    EXPECT_EQ(pad.flags, 0x80000000u);
    EXPECT_EQ(pad.nearDistance, 100.0f);
    EXPECT_EQ(pad.farDistance, 300.0f);
    EXPECT_EQ(pad.leftStart, 0.25f);
    EXPECT_EQ(pad.leftEnd, 0.75f);
    EXPECT_EQ(pad.leftDuration, 500u);
    EXPECT_EQ(pad.rightStart, 1.0f);
    EXPECT_EQ(pad.rightDuration, 250u);
    rVibration::CameraRecord camera;
    ASSERT_TRUE(r->getCameraRecord(0, camera));
    EXPECT_EQ(camera.amplitude.y, 2.0f);
    EXPECT_EQ(camera.targetRatio, 0.5f);
    EXPECT_EQ(camera.period, 100u);
    EXPECT_EQ(camera.duration, 1000u);
    EXPECT_EQ(camera.fadeOut, 200u);
    EXPECT_FALSE(r->getPadRecord(1, pad));
    EXPECT_FALSE(r->getCameraRecord(1, camera));
    EXPECT_FALSE(r->getPadRecord(2, pad));
    ASSERT_TRUE(r->getCameraRecord(2, camera));
    EXPECT_EQ(camera.period, 33u);
    EXPECT_FALSE(r->getPadRecord(3, pad)); // past the list
    EXPECT_EQ(r->getPadKind(99), 0);

    EXPECT_EQ(saveBytes(*r), bytes);

    r->unload();
    EXPECT_EQ(r->getListNum(), 0u);
    EXPECT_EQ(r->getResourceSize(), 0u);
    EXPECT_EQ(r->getBaseFps(), 0.0f);
}

TEST(VibrationResource, EmptyListLoadsAndSaves)
{
    const std::string bytes = test_vib::file({});
    bool loaded = false;
    VibrationPtr r = loadBytes(bytes, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(r->getListNum(), 0u);
    EXPECT_EQ(saveBytes(*r), bytes);
}

TEST(VibrationResource, RefusesDamagedFiles)
{
    const std::string good = test_vib::file(sampleEntries());
    const std::size_t dataAt = test_vib::kHeaderSize;
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto with32 = [&](std::size_t at, uint32_t v) {
        std::string b = good;
        test_vib::set32(b, at, v);
        return b;
    };
    std::string kindTwo = good;
    // Entry 1's pad part: kind 2 with its record far outside.
    test_vib::set32(kindTwo, dataAt + 16, 2u | (0xFFFFu << 8));
    std::string listPast = good;
    listPast[14] = char(0xFF); // 255 entries in a small block
    const Case cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 15)},
        {"magic", with32(0, 0x00424957)},
        {"version", with32(4, 0x20110825)},
        {"data size past the end", with32(8, uint32_t(good.size()))},
        {"list past the data", listPast},
        {"pad record past the data", with32(dataAt, 1u | (uint32_t(good.size()) << 8))},
        {"camera record straddling the end",
         with32(dataAt + 4, 1u | (uint32_t(good.size() - dataAt - test_vib::kRecordSize + 1) << 8))},
        {"record of an unknown kind past the data", kindTwo},
    };
    for (const Case& c : cases) {
        bool loaded = true;
        VibrationPtr r = loadBytes(c.bytes, &loaded);
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(r->getListNum(), 0u) << c.name;
    }
    // Every cut of the file fails too.
    for (std::size_t size = 0; size < good.size(); ++size) {
        bool loaded = true;
        loadBytes(good.substr(0, size), &loaded);
        EXPECT_FALSE(loaded) << size;
    }
}

TEST(VibrationResource, SaveReportsAShortWrite)
{
    VibrationPtr r = loadBytes(test_vib::file(sampleEntries()));
    char small[20];
    KxMemoryStream stream(small, sizeof(small), KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(r->save(&stream));
}
