#include "engine/math/collision/closest_point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DistSqPointSegment, ClampsToTheSegmentAndReportsTheDistanceAlongIt) {
  const KxLineSegment segment{{1, 1, 0}, {1, 1, 4}};
  struct Case {
    KxVector3 point;
    float distSq, position;
  };
  const Case cases[] = {
      {{1, 3, 1}, 4.0f, 1.0f},      // beside the middle
      {{1, 1, 2.5f}, 0.0f, 2.5f},   // on it
      {{2, 1, -2}, 5.0f, 0.0f},     // before p0
      {{1, 4, 7}, 18.0f, 4.0f},     // past p1: the length
  };
  for (const Case& c : cases) {
    float position = -1.0f;
    EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(segment, c.point, &position), c.distSq);
    EXPECT_FLOAT_EQ(position, c.position);
    EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(segment, c.point), c.distSq);
  }
}

TEST(DistSqPointSegment, ZeroLengthSegmentIsItsStartPoint) {
  const KxLineSegment point{{2, 0, 0}, {2, 0, 0}};
  float position = -1.0f;
  EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(point, {2, 3, 4}, &position), 25.0f);
  EXPECT_EQ(position, 0.0f);
}

TEST(ContactLineLine, FindsTheClosestPointsOfTwoLines) {
  const float s = 0.70710678f;
  struct Case {
    const char* what;
    KxLine a, b;
    float distSq, paramA, paramB;
  };
  const Case cases[] = {
      {"crossing", {{0, 0, 0}, {1, 0, 0}}, {{2, -3, 0}, {0, 1, 0}}, 0.0f, 2.0f, 3.0f},
      {"skew", {{0, 0, 0}, {1, 0, 0}}, {{5, 2, 3}, {0, 0, -1}}, 4.0f, 5.0f, 3.0f},
      {"skew, slanted", {{1, 0, 0}, {s, s, 0}}, {{0, 0, 2}, {-s, s, 0}}, 4.0f, -s, -s},
      // Parallel: A's parameter 0, B's the projection of A's origin.
      {"parallel", {{1, 2, 0}, {0, 0, 1}}, {{1, 0, 5}, {0, 0, 1}}, 4.0f, 0.0f, -5.0f},
      {"antiparallel", {{1, 2, 0}, {0, 0, 1}}, {{1, 0, 5}, {0, 0, -1}}, 4.0f, 0.0f, 5.0f},
      {"identical", {{1, 2, 3}, {0, 1, 0}}, {{1, 5, 3}, {0, 1, 0}}, 0.0f, 0.0f, -3.0f},
  };
  for (const Case& c : cases) {
    float paramA = NAN, paramB = NAN;
    EXPECT_NEAR(KxCollision::contactLineLine(c.a, c.b, &paramA, &paramB, 0.001f), c.distSq, 1e-5f)
        << c.what;
    EXPECT_NEAR(paramA, c.paramA, 1e-5f) << c.what;
    EXPECT_NEAR(paramB, c.paramB, 1e-5f) << c.what;
    EXPECT_NEAR(KxCollision::contactLineLine(c.a, c.b, nullptr, nullptr, 0.001f), c.distSq, 1e-5f);
  }
}

TEST(ContactLineLine, TreatsDirectionsWithinTheToleranceAsParallel) {
  // 1 - c² = sin² of the angle: 1° gives 0.0003 (parallel), 3° gives 0.0027.
  for (const float degrees : {1.0f, 3.0f}) {
    const float r = degrees * 3.14159265f / 180.0f;
    const KxLine a{{0, 0, 0}, {1, 0, 0}};
    const KxLine b{{5, 1, 0}, {std::cos(r), std::sin(r), 0}};
    float paramA = NAN;
    KxCollision::contactLineLine(a, b, &paramA, nullptr, 0.001f);
    if (degrees < 1.5f) {
      EXPECT_EQ(paramA, 0.0f);
    } else {
      EXPECT_NEAR(paramA, 5.0f - 1.0f / std::tan(r), 1e-2f);  // where b crosses the x axis
    }
  }
}

}  // namespace
