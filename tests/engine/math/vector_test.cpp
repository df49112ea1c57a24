#include "engine/math/vector.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/math/primitives.h"
#include "tests/engine/math/math_expect.h"

namespace {

TEST(KxVector3, NormalizesOnlyFromEpsilonLength)
{
    struct Case {
        KxVector3 input;
        KxVector3 expected;
    };
    const Case cases[] = {
        {{1e-8f, 0.0f, 0.0f}, {1e-8f, 0.0f, 0.0f}}, // too short: left as it was
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 2e-7f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{3.0f, 0.0f, 4.0f}, {0.6f, 0.0f, 0.8f}},
    };
    for (const Case& c : cases) {
        KxVector3 v = c.input;
        v.normalize();
        EXPECT_TRUE(vectorNear(v, c.expected, 1e-6f)) << c.input.x << " " << c.input.y;
        EXPECT_EQ(v.w, 0.0f);
    }
    // Exactly unchanged below the threshold, not merely close.
    KxVector3 tiny{1e-8f, -1e-8f, 0.0f};
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-8f);
    EXPECT_EQ(tiny.y, -1e-8f);
}

TEST(KxVector4, NormalizesOverFourComponentsFromEpsilonLength)
{
    KxVector4 v{0.0f, 3.0f, 0.0f, 4.0f};
    v.normalize();
    EXPECT_TRUE(vectorNear(v, {0.0f, 0.6f, 0.0f, 0.8f}));
    KxVector4 tiny{0.0f, 0.0f, 0.0f, 1e-8f};
    tiny.normalize();
    EXPECT_EQ(tiny.w, 1e-8f);
}

TEST(KxVector3, EveryWriteZeroesTheFourthFloat)
{
    KxVector3 src{1.0f, 2.0f, 3.0f};
    src.w = 7.0f;

    const KxVector3 copied(src);
    KxVector3 assigned;
    assigned.w = 9.0f;
    assigned = src;
    KxVector3 added = src;
    added += src;
    EXPECT_EQ(copied.w, 0.0f);
    EXPECT_EQ(assigned.w, 0.0f);
    EXPECT_EQ(added.w, 0.0f);
    EXPECT_EQ((src + src).w, 0.0f);
    EXPECT_EQ((src - src).w, 0.0f);
    EXPECT_EQ((src * 2.0f).w, 0.0f);
    EXPECT_EQ((-src).w, 0.0f);
    EXPECT_EQ(src.cross(src).w, 0.0f);
    EXPECT_EQ(src.getNormalized().w, 0.0f);
    EXPECT_TRUE(vectorNear(copied, {1.0f, 2.0f, 3.0f}, 0.0f));
}

TEST(KxVector3, RecordCopiesZeroEveryFourthFloat)
{
    // Fourth floats holding something else, as raw memory can.
    KxVector3 src[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    KxVector3 dst[3];
    for (KxVector3& v : src)
        v.w = 123.0f;
    for (KxVector3& v : dst)
        v.w = 5.0f;

    EXPECT_EQ(copy2Vectors(dst, src), dst);
    EXPECT_TRUE(vectorNear(dst[1], {4, 5, 6}, 0.0f));
    EXPECT_EQ(dst[0].w, 0.0f);
    EXPECT_EQ(dst[1].w, 0.0f);
    EXPECT_EQ(dst[2].w, 5.0f); // a two-vector record ends before the third

    EXPECT_EQ(copy3Vectors(dst, src), dst);
    EXPECT_TRUE(vectorNear(dst[2], {7, 8, 9}, 0.0f));
    EXPECT_EQ(dst[2].w, 0.0f);

    KxOBB box;
    box.coord.setRow(3, {1.0f, 2.0f, 3.0f, 1.0f});
    box.extent = {0.5f, 0.25f, 2.0f};
    box.extent.w = 3.0f;
    KxOBB out;
    out.extent.w = 3.0f;
    EXPECT_EQ(copyTransformRecord(&out, &box), &out);
    EXPECT_TRUE(matrixNear(out.coord, box.coord, 0.0f));
    EXPECT_TRUE(vectorNear(out.extent, {0.5f, 0.25f, 2.0f}, 0.0f));
    EXPECT_EQ(out.extent.w, 0.0f);
}

} // namespace
