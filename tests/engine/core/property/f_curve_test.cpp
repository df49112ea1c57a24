#include "engine/core/property/f_curve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/property_list.h"

namespace {

using Key = KxFCurve::KeyData;

Key key(int32_t frame, uint32_t interpolation, float value)
{
    Key k;
    k.frame = frame;
    k.interpolation = interpolation;
    k.value = value;
    return k;
}

TEST(KxFCurve, SegmentValueByInterpolationKind)
{
    struct Case {
        const char* what;
        uint32_t interpolation;
        float t;
        float expected;
    };
    // Keys (0, 0.0) and (10, 5.0); default value 9.
    const Case cases[] = {
        {"linear inside", KxFCurve::LINEAR, 4.0f, 2.0f},
        {"linear is not clamped", KxFCurve::LINEAR, 12.0f, 6.0f},
        {"step", KxFCurve::STEP, 7.0f, 0.0f},
        {"default value", KxFCurve::DEFAULT, 7.0f, 9.0f},
        {"unknown kind", 7, 7.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Key k0 = key(0, c.interpolation, 0.0f);
        const Key k1 = key(10, KxFCurve::LINEAR, 5.0f);
        EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(c.t, k0, k1, 9.0f), c.expected) << c.what;
    }
}

TEST(KxFCurve, BezierWithHandlesOnTheEndPoints)
{
    const Key k0 = key(0, KxFCurve::BEZIER, 2.0f);
    const Key k1 = key(10, KxFCurve::LINEAR, 6.0f);
    EXPECT_NEAR(KxFCurve::evaluateSegment(5.0f, k0, k1, 0.0f), 4.0f, 1e-4f);
    EXPECT_NEAR(KxFCurve::evaluateSegment(0.0f, k0, k1, 0.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(KxFCurve::evaluateSegment(10.0f, k0, k1, 0.0f), 6.0f, 1e-4f);

    // Handles shape the curve: a raised outgoing handle lifts the start.
    Key lifted = k0;
    lifted.rtanx = 3.0f;
    lifted.rtany = 6.0f;
    EXPECT_GT(KxFCurve::evaluateSegment(2.0f, lifted, k1, 0.0f), KxFCurve::evaluateSegment(2.0f, k0, k1, 0.0f));
}

TEST(KxFCurve, HermiteUsesTheSideValuesNotTheKeyValue)
{
    Key k0 = key(0, KxFCurve::HERMITE, 100.0f);
    Key k1 = key(4, KxFCurve::LINEAR, -100.0f);
    k0.right = 1.0f;
    k1.left = 3.0f;
    EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(2.0f, k0, k1, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(0.0f, k0, k1, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(4.0f, k0, k1, 0.0f), 3.0f);

    // Slopes are per frame: over 4 frames a slope of 1 is a tangent of 4.
    k0.right = 0.0f;
    k1.left = 0.0f;
    k0.rtany = 1.0f;
    k1.ltany = 1.0f;
    const KxFCurve::Polynomial p = KxFCurve::hermiteToPolynomial(0.0f, 4.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(1.0f, k0, k1, 0.0f), static_cast<float>(p.evaluate(0.25)));
}

TEST(KxFCurve, PolynomialBases)
{
    const KxFCurve::Polynomial b = KxFCurve::bezierToPolynomial(1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_FLOAT_EQ(b.c3, 1.0f);
    EXPECT_FLOAT_EQ(b.c2, 3.0f);
    EXPECT_FLOAT_EQ(b.c1, 3.0f);
    EXPECT_FLOAT_EQ(b.c0, 1.0f);
    EXPECT_DOUBLE_EQ(b.evaluate(1.0), 8.0);

    const KxFCurve::Polynomial h = KxFCurve::hermiteToPolynomial(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(h.c3, 2.0f);
    EXPECT_FLOAT_EQ(h.c2, -2.0f);
    EXPECT_FLOAT_EQ(h.c1, 2.0f);
    EXPECT_FLOAT_EQ(h.c0, 1.0f);
    EXPECT_DOUBLE_EQ(h.evaluate(1.0), 3.0);
}

TEST(KxFCurve, KeysOnOneFrameGiveTheStartOfTheSegment)
{
    const Key k0 = key(3, KxFCurve::LINEAR, 1.0f);
    const Key k1 = key(3, KxFCurve::LINEAR, 5.0f);
    EXPECT_FLOAT_EQ(KxFCurve::evaluateSegment(3.0f, k0, k1, 0.0f), 1.0f);
}

TEST(KxFCurve, NewCurveHoldsTwoLinearKeysAtFrameZero)
{
    KxFCurve curve;
    EXPECT_EQ(curve.mDefaultValue, 0.0f);
    ASSERT_EQ(curve.mKeys.getLength(), 2u);
    EXPECT_TRUE(curve.mKeys.isAutoDelete());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(curve.getKey(i)->mData.frame, 0);
        EXPECT_EQ(curve.getKey(i)->mData.interpolation, KxFCurve::LINEAR);
        EXPECT_EQ(curve.getKey(i)->mData.ltanx, 0.0f);
    }
}

TEST(KxFCurve, EvaluateTakesTheLastKeyPastTheLastSegment)
{
    KxFCurve curve;
    curve.mDefaultValue = 4.0f;
    curve.getKey(1)->mData = key(10, KxFCurve::LINEAR, 5.0f);
    EXPECT_FLOAT_EQ(curve.evaluate(0, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ(curve.evaluate(1, 20.0f), 5.0f);
    curve.mKeys.clear(true);
    EXPECT_FLOAT_EQ(curve.evaluate(0, 1.0f), 4.0f);
}

TEST(KxFCurve, RegisteredPropertiesInOrder)
{
    KxFCurve curve;
    KxPropertyList list;
    curve.registerProperties(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_STREQ(list.getAt(0)->mName, "mKeys");
    EXPECT_EQ(list.getAt(0)->getData(), &curve.mKeys);
    EXPECT_STREQ(list.getAt(1)->mName, "mDefaultValue");

    KxFCurve::Key* k = curve.getKey(0);
    KxPropertyList keyList;
    k->registerProperties(&keyList);
    std::vector<std::string> names;
    for (const KxProperty* e = keyList.getTail(); e; e = e->mpPrev)
        names.emplace_back(e->mName);
    EXPECT_EQ(names, (std::vector<std::string>{"frame", "interpolation", "value", "rtany", "ltany", "right", "left",
                                               "rtanx", "ltanx"}));
    keyList.find("ltanx")->setF32(1.5f);
    keyList.find("frame")->setS32(12);
    EXPECT_EQ(k->mData.ltanx, 1.5f);
    EXPECT_EQ(k->mData.frame, 12);
}

} // namespace
