#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/device_reference.h"

using namespace platform::gfx;

TEST(ReferenceDeviceConcurrency, ThreadsCreateLockBindAndReleaseTogether)
{
    PresentParameters p;
    p.backBufferWidth = 32;
    p.backBufferHeight = 32;
    p.backBufferFormat = Format::A8R8G8B8;
    ReferenceDevice device(ReferenceConfig(), p);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&device, t] {
            for (int i = 0; i < 100; ++i) {
                Texture* texture = nullptr;
                ASSERT_EQ(device.createTexture(8, 8, 0, 0, Format::A8R8G8B8, Pool::Managed, &texture), Result::Ok);
                LockedRect locked;
                ASSERT_EQ(texture->lockRect(0, 1, locked, nullptr, 0), Result::Ok);
                std::memset(locked.bits, int(t), 16);
                texture->unlockRect(0, 1);
                device.setTexture(t, texture);
                device.setRenderState(RenderState::ZEnable, t);
                Query* query = nullptr;
                device.createQuery(QueryType::Event, &query);
                query->issue(ISSUE_END);
                uint32_t done = 0;
                query->getData(&done, 4, 0);
                query->release();
                texture->release();
                if (i % 10 == 0)
                    (void)device.getCommands();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // The last object of each sampler unbound itself when released.
    EXPECT_EQ(device.getDefaultPoolCount(), 0u);
    EXPECT_EQ(device.getCommands().size(), 4u * 100 * 3);
}
