#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/sync_point.h"
#include "engine/render/draw.h"
#include "engine/render/draw_resource.h"
#include "engine/render/query.h"
#include "engine/render/render_system.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using platform::gfx::CLEAR_TARGET;

// Clears keyed by the red byte, then what the device presented.
std::vector<std::string> clearsAndPresents(platform::gfx::ReferenceDevice& device)
{
    std::vector<std::string> out;
    for (const std::string& line : device.getCommands()) {
        if (line.rfind("Clear", 0) == 0)
            out.push_back("C" + std::to_string(std::stoul(line.substr(line.find("0x") + 4, 2), nullptr, 16)));
        else if (line.rfind("Present", 0) == 0)
            out.push_back("P");
    }
    return out;
}

void clearWithRed(cDraw& list, uint32_t red)
{
    const float color[4] = {float(red) / 255.0f, 0, 0, 1};
    ASSERT_TRUE(list.clear(CLEAR_TARGET, color, 1.0f, 0));
}

class RenderFrame : public kx::test::RenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render().createFrameMemory(1u << 20));
        render().setRecordHook(&RenderFrame::recordHook, this);
        device().clearCommands();
    }

    static void recordHook(cDraw& list, void* self) { static_cast<RenderFrame*>(self)->recorder(list); }

    void runFrame()
    {
        render().beginFrame();
        render().move();
        render().endFrame();
    }

    std::function<void(cDraw&)> recorder = [this](cDraw& list) { clearWithRed(list, render().getFrame()); };
};

TEST_F(RenderFrame, PresentsItsOwnFrameWithoutTheRenderingThreadAndThePreviousWithIt)
{
    for (int i = 0; i < 3; ++i)
        runFrame();
    EXPECT_EQ(clearsAndPresents(device()), (std::vector<std::string>{"C1", "P", "C2", "P", "C3", "P"}));

    device().clearCommands();
    render().setParallelRendering(true);
    for (int i = 0; i < 3; ++i)
        runFrame();
    // Frame 4 submits what frame 3 recorded in the other half.
    EXPECT_EQ(clearsAndPresents(device()), (std::vector<std::string>{"C3", "P", "C4", "P", "C5", "P"}));
    EXPECT_EQ(render().getFramesInFlight(), 2u);
}

TEST_F(RenderFrame, PendingDisplayChangeRecordsAndSubmitsNothing)
{
    for (bool thread : {false, true}) {
        render().setParallelRendering(thread);
        runFrame();
        render().requestDisplayChange(0x4);
        device().clearCommands();
        for (int i = 0; i < 3; ++i)
            runFrame();
        EXPECT_TRUE(clearsAndPresents(device()).empty()) << thread;
        EXPECT_EQ(render().getDraw().getTagNum(), 1u) << "the last recorded list stays";
        render().clearDisplayChange();
    }
}

TEST_F(RenderFrame, FrameSkipPresentsNothingWhileTheSubmissionIsLate)
{
    render().setParallelRendering(true);
    // The first frame completes whatever the machine's load; only then may
    // frames be skipped.
    runFrame();
    render().setFrameSkip(true);
    platform::Event release(true);
    render().setSubmitHook([&] { release.wait(); });
    runFrame(); // the submission of frame 1 now hangs
    const uint32_t frame = render().getFrame();
    EXPECT_TRUE(render().isInFrame());
    render().beginFrame();
    EXPECT_EQ(render().getFrame(), frame) << "a skipped frame does not advance";
    render().endFrame();
    EXPECT_EQ(clearsAndPresents(device()), (std::vector<std::string>{"P"}));
    release.set();
    // Each later frame polls within its own budget until the submission
    // is through.
    for (int i = 0; i < 1000 && render().isInFrame(); ++i) {
        render().beginFrame();
        render().endFrame();
    }
    EXPECT_FALSE(render().isInFrame());
    EXPECT_EQ(clearsAndPresents(device()), (std::vector<std::string>{"P", "C1", "P"}));
    render().setSubmitHook(nullptr);
    runFrame();
    EXPECT_EQ(render().getFrame(), frame + 1);
}

int gFramePointCalls = 0;
void countFramePoint(int32_t)
{
    ++gFramePointCalls;
}

