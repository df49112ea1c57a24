#include "engine/math/collision/closest_point.h"

#include <cmath>

namespace KxCollision {

float distSqPointSegment(const KxLineSegment& segment, const KxVector3& point, float* position) {
  const KxVector3 d = segment.p1 - segment.p0;
  const float lengthSq = d.lengthSq();
  // A zero-length segment is its start point; its direction would be 0/0.
  const KxVector3 u = lengthSq > 0.0f ? d * (1.0f / std::sqrt(lengthSq)) : KxVector3::ZERO;
  const float length = u.dot(d);
  const float t = u.dot(point - segment.p0);
  // Written so that a t that is not a number clamps to 0.
  const float clampedHigh = t <= length ? t : length;
  const float s = clampedHigh > 0.0f ? clampedHigh : 0.0f;
  if (position) *position = s;
  return (point - segment.p0 - u * s).lengthSq();
}

float contactLineLine(const KxLine& a, const KxLine& b, float* paramA, float* paramB,
                      float tolerance) {
  const KxVector3 w = a.from - b.from;
  const float c = a.dir.dot(b.dir);
  const float den = 1.0f - c * c;
  const float e = b.dir.dot(w);
  float s = 0.0f;
  float t = e;
  if (tolerance < den) {
    const float f = -a.dir.dot(w);
    s = (e * c + f) / den;
    t = (f * c + e) / den;
  }
  if (paramA) *paramA = s;
  if (paramB) *paramB = t;
  return (a.from + a.dir * s - b.from - b.dir * t).lengthSq();
}

}  // namespace KxCollision
