#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "game/game_systems/vyr_render.h"

namespace {

// The frame-rate option's modes: 30, 60 and 120 frames a second, 30 for
// anything else; choosing one caps the main system's frames.
TEST(VyrRender, FrameRateModeCapsTheMainSystemsFrames)
{
    sMain main;
    sVyrRender render;
    EXPECT_EQ(render.getFrameRateMode(), 2) << "variable by default";
    const struct {
        int32_t mode;
        uint32_t fps;
    } cases[] = {{0, 30}, {1, 60}, {2, 120}, {3, 30}, {7, 30}, {-1, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(sVyrRender::getFrameRateLimit(c.mode), c.fps) << c.mode;
        render.setFrameRateMode(c.mode);
        EXPECT_EQ(render.getFrameRateMode(), c.mode);
        EXPECT_EQ(main.getMaxFps(), float(c.fps)) << c.mode;
    }
}

} // namespace
