#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/render/draw_resource.h"
#include "engine/render/external_region.h"
#include "engine/render/texture.h"
#include "tests/fixtures/region_host.h"
#include "tests/fixtures/render_fixture.h"

namespace {

class Counted : public nDraw::Resource {
public:
    explicit Counted(std::atomic<int>* deaths) : mpDeaths(deaths) {}
    ~Counted() override { mpDeaths->fetch_add(1); }

private:
    std::atomic<int>* mpDeaths;
};

using RenderConcurrency = kx::test::RenderFixture;

} // namespace

TEST_F(RenderConcurrency, ReferenceCountsHoldAcrossThreads)
{
    std::atomic<int> deaths{0};
    Counted* shared = new Counted(&deaths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (shared->tryAddRef())
                    shared->release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->getRefCount(), 1);
    EXPECT_EQ(deaths.load(), 0);
    shared->release();
    EXPECT_EQ(deaths.load(), 1);
}

TEST_F(RenderConcurrency, DeferredReleasesFromWorkersDieOnceAtFrameEnds)
{
    std::atomic<int> deaths{0};
    std::atomic<bool> done{false};
    constexpr int kPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                Counted* object = new Counted(&deaths);
                object->setRefFrame(int32_t(render().getFrame()) + 1);
                object->release();
            }
        });
    std::thread frames([&] {
        while (!done.load())
            frame();
    });
    for (std::thread& thread : threads)
        thread.join();
    done.store(true);
    frames.join();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(deaths.load(), 3 * kPerThread);
    EXPECT_EQ(render().getDeferredCount(), 0u);
}

TEST_F(RenderConcurrency, SharedTexturesComeAndGoFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                nDraw::Texture* texture = nDraw::Texture::createShared("g", "n", 16, 16, 1, 1, 39, 2, 0, 0);
                texture->release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(render().getSharedTextureCount(), 0u);
}

TEST_F(RenderConcurrency, RegionDestroyedWhilePresentingWaitsForThePresent)
{
    kx::test::HeadlessRegionHost host;
    auto* region = new nDraw::ExternalRegion(KxRect{0, 0, 64, 32}, true);
    std::atomic<bool> entered{false};
    std::atomic<bool> destroying{false};
    std::atomic<bool> presentReturned{false};
    // The present stays open until destruction has begun, and a little longer.
    device().setPresentHook([&] {
        entered.store(true);
        while (!destroying.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        presentReturned.store(true);
    });
    std::thread presenter([&] { EXPECT_EQ(region->present(), platform::gfx::Result::Ok); });
    while (!entered.load())
        std::this_thread::yield();
    destroying.store(true);
    region->release();
    EXPECT_TRUE(presentReturned.load()) << "destruction waited for the present";
    presenter.join();
    device().setPresentHook(nullptr);
    EXPECT_EQ(host.getDestroyed(), 1u);
    EXPECT_EQ(device().getDefaultPoolCount(), 0u);
}

TEST_F(RenderConcurrency, PaintPresentsWhileFramesRunAndRegionsComeAndGo)
{
    kx::test::HeadlessRegionHost host;
    ASSERT_TRUE(render().createFrameMemory(1u << 16));
    ASSERT_TRUE(render().addDisplay(77));
    render().setParallelRendering(true);
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        while (!stop.load())
            render().present();
    });
    for (int i = 0; i < 40; ++i) {
        auto* region = new nDraw::ExternalRegion(KxRect{0, 0, 64, 32}, true);
        frame();
        region->release();
        // Display changes remake the second display's chain meanwhile.
        if (i % 8 == 0)
            render().resetDevice(false, {uint32_t(640 + 8 * i), 480}, true);
        render().updateDisplay();
        frame();
    }
    stop.store(true);
    painter.join();
    render().reset();
    EXPECT_EQ(host.getDestroyed(), 40u);
}
