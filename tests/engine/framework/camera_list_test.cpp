#include "engine/framework/camera_list.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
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

// Format 3 vector keys: x, y, z as f32, then the span to the next key.
std::string vectorKeys(std::initializer_list<std::array<float, 4>> keys)
{
    std::string out;
    for (const auto& k : keys) {
        for (int i = 0; i < 3; ++i)
            test_lcm::putF(out, k[i]);
        test_lcm::put32(out, uint32_t(k[3]));
    }
    return out;
}

// Format 3 float keys: the value, then the span.
std::string floatKeys(std::initializer_list<std::array<float, 2>> keys)
{
    std::string out;
    for (const auto& k : keys) {
        test_lcm::putF(out, k[0]);
        test_lcm::put32(out, uint32_t(k[1]));
    }
    return out;
}

// 21 frames: the eye moves (0, 0, 0) -> (10, 20, 30) -> (10, 0, 30) over
// spans of 10; the field of view 40 -> 80 over 20 frames.
test_lcm::Cut keyedCut()
{
    test_lcm::Cut c = sampleCut();
    c.frames = 21;
    c.keys[0] = {3, vectorKeys({{0, 0, 0, 10}, {10, 20, 30, 10}, {10, 0, 30, 0}})};
    c.fovKeys = {3, floatKeys({{40, 20}, {80, 0}})};
    return c;
}

} // namespace

TEST(CameraList, KeyedTracksPlayThroughTheMotionCodec)
{
    bool loaded = false;
    ListPtr list = loadBytes(test_lcm::file({keyedCut()}), &loaded);
    ASSERT_TRUE(loaded);
    const rCameraList::Cut& cut = *list->getCut(0);
    const struct {
        float frame;
        KxVector4 position;
        float fov;
    } rows[] = {
        {0.0f, {0, 0, 0, 0}, 40.0f},     {5.0f, {5, 10, 15, 0}, 50.0f},  {10.0f, {10, 20, 30, 0}, 60.0f},
        {15.0f, {10, 10, 30, 0}, 70.0f}, {20.0f, {10, 0, 30, 0}, 80.0f}, {35.0f, {10, 0, 30, 0}, 80.0f},
    };
    for (const auto& row : rows) {
        const KxVector4 p = cut.getPosition(row.frame);
        EXPECT_FLOAT_EQ(p.x, row.position.x) << row.frame;
        EXPECT_FLOAT_EQ(p.y, row.position.y) << row.frame;
        EXPECT_FLOAT_EQ(p.z, row.position.z) << row.frame;
        EXPECT_FLOAT_EQ(cut.getFov(row.frame), row.fov) << row.frame;
    }
    EXPECT_EQ(cut.getTarget(7.0f).z, 9.0f) << "constant tracks stay constant";

    // One cursor stepped forward and back answers as fresh ones do.
    cTrackCursor eye, fov;
    eye.initVector(list.get(), cut.getTrack(rCameraList::kPositionTrack));
    fov.initScalar(list.get(), cut.getTrack(rCameraList::kFovTrack));
    for (float frame : {0.0f, 3.0f, 12.0f, 19.5f, 20.0f, 14.0f, 2.0f, 11.0f}) {
        EXPECT_FLOAT_EQ(eye.evalVector(frame).y, cut.getPosition(frame).y) << frame;
        EXPECT_FLOAT_EQ(fov.evalScalar(frame), cut.getFov(frame)) << frame;
    }

    // A list loaded anew is read through its new tracks, never the old.
    test_lcm::Cut moved = keyedCut();
    moved.keys[0] = {3, vectorKeys({{100, 0, 0, 20}, {300, 0, 0, 0}})};
    std::string bytes = test_lcm::file({moved});
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(list->load(&stream));
    EXPECT_FLOAT_EQ(eye.evalVector(10.0f).x, 200.0f);
    list->unload();
    EXPECT_EQ(eye.evalVector(10.0f).x, 0.0f);
}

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
        {"position keys without a span-0 key", cutWith([](test_lcm::Cut& c) {
             c.keys[0] = {3, vectorKeys({{0, 0, 0, 10}, {1, 1, 1, 10}})};
         })},
        {"a vector format above 15", cutWith([](test_lcm::Cut& c) {
             c.keys[1] = {16, vectorKeys({{0, 0, 0, 0}})};
         })},
        {"fewer per-frame keys than frames", cutWith([](test_lcm::Cut& c) {
             c.keys[2] = {8, std::string(12 * 29, '\0')};
         })},
        {"quantised keys without their block", cutWith([](test_lcm::Cut& c) {
             c.keys[0] = {4, std::string(8, '\0')};
         })},
        {"field-of-view keys without a span-0 key", cutWith([](test_lcm::Cut& c) {
             c.fovKeys = {3, floatKeys({{1, 4}, {2, 4}})};
         })},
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
