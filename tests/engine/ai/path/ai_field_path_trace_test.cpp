#include "engine/ai/path/ai_field_path_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/path/ai_sv_open_field.h"
#include "tests/engine/ai/path/open_field_world.h"

namespace {

using T = cAIPathTrace;
using FieldPoint = cAIFieldPathTrace::FieldTracePoint;

class FieldTrace : public ai_test::OpenFieldWorld {
protected:
    void SetUp() override
    {
        OpenFieldWorld::SetUp();
        centreOn(2, 2);
        mpField->update();
        mTrace.mpOpenField = mpField;
        mTrace.mbStartRevision = 0;
        mTrace.mbEndRevision = 0;
    }
    // The block a stored position lies in.
    static uint32_t blockAt(const KxVector3& p) { return uint32_t(p.z / 10.0f) * 5 + uint32_t(p.x / 10.0f); }
    const FieldPoint* point(uint32_t i) const { return static_cast<const FieldPoint*>(mTrace.getPoint(i)); }

    cAIFieldPathTrace mTrace;
};

TEST_F(FieldTrace, SearchesAcrossCellsAndKeepsEachPointsCell)
{
    for (const bool curve : {false, true}) {
        SCOPED_TRACE(curve);
        mTrace.mEnableCurve = curve;
        const KxVector3 start{11, 0, 15}, end{39, 0, 35};
        ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
        mTrace.runAll();
        ASSERT_EQ(mTrace.getState(), T::STATE_FOUND);
        ASSERT_GT(mTrace.getPointNum(), 5u);
        for (uint32_t i = 0; i < mTrace.getPointNum(); ++i) {
            SCOPED_TRACE(i);
            const FieldPoint* p = point(i);
            ASSERT_TRUE(p->isKindOf(&FieldPoint::DTI()));
            // Curve samples carry the cell of their segment's first point.
            const KxVector3 at = curve ? mTrace.getPoint(i)->mPos : p->mPos;
            if (!curve) {
                EXPECT_EQ(p->mBlock, blockAt(at));
            }
            EXPECT_LT(p->mCellIndex, 9u);
            EXPECT_EQ(mpField->mpCell[p->mCellIndex].mBlock, p->mBlock);
        }
        EXPECT_EQ(point(0)->mBlock, 6u);
        EXPECT_EQ(point(mTrace.getPointNum() - 1)->mBlock, 18u);
        KxVector4 placed;
        mTrace.getPointPosition(&placed, 0);
        EXPECT_EQ(placed.x, 11.0f);
        mTrace.getPointPosition(&placed, 1000);
        EXPECT_EQ(placed.x, 0.0f);
    }
}

TEST_F(FieldTrace, PositionsRelativeToTheOriginComeBackInTheWorld)
{
    mTrace.mbUseOrigin = 1;
    mTrace.mOrigin = {100, 0, -50};
    const KxVector3 start{111, 0, -25}, end{139, 0, -25};
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    KxVector3 out;
    ASSERT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
    EXPECT_EQ(out.x, 111.0f);
    EXPECT_EQ(out.z, -25.0f);
    const KxVector3 at{111, 0, -25};
    ASSERT_EQ(mTrace.getNextPosition(&out, &at, 0.5f, true), T::NEXT_TARGET);
    EXPECT_EQ(out.x, 115.0f);
}

TEST_F(FieldTrace, AnAgentOutsideTheWindowDropsTheRoute)
{
    const KxVector3 start{11, 0, 25}, end{39, 0, 25}, away{45, 0, 25};
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    KxVector3 out;
    EXPECT_EQ(mTrace.getNextPosition(&out, &away, 0.5f, false), T::NEXT_REPLAN);
    EXPECT_EQ(mTrace.getPointNum(), 0u);
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    EXPECT_EQ(mTrace.getNextPosition(&out, &away, 0.5f, false), T::NEXT_REPLAN);
}

TEST_F(FieldTrace, UnloadingABlockOfTheRouteDropsIt)
{
    struct Case {
        uint32_t progress;
        uint32_t expected;
    };
    // Points 0-2 lie on block 11, 3-5 on 12, 6-8 on 13; the window moves
    // off block 11. The point just passed counts too.
    const Case cases[] = {{3, T::NEXT_REPLAN}, {4, T::NEXT_TARGET}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        centreOn(2, 2);
        mpField->reset();
        mpField->update();
        mpField->mResetCount = 0;
        const KxVector3 start{11, 0, 25}, end{39, 0, 25};
        ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
        mTrace.runAll();
        ASSERT_EQ(mTrace.getPointNum(), 10u);
        mTrace.mProgressIndex = c.progress;
        centreOn(3, 2);
        ASSERT_TRUE(settle());
        ASSERT_FALSE(mpField->hasBlock(11));
        KxVector3 out;
        const KxVector3 here{25, 0, 25};
        EXPECT_EQ(mTrace.getNextPosition(&out, &here, 0.5f, false), c.expected);
    }
}

TEST_F(FieldTrace, AShiftBeforeTheSearchRanDropsTheRoute)
{
    // The start lies on block 11, which leaves the window.
    const KxVector3 start{11, 0, 25}, end{29, 0, 25};
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    centreOn(3, 2);
    ASSERT_TRUE(settle());
    KxVector3 out;
    EXPECT_EQ(mTrace.getNextPosition(&out, &end, 0.5f, false), T::NEXT_REPLAN);
    EXPECT_EQ(mTrace.getNextPosition(&out, &end, 0.5f, false), T::NEXT_NONE);
    const KxVector3 from{21, 0, 25};
    ASSERT_TRUE(mTrace.setRoute(&from, &end, 0));
    EXPECT_EQ(mTrace.getNextPosition(&out, &from, 0.5f, false), T::NEXT_TARGET);
}

TEST_F(FieldTrace, AWindowResetDropsTheRouteOnce)
{
    const KxVector3 start{11, 0, 25}, end{39, 0, 25};
    KxVector3 out;
    // Before its search ran: the nodes went with the reset, the search never
    // sees them.
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    mpField->reset();
    mpField->update();
    EXPECT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_REPLAN);
    // A route set after a reset runs.
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    EXPECT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
    mpField->reset();
    mpField->update();
    ASSERT_EQ(mpField->mResetCount, 2u);
    EXPECT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_REPLAN);
    ASSERT_TRUE(mTrace.setRoute(&start, &end, 0));
    EXPECT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
    EXPECT_EQ(mTrace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
}

} // namespace
