#include <gtest/gtest.h>

#include "engine/render/draw.h"

namespace {

TEST(Draw, SplitCopiesTheFilterAndAppendKeepsWorkerOrder)
{
    cDraw main;
    main.setView(3);
    main.setLayerMask(0x0F);
    main.setFilter(0x30, 0x10);
    ASSERT_TRUE(main.addTag(1, 100));
    cDraw workers[3];
    workers[1].addTag(77, 77); // left over from an earlier frame
    cDraw* lists[3] = {&workers[0], &workers[1], &workers[2]};
    main.splitLists(lists, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(workers[i].getWorkerNo(), i);
        EXPECT_EQ(workers[i].getView(), 3u);
        EXPECT_EQ(workers[i].getLayerMask(), 0x0F);
        EXPECT_EQ(workers[i].getFilterMask(), 0x30);
        EXPECT_EQ(workers[i].getFilterValue(), 0x10);
        EXPECT_EQ(workers[i].getTagNum(), 0u);
    }
    workers[2].addTag(20, 2);
    workers[0].addTag(10, 0);
    workers[2].addTag(21, 2);
    workers[1].addTag(11, 1);
    main.appendLists(lists, 3);
    const cDraw::Tag expected[] = {{1, 100}, {10, 0}, {11, 1}, {20, 2}, {21, 2}};
    ASSERT_EQ(main.getTagNum(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(main.getTags()[i].mKey, expected[i].mKey) << i;
        EXPECT_EQ(main.getTags()[i].mValue, expected[i].mValue) << i;
    }
    EXPECT_EQ(workers[2].getTagNum(), 0u);
}

TEST(Draw, FullListRefusesAndCountsTags)
{
    cDraw list;
    for (uint32_t i = 0; i < cDraw::kMaxTag; ++i)
        ASSERT_TRUE(list.addTag(i, 0));
    EXPECT_FALSE(list.addTag(0, 0));
    EXPECT_EQ(list.getDroppedTagNum(), 1u);
    EXPECT_EQ(list.getTagNum(), cDraw::kMaxTag);
}

} // namespace