TEST_F(RenderFrame, FrameBeginRunsTheCallsQueuedAtSyncPointFive)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    sSyncPoint::mpInstance = &points;
    points.queue<&countFramePoint>(5, int32_t(0));
    points.queue<&countFramePoint>(4, int32_t(0));
    runFrame();
    EXPECT_EQ(gFramePointCalls, 1) << "point 5 only";
    EXPECT_EQ(points.getCurrentPoint(), 5);
    sSyncPoint::mpInstance = nullptr;
}

TEST_F(RenderFrame, ZeroTagEndsTheWalkAndBranchesSubmitInPlace)
{
    const struct {
        bool inBranch;
        std::vector<std::string> expected;
    } cases[] = {
        // At the root: pass 4 is never reached.
        {false, {"C2", "C4", "C3", "C1", "P"}},
        // Inside the inner branch: nothing after it, at any level.
        {true, {"C2", "C4", "P"}},
    };
    for (const auto& c : cases) {
        recorder = [&](cDraw& list) {
            list.setScenePass(3);
            clearWithRed(list, 1);
            list.setScenePass(2);
            list.beginBranch(1, "Outer");
            list.setScenePass(0);
            clearWithRed(list, 2);
            list.beginBranch(1, "Inner");
            list.setScenePass(5);
            clearWithRed(list, 3);
            list.setScenePass(1);
            clearWithRed(list, 4);
            if (c.inBranch)
                list.addTag(4u << 27, 0);
            list.endBranch();
            list.endBranch();
            if (!c.inBranch)
                list.addTag(4u << 27, 0);
            list.setScenePass(6);
            clearWithRed(list, 5);
        };
        runFrame();
        EXPECT_EQ(clearsAndPresents(device()), c.expected) << c.inBranch;
        EXPECT_EQ(render().getDraw().getTotalTagNum(), 8u);
        device().clearCommands();
    }
}

TEST_F(RenderFrame, QueryCommandsIssueOnSubmissionAndKeepTheQueryAlive)
{
    nDraw::OcclusionQuery query;
    recorder = [&](cDraw& list) {
        list.beginQuery(&query);
        clearWithRed(list, 1);
        list.endQuery(&query);
    };
    device().clearCommands();
    runFrame();
    std::vector<std::string> order;
    for (const std::string& line : device().getCommands())
        if (line.rfind("QueryBegin", 0) == 0 || line.rfind("Clear", 0) == 0 || line.rfind("QueryEnd", 0) == 0)
            order.push_back(line.substr(0, line.find(' ')));
    // The last QueryEnd is the idle wait's event query.
    EXPECT_EQ(order, (std::vector<std::string>{"QueryBegin", "Clear", "QueryEnd", "QueryEnd"}));
    EXPECT_EQ(query.getRefFrame(), int32_t(render().getFrame() + 1));
}

TEST_F(RenderFrame, BranchesNestedBeyondTheSubmitDepthStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Five levels in the main list and four more in a worker list.
    recorder = [](cDraw& list) {
        for (int i = 0; i < 5; ++i)
            list.beginBranch(1, "Main");
        cDraw worker;
        cDraw* workers[1] = {&worker};
        list.splitLists(workers, 1);
        for (int i = 0; i < 4; ++i)
            worker.beginBranch(1, "Worker");
        clearWithRed(worker, 9);
        for (int i = 0; i < 4; ++i)
            worker.endBranch();
        list.appendLists(workers, 1);
        for (int i = 0; i < 5; ++i)
            list.endBranch();
    };
    EXPECT_DEATH(runFrame(), "nested deeper than 8");
}

TEST_F(RenderFrame, ResetDeletesEveryDeferredResource)
{
    struct Counted : nDraw::Resource {
        explicit Counted(int* deaths) : mpDeaths(deaths) {}
        ~Counted() override { ++*mpDeaths; }
        int* mpDeaths;
    };
    int deaths = 0;
    auto* resource = new Counted(&deaths);
    resource->setRefFrame(int32_t(render().getFrame()) + 5);
    resource->release();
    runFrame();
    EXPECT_EQ(deaths, 0);
    render().reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(render().getDeferredCount(), 0u);
}

} // namespace
