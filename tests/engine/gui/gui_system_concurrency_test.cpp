#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/gui/gui_system.h"

namespace {

// Text threads rent and free ranges and commands while the frame thread
// flips buffers and compacts; afterwards every count adds up.
TEST(GUISystemConcurrency, RentingAndFreeingWhileFramesCompact)
{
    constexpr uint32_t kThreads = 3;
    constexpr uint32_t kRanges = 16;
    sGUI gui(256, 256, 16384);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&gui, t] {
            sGUI::Range vertices[kRanges];
            sGUI::Range indices[kRanges];
            uint32_t seed = 17 + t;
            for (int step = 0; step < 3000; ++step) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t i = (seed >> 8) % kRanges;
                if ((seed >> 20) & 1) {
                    gui.allocVertexRange(&vertices[i], 1 + (seed >> 12) % 300);
                    gui.allocIndexRange(&indices[i], 1 + (seed >> 14) % 100);
                } else {
                    gui.freeVertexRange(&vertices[i]);
                    gui.freeIndexRange(&indices[i]);
                }
                sGUI::Command* chain = gui.allocCommands(1 + (seed >> 16) % 8);
                gui.freeCommands(&chain);
            }
            for (uint32_t i = 0; i < kRanges; ++i) {
                gui.freeVertexRange(&vertices[i]);
                gui.freeIndexRange(&indices[i]);
            }
        });
    }
    std::thread frames([&] {
        while (!stop.load()) {
            gui.requestCompaction();
            gui.beginFrame();
            gui.endFrame();
        }
    });
    for (std::thread& t : threads)
        t.join();
    stop = true;
    frames.join();
    EXPECT_EQ(gui.getVBBlankSize(), gui.getVBSize());
    EXPECT_EQ(gui.getIBBlankSize(), gui.getIBSize());
    EXPECT_EQ(gui.getFreeCommandNum(), gui.getCommandCapacity());
    EXPECT_EQ(gui.getVertexRangeHead()->mpNext, nullptr);
}

} // namespace
