#include "engine/render/pattern_animation.h"

#include <gtest/gtest.h>

namespace {

TEST(PatternAnimation, StepsWrapClampAndStop)
{
    struct Row {
        const char* name;
        uint16_t flags;
        float frame, step;
        float after;
        bool result;
    };
    // Four frames, the last one 3.
    const Row rows[] = {
        {"not playing", 0x0, 1.0f, 1.0f, 1.0f, true},
        {"forward", 0x1, 1.0f, 0.5f, 1.5f, true},
        {"loop wraps", 0x3, 3.5f, 1.0f, 0.5f, true},
        {"loop of several counts", 0x3, 1.0f, 9.0f, 2.0f, true},
        {"end holds below the next frame", 0x1, 3.5f, 1.0f, 3.99999f, true},
        {"end stops", 0x9, 3.5f, 1.0f, 3.99999f, false},
        {"backwards", 0x5, 1.0f, 0.5f, 0.5f, true},
        {"backwards loop", 0x7, 0.5f, 1.0f, 3.5f, true},
        {"backwards loop of several counts", 0x7, 0.5f, 9.0f, 3.5f, true},
        {"backwards start holds", 0x5, 0.5f, 1.0f, 0.0f, true},
        {"backwards start stops", 0xD, 0.5f, 1.0f, 0.0f, false},
    };
    for (const Row& row : rows) {
        PatternAnimBlock anim{row.flags, 0, 4, 3, row.frame, row.step};
        EXPECT_EQ(stepPatternFrame(anim), row.result) << row.name;
        EXPECT_FLOAT_EQ(anim.frame, row.after) << row.name;
    }
    // A looping animation without frames stays at 0.
    PatternAnimBlock empty{0x3, 0, 0, 0, 0.0f, 1.0f};
    EXPECT_TRUE(stepPatternFrame(empty));
    EXPECT_EQ(empty.frame, 0.0f);
}

} // namespace
