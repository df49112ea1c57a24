#include "engine/gui/gui_inherit.h"

#include <gtest/gtest.h>

namespace {

// Parent: x axis scaled by 2, y axis by 4 (rotated a quarter turn about z),
// z by 0.5, at (10, 20, 30).
KxMatrix44 parentMatrix()
{
    KxMatrix44 p;
    const float rows[4][4] = {{0, 2, 0, 0}, {-4, 0, 0, 0}, {0, 0, 0.5f, 0}, {10, 20, 30, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] = rows[r][c];
    return p;
}

TEST(GUIInherit, RotationAndPositionAreTakenSeparately)
{
    const KxMatrix44 p = parentMatrix();
    struct Case {
        bool rotation, position;
        float rows[4][4];
    };
    const Case cases[] = {
        {false, false, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {true, false, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {false, true, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}},
        {true, true, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << c.position);
        const KxMatrix44 f = nGUI::inheritRotation(p, nGUI::rowLengths(p), c.rotation, c.position);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(f.m[r][k], c.rows[r][k]) << r << "," << k;
    }
    // A degenerate row is used as it is rather than divided by ~0.
    KxMatrix44 flat = p;
    flat.m[2][2] = 1e-9f;
    const KxMatrix44 f = nGUI::inheritRotation(flat, nGUI::rowLengths(flat), true, false);
    EXPECT_FLOAT_EQ(f.m[2][2], 1e-9f);
}

TEST(GUIInherit, ScaleModesPerAxisWithScreenScale)
{
    const KxMatrix44 p = parentMatrix();
    const KxVector4 own(3, 5, 7, 1);
    // Modes: x 1 (position only), y 2 (size only), z 3 (both).
    const uint32_t modes = 1 | (2 << 2) | (3 << 4);
    const nGUI::InheritedScale flat = nGUI::inheritScale(nGUI::rowLengths(p), 2, 0.5f, false, modes, own);
    // s = (2 / 2, 4 / 0.5, 0.5).
    EXPECT_FLOAT_EQ(flat.position.x, 1);
    EXPECT_FLOAT_EQ(flat.position.y, 1);
    EXPECT_FLOAT_EQ(flat.position.z, 0.5f);
    EXPECT_FLOAT_EQ(flat.size.x, 3);
    EXPECT_FLOAT_EQ(flat.size.y, 5 * 8.0f);
    EXPECT_FLOAT_EQ(flat.size.z, 7 * 0.5f);
    // 3D layouts ignore the screen scale.
    const nGUI::InheritedScale deep = nGUI::inheritScale(nGUI::rowLengths(p), 2, 0.5f, true, modes, own);
    EXPECT_FLOAT_EQ(deep.position.x, 2);
    EXPECT_FLOAT_EQ(deep.size.y, 20);
    // Mode 0 on every axis: nothing inherited.
    const nGUI::InheritedScale none = nGUI::inheritScale(nGUI::rowLengths(p), 1, 1, false, 0, own);
    EXPECT_FLOAT_EQ(none.position.y, 1);
    EXPECT_FLOAT_EQ(none.size.z, 7);
}

} // namespace
