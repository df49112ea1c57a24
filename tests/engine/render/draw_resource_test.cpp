#include "engine/render/draw_resource.h"

#include <gtest/gtest.h>

#include "engine/core/object/crc32.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// Counts its destructions.
class Probe : public nDraw::Resource {
public:
    explicit Probe(int* deaths) : mpDeaths(deaths) {}
    ~Probe() override { ++*mpDeaths; }

private:
    int* mpDeaths;
};

using DrawResource = kx::test::RenderFixture;

} // namespace

TEST_F(DrawResource, TwoReleasesAfterOneAddRefDelete)
{
    int deaths = 0;
    Probe* probe = new Probe(&deaths);
    EXPECT_EQ(probe->getRefCount(), 1);
    EXPECT_EQ(probe->getRefFrame(), -1);
    EXPECT_EQ(probe->getCRC(), 0u);
    EXPECT_TRUE(probe->tryAddRef());
    EXPECT_EQ(probe->getRefCount(), 2);
    probe->release();
    EXPECT_EQ(deaths, 0);
    probe->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(DrawResource, DropToTheLastHolderMarksInTheSameStep)
{
    int deaths = 0;
    Probe* probe = new Probe(&deaths);
    ASSERT_TRUE(probe->tryAddRef());
    ASSERT_TRUE(probe->tryAddRef());
    EXPECT_EQ(probe->decRefOrMarkDestroyed(2), 2) << "two holders stay";
    EXPECT_EQ(probe->decRefOrMarkDestroyed(2), nDraw::Resource::kDestroying);
    EXPECT_FALSE(probe->tryAddRef());
    EXPECT_EQ(deaths, 0) << "marking deletes nothing";
    delete probe;
}

TEST_F(DrawResource, AddRefFailsWhileDestroying)
{
    int deaths = 0;
    Probe* probe = new Probe(&deaths);
    EXPECT_FALSE(probe->tryMarkDestroyed(2));
    EXPECT_TRUE(probe->tryMarkDestroyed(1));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(probe->tryAddRef());
        EXPECT_EQ(probe->getRefCount(), nDraw::Resource::kDestroying);
    }
    delete probe;
}

TEST_F(DrawResource, ReleaseDefersUntilTheFramePastTheStamp)
{
    int deaths = 0;
    Probe* probe = new Probe(&deaths);
    frame();
    frame();
    const int32_t now = int32_t(render().getFrame());
    probe->setRefFrame(now + 1);
    probe->release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(render().getDeferredCount(), 1u);
    frame(); // now + 1: the stamp itself
    EXPECT_EQ(deaths, 0);
    frame(); // first frame past the stamp
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(render().getDeferredCount(), 0u);

    Probe* old = new Probe(&deaths);
    old->setRefFrame(now - 1);
    old->release();
    EXPECT_EQ(deaths, 2) << "a stamp already past deletes at once";
}

TEST(DrawResourceShutdown, RenderSystemDeletesWhatIsStillDeferred)
{
    int deaths = 0;
    {
        sRender render(platform::gfx::createReferenceDevice(kx::test::referenceParameters(64, 64)), 64, 64, 0);
        Probe* probe = new Probe(&deaths);
        probe->setRefFrame(1000);
        probe->release();
        EXPECT_EQ(render.getDeferredCount(), 1u);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(sRender::mpInstance, nullptr);
}

TEST(DrawResourceKey, WordsFeedTheirBytesMostSignificantFirst)
{
    const uint8_t forward[4] = {1, 2, 3, 4};
    const uint8_t backward[4] = {4, 3, 2, 1};
    // The byte-wise CRC from the core library is the independent side.
    EXPECT_EQ(nDraw::Resource::crc32(forward, 4), calcCrc32(std::span(backward, 4), 0xFFFFFFFF));
    EXPECT_NE(nDraw::Resource::crc32(forward, 4), calcCrc32(std::span(forward, 4), 0xFFFFFFFF));
    EXPECT_EQ(nDraw::Resource::crc32(forward, 3), calcCrc32(std::span(forward, 3), 0xFFFFFFFF));
    EXPECT_EQ(nDraw::Resource::crc32(forward, 0), 0xFFFFFFFFu);
}
