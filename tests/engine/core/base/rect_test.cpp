#include "engine/core/base/rect.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::vector<KxRect> subtract(const KxRect& a, const KxRect& b)
{
    std::array<KxRect, 4> out{};
    const uint32_t count = KxRect::subtract(a, b, out);
    return {out.begin(), out.begin() + count};
}

std::string describe(const std::vector<KxRect>& rects)
{
    std::string s;
    for (const KxRect& r : rects)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ")";
    return s;
}

TEST(KxRect, SubtractionPiecesComeInOrder)
{
    const KxRect a{0, 0, 10, 10};
    struct Case {
        const char* what;
        KxRect b;
        std::vector<KxRect> pieces;
    };
    const Case cases[] = {
        {"apart", {20, 20, 30, 30}, {a}},
        {"touching the right edge", {10, 0, 20, 10}, {a}},
        {"same", a, {}},
        {"covering", {-5, -5, 15, 15}, {}},
        {"inside", {2, 3, 6, 7}, {{0, 0, 2, 10}, {6, 0, 10, 10}, {2, 0, 6, 3}, {2, 7, 6, 10}}},
        {"middle band, right part left", {-5, 3, 6, 7}, {{6, 0, 10, 10}, {0, 0, 6, 3}, {0, 7, 6, 10}}},
        {"middle band, left part left", {4, 3, 15, 7}, {{0, 0, 4, 10}, {4, 0, 10, 3}, {4, 7, 10, 10}}},
        {"full-width band", {-5, 3, 15, 7}, {{0, 7, 10, 10}, {0, 0, 10, 3}}},
        {"lower part", {2, 4, 6, 15}, {{0, 0, 10, 4}, {0, 4, 2, 10}, {6, 4, 10, 10}}},
        {"lower full width", {-1, 4, 11, 15}, {{0, 0, 10, 4}}},
        {"upper part", {2, -4, 6, 6}, {{0, 6, 10, 10}, {0, 0, 2, 6}, {6, 0, 10, 6}}},
        {"upper left corner", {-4, -4, 6, 6}, {{0, 6, 10, 10}, {6, 0, 10, 6}}},
        {"full-height column", {2, -1, 6, 11}, {{0, 0, 2, 10}, {6, 0, 10, 10}}},
        {"full-height left", {-2, 0, 6, 10}, {{6, 0, 10, 10}}},
        {"empty b", {4, 4, 4, 8}, {a}},
    };
    for (const Case& c : cases) {
        const std::vector<KxRect> got = subtract(a, c.b);
        EXPECT_EQ(got, c.pieces) << c.what << ": " << describe(got);
    }
    EXPECT_TRUE(subtract({5, 5, 5, 9}, {0, 0, 10, 10}).empty());
}

// Every cell of A is covered exactly once by the pieces when outside B, and
// not at all when inside.
TEST(KxRect, PiecesTileExactlyThePartOutside)
{
    const KxRect a{0, 0, 6, 6};
    for (int l = -2; l <= 8; l += 2)
        for (int r = l + 1; r <= 9; r += 2)
            for (int t = -2; t <= 8; t += 2)
                for (int b = t + 1; b <= 9; b += 2) {
                    const KxRect cut{l, t, r, b};
                    const std::vector<KxRect> pieces = subtract(a, cut);
                    ASSERT_LE(pieces.size(), 4u);
                    for (int y = 0; y < 6; ++y)
                        for (int x = 0; x < 6; ++x) {
                            const bool inCut = x >= l && x < r && y >= t && y < b;
                            int covered = 0;
                            for (const KxRect& p : pieces) {
                                EXPECT_FALSE(p.isEmpty());
                                covered += x >= p.left && x < p.right && y >= p.top && y < p.bottom;
                            }
                            ASSERT_EQ(covered, inCut ? 0 : 1)
                                << "cut (" << l << "," << t << "," << r << "," << b << ") cell " << x << "," << y;
                        }
                }
}

} // namespace
