#include "engine/framework/camera_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "tests/engine/framework/lcm_writer.h"

namespace {

struct ListDeleter {
    void operator()(rCameraList* r) const { delete r; }
};
using ListPtr = std::unique_ptr<rCameraList, ListDeleter>;

ListPtr loadBytes(const std::string& bytes, bool* loaded)
{
    ListPtr list(new rCameraList);
    std::string copy = bytes;
    KxMemoryStream stream(copy.data(), uint32_t(copy.size()), KxMemoryStream::FLAG_READ);
    *loaded = list->load(&stream);
    return list;
}

test_lcm::Cut sampleCut()
{
    test_lcm::Cut c;
    c.frames = 30;
    c.fovType = 1;
    c.position[0] = 1.0f;
    c.position[1] = 2.0f;
    c.position[2] = 3.0f;
    c.target[2] = 9.0f;
    c.fov = 55.0f;
    return c;
}

} // namespace

TEST(CameraList, LoadsCutsInPlaceAndKeepsEmptyOnes)
{
    test_lcm::Cut withKeys = sampleCut();
    withKeys.keyData[0] = 8; // inside the file: kept as an offset
    withKeys.fovKeyData = 12;
    const std::string bytes = test_lcm::file({sampleCut(), std::nullopt, withKeys});
    bool loaded = false;
    ListPtr list = loadBytes(bytes, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(list->getExtension(), "lcm");
    EXPECT_EQ(list->getAttr(), 0x12u);
    EXPECT_EQ(list->getCutNum(), 3u);
    ASSERT_NE(list->getCut(0), nullptr);
    EXPECT_EQ(list->getCut(1), nullptr);
    ASSERT_NE(list->getCut(2), nullptr);
    EXPECT_EQ(list->getCut(3), nullptr);

    const rCameraList::Cut& cut = *list->getCut(2);
    EXPECT_EQ(cut.getFrameCount(), 30u);
    EXPECT_EQ(cut.getFovType(), 1u);
    const KxVector4 position = cut.getPosition(5.0f);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(cut.getTarget(0.0f).z, 9.0f);
    EXPECT_EQ(cut.getRotation(0.0f).w, 1.0f);
    EXPECT_EQ(cut.getFov(3.0f), 55.0f);

    cTrackCursor cursor;
    cursor.initVector(list.get(), list->getCut(0)->getTrack(rCameraList::kPositionTrack));
    EXPECT_EQ(cursor.mKeyData, 0u); // 0 stays none
    EXPECT_EQ(cursor.mKeyCount, 1u);
    cursor.initVector(list.get(), cut.getTrack(rCameraList::kPositionTrack));
    EXPECT_EQ(cursor.mKeyData, 8u);
    cursor.initScalar(list.get(), cut.getTrack(rCameraList::kFovTrack));
    EXPECT_EQ(cursor.mKeyData, 12u);

    list->unload();
    EXPECT_EQ(list->getCut(0), nullptr);
    EXPECT_FALSE(list->hasData());
}

TEST(CameraList, EmptyListLoads)
{
    bool loaded = false;
    ListPtr list = loadBytes(test_lcm::file({}), &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(list->getCutNum(), 0u);
    EXPECT_EQ(list->getCut(0), nullptr);
}

TEST(CameraList, RefusesFilesWhoseOffsetsLeaveTheFile)
{
    const std::string good = test_lcm::file({sampleCut()});
    const uint32_t size = uint32_t(good.size());
    auto cutWith = [](void (*edit)(test_lcm::Cut&)) {
        test_lcm::Cut c = sampleCut();
        edit(c);
        return test_lcm::file({c});
    };
    std::string cutPast = good;
    test_lcm::set32(cutPast, 8, size);
    std::string cutStraddling = good;
    test_lcm::set32(cutStraddling, 8, size - uint32_t(test_lcm::kCutSize) + 1);
    std::string countPast = good;
    countPast[6] = char(0x40);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version 4", test_lcm::file({sampleCut()}, 4)},
        {"magic", "LCX" + good.substr(3)},
        {"short header", good.substr(0, 7)},
        {"cut table past the end", countPast},
        {"cut past the end", cutPast},
        {"cut straddling the end", cutStraddling},
        {"position keys past the end", cutWith([](test_lcm::Cut& c) { c.keyData[0] = 0x7FFFFFFF; })},
        {"target second block past the end", cutWith([](test_lcm::Cut& c) { c.secondData[1] = 1000; })},
        {"rotation keys at the end", cutWith([](test_lcm::Cut& c) { c.keyData[2] = 8 + 4 + 172; })},
        {"field-of-view keys past the end", cutWith([](test_lcm::Cut& c) { c.fovKeyData = 0xFFFFFFFF; })},
    };
    for (const auto& c : cases) {
        bool loaded = true;
        ListPtr list = loadBytes(c.bytes, &loaded);
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(list->getCutNum(), 0u) << c.name;
        EXPECT_FALSE(list->hasData()) << c.name;
    }
    for (uint32_t cut = 0; cut < size; ++cut) {
        bool loaded = true;
        loadBytes(good.substr(0, cut), &loaded);
        EXPECT_FALSE(loaded) << cut;
    }
}
