#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/render/draw.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

class TagUnit : public cUnit {
public:
    explicit TagUnit(uint32_t id) : mId(id)
    {
        setDrawMode(1);
        setState(STATE_ACTIVE);
    }
    void draw(cDraw* list) override
    {
        // Several tags per unit, each into the list of the running thread.
        for (uint32_t i = 0; i < 4; ++i)
            list->addTag(mId, i);
    }
    uint32_t mId;
};

using UnitDrawConcurrency = UnitSystemFixture;

TEST_F(UnitDrawConcurrency, ParallelDrawWritesEachWorkersOwnList)
{
    main->setJobThreadNum(4);
    frame();
    for (uint32_t i = 0; i < 400; ++i)
        units->addBottom(i % 3, new TagUnit(i), 0);
    for (int round = 0; round < 5; ++round) {
        cDraw list;
        units->draw(&list);
        ASSERT_EQ(list.getTagNum(), 1600u);
        std::vector<uint32_t> ids;
        for (const cDraw::Tag& t : list.getTags())
            ids.push_back(t.mKey);
        std::sort(ids.begin(), ids.end());
        for (uint32_t i = 0; i < 400; ++i)
            EXPECT_EQ(ids[i * 4 + 3], i);
    }
}

} // namespace
