#include "engine/ai/navdata/ai_dynamic_layout.h"

#include <gtest/gtest.h>

#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;

std::vector<PathDesc> fixture()
{
    return {{boxAt(1, 2, 3, 4), "door", 4}, {boxAt(-5, 0, 1, 1), "", 0}};
}

TEST(DynamicLayout, LoadsEveryFieldAndSavesTheSameBytes)
{
    const Bytes file = dpthFile(fixture());
    rAIDynamicLayout layout;
    EXPECT_EQ(layout.getAttr(), 0x16u);
    ASSERT_TRUE(loadFrom(layout, file));
    ASSERT_EQ(layout.mNumberOfPath, 2u);
    EXPECT_STREQ(layout.getObjPath(0)->mName.getText(), "door");
    EXPECT_EQ(layout.getObjPath(0)->mOBB.coord.m[3][0], 1.0f);
    EXPECT_EQ(layout.getObjPath(0)->mOBB.coord.m[3][2], 2.0f);
    EXPECT_EQ(layout.getObjPath(0)->mOBB.extent.x, 3.0f);
    EXPECT_EQ(layout.getObjPath(0)->mOBB.extent.z, 4.0f);
    EXPECT_TRUE(layout.getObjPath(1)->mName.isEmpty());
    EXPECT_EQ(layout.getObjPath(2), nullptr);
    EXPECT_EQ(saveOf(layout), file);
}

TEST(DynamicLayout, NameLengthZeroKeepsAnEmptyNameAndTheNextRecordFollows)
{
    std::vector<PathDesc> paths = fixture();
    paths[0].length = 0;
    paths[0].name = "box";
    rAIDynamicLayout layout;
    ASSERT_TRUE(loadFrom(layout, dpthFile(paths)));
    EXPECT_TRUE(layout.getObjPath(0)->mName.isEmpty());
    EXPECT_EQ(layout.getObjPath(1)->mOBB.coord.m[3][0], -5.0f);
    // An unnamed path saves its length 0 and one zero byte.
    paths[0].name = "";
    EXPECT_EQ(saveOf(layout), dpthFile(paths));
}

TEST(DynamicLayout, RefusesOtherMagicAndVersionsAndKeepsItsPaths)
{
    const struct {
        uint32_t magic;
        uint32_t version;
    } cases[] = {{0x00485044, 0}, {0x00485044, 2}, {0x00594157, 1}};
    for (const auto& c : cases) {
        rAIDynamicLayout layout;
        ASSERT_TRUE(loadFrom(layout, dpthFile(fixture())));
        EXPECT_FALSE(loadFrom(layout, dpthFile({}, c.magic, c.version)));
        EXPECT_EQ(layout.mNumberOfPath, 2u);
    }
}

TEST(DynamicLayout, CountZeroEmptiesAndCountPastTheDataIsRefused)
{
    rAIDynamicLayout layout;
    ASSERT_TRUE(loadFrom(layout, dpthFile(fixture())));
    ASSERT_TRUE(loadFrom(layout, dpthFile({})));
    EXPECT_EQ(layout.mNumberOfPath, 0u);
    EXPECT_EQ(layout.mpObjPath, nullptr);

    ASSERT_TRUE(loadFrom(layout, dpthFile(fixture())));
    Bytes file = dpthFile(fixture());
    file[8] = 3; // three paths, two present
    EXPECT_FALSE(loadFrom(layout, file));
    EXPECT_EQ(layout.mNumberOfPath, 0u);
}

TEST(DynamicLayout, TruncatedPathReadsZeros)
{
    Bytes file = dpthFile(fixture());
    file.resize(file.size() - 3); // into the last name length
    rAIDynamicLayout layout;
    ASSERT_TRUE(loadFrom(layout, file));
    EXPECT_EQ(layout.getObjPath(1)->mOBB.extent.z, 1.0f);
    EXPECT_TRUE(layout.getObjPath(1)->mName.isEmpty());
}

TEST(DynamicLayout, SetterCopiesAndResizeMakesDefaults)
{
    rAIDynamicLayout layout;
    layout.resizeObjPath(2);
    rAIDynamicLayout::ObjPath source;
    source.mName = "gate";
    source.mOBB.extent = KxVector3{1, 2, 3};
    source.mOBB.extent.w = 5.0f;
    layout.setObjPath(&source, 1);
    layout.setObjPath(&source, 2); // out of range: nothing
    EXPECT_STREQ(layout.getObjPath(1)->mName.getText(), "gate");
    EXPECT_EQ(layout.getObjPath(1)->mOBB.extent.y, 2.0f);
    EXPECT_EQ(layout.getObjPath(1)->mOBB.extent.w, 0.0f);
    EXPECT_TRUE(layout.getObjPath(0)->mName.isEmpty());
}

} // namespace
