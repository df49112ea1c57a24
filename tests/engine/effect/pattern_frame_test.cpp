#include "engine/effect/pattern_frame.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectPatternFrame, BlendWrapAndNoBlendTable)
{
    struct Case {
        const char* name;
        uint16_t flags;
        uint16_t last;
        float a, b, t;
        uint32_t expected;
    };
    constexpr uint16_t on = kPatternAnimated;
    const Case cases[] = {
        {"blended rounds up", on, 9, 2.4f, 3.4f, 0.5f, 3},
        {"at previous step", on, 9, 2.4f, 3.4f, 0.0f, 2},
        {"loop past last wraps", on | kPatternLoops, 3, 3.6f, 3.6f, 0.0f, 0},
        {"no loop holds last", on, 3, 3.6f, 3.6f, 0.0f, 3},
        {"wrapped early shows a", on | kPatternLoops, 3, 3.4f, 0.4f, 0.25f, 3},
        {"wrapped late shows b", on | kPatternLoops, 3, 3.4f, 0.4f, 0.75f, 0},
        {"backwards blends down", on | kPatternBackwards, 9, 5.0f, 4.0f, 0.75f, 4},
        {"backwards wrapped", on | kPatternBackwards, 9, 0.2f, 8.2f, 0.25f, 0},
        {"backwards wrapped late", on | kPatternBackwards, 9, 0.2f, 8.2f, 0.5f, 8},
        {"curve always blends", on | kPatternFromCurve, 9, 6.0f, 2.0f, 0.5f, 4},
        {"negative gives last", on, 5, -2.0f, -2.0f, 0.0f, 5},
        {"small negative is frame 0", on, 5, -0.4f, -0.4f, 0.0f, 0},
        {"no blend keeps previous past last", on | kPatternNoBlend, 3, 7.9f, 1.0f, 1.0f, 7},
        {"not animated truncates", 0, 3, 2.9f, 0.0f, 1.0f, 2},
    };
    for (const Case& c : cases) {
        const PatternAnim anim{c.flags, 0, uint16_t(c.last + 1), c.last};
        EXPECT_EQ(selectPatternFrame(anim, c.a, c.b, c.t), c.expected) << c.name;
    }
}

TEST(GradientWeight, EveryModeTable)
{
    struct Case {
        uint32_t mode, knee, last;
        std::vector<float> weights; // i = 0 .. size-1
    };
    const Case cases[] = {
        {0, 2, 4, {0, 0, 0, 0, 0}},
        {1, 0, 4, {0, 0.25f, 0.5f, 0.75f, 1, 1}},
        {2, 2, 6, {0, 0.5f, 1, 0.75f, 0.5f, 0.25f, 0}},
        {3, 2, 6, {0, 0, 0, 0.25f, 0.5f, 0.75f, 1}},
        {4, 4, 6, {0, 0.25f, 0.5f, 0.75f, 1, 1, 1}},
        {5, 2, 6, {0, 1, 1, 1}},
        {15, 0, 0, {0, 1, 1}},
        // Zero or negative denominators: weight 1, never a division.
        {3, 4, 4, {0, 0, 0, 0, 0, 1, 1}},
        {2, 4, 4, {0, 0.25f, 0.5f, 0.75f, 0, 1, 1}},
        {2, 2, 4, {0, 0.5f, 1, 0.5f, 0, 1}},
        {3, 2, 4, {0, 0, 0, 0.5f, 1, 1}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.weights.size(); ++i) {
            const float w = gradientWeight(c.mode, c.knee, c.last, i);
            EXPECT_FLOAT_EQ(w, c.weights[i]) << "mode " << c.mode << " k " << c.knee << " L " << c.last << " i " << i;
            EXPECT_TRUE(w >= 0.0f && w <= 1.0f);
        }
    }
}

} // namespace
