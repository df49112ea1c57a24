#include "engine/render/query.h"

#include <gtest/gtest.h>

#include "tests/fixtures/render_fixture.h"

namespace {

using QueryTest = kx::test::RenderFixture;

uint32_t countCommands(platform::gfx::ReferenceDevice& device, const std::string& prefix)
{
    uint32_t n = 0;
    for (const std::string& command : device.getCommands())
        n += command.rfind(prefix, 0) == 0;
    return n;
}

} // namespace

TEST_F(QueryTest, RingKeepsOneSlotFree)
{
    nDraw::OcclusionQuery query;
    ASSERT_TRUE(query.hasQueries());
    device().scriptQueries({{5, 1}, {5, 2}, {5, 3}});
    for (int frame = 0; frame < 3; ++frame) {
        query.begin();
        query.end();
    }
    device().clearCommands();
    query.begin();
    query.end();
    EXPECT_EQ(countCommands(device(), "Query"), 0u) << "a fourth frame is not measured";
}

TEST_F(QueryTest, ResultsArriveInOrderWithTheirFrames)
{
    nDraw::OcclusionQuery query;
    device().scriptQueries({{1, 40}, {0, 7}});
    int32_t frame = -1;
    EXPECT_EQ(query.getResult(&frame), nDraw::Query::kNoResult) << "nothing pending";
    RenderFixture::frame();
    query.begin();
    query.end();
    RenderFixture::frame();
    query.begin();
    query.end();
    EXPECT_EQ(query.getResult(&frame), nDraw::Query::kNoResult) << "not finished yet";
    EXPECT_EQ(query.getResult(&frame), 40u);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(query.getResult(&frame), 7u);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(query.getResult(), nDraw::Query::kNoResult);
}

TEST_F(QueryTest, EndWithoutBeginDoesNothing)
{
    nDraw::OcclusionQuery query;
    device().clearCommands();
    query.end();
    EXPECT_EQ(countCommands(device(), "Query"), 0u);
    EXPECT_EQ(query.getResult(), nDraw::Query::kNoResult);
}

TEST_F(QueryTest, QueriesFollowADeviceReset)
{
    nDraw::OcclusionQuery query;
    EXPECT_EQ(render().resetDevice(kx::test::referenceParameters(64, 64)), platform::gfx::Result::Ok);
    ASSERT_TRUE(query.hasQueries());
    query.begin();
    query.end();
    EXPECT_EQ(query.getResult(), 0u);
}

TEST(QueryWithoutSupport, EveryCallDoesNothing)
{
    platform::gfx::ReferenceConfig config;
    config.caps.occlusionQueries = false;
    sRender render(std::make_unique<platform::gfx::ReferenceDevice>(config, kx::test::referenceParameters(8, 8)), 8, 8,
                   0);
    nDraw::OcclusionQuery query;
    EXPECT_FALSE(query.hasQueries());
    query.begin();
    query.end();
    EXPECT_EQ(query.getResult(), nDraw::Query::kNoResult);
}
