#include "engine/math/collision/pair_dispatch.h"

#include "engine/math/collision/closest_point.h"

namespace KxCollision {

namespace {

// Records a thin shape's closest-point answer: only the parameter along the
// own shape and the hit flag carry information.
bool fillThin(KxContactInfo* info, float distSq, float ownParam) {
  const bool hit = kThinTouch > distSq;
  if (info) info->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, ownParam, hit);
  return hit;
}

}  // namespace

bool contactPair(const KxLine& own, const KxLine& other, KxContactInfo* info) {
  float s;
  const float distSq = closestLineLine(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxLine& own, const KxLineSegment& other, KxContactInfo* info) {
  float t;
  const float distSq = closestSegmentLine(other, own, nullptr, &t, kParallelTolerance);
  return fillThin(info, distSq, t);
}

bool contactPair(const KxLine& own, const KxRay& other, KxContactInfo* info) {
  float t;
  const float distSq = closestRayLine(other, own, nullptr, &t, kParallelTolerance);
  return fillThin(info, distSq, t);
}

bool contactPair(const KxLine& own, const KxVector3& other, KxContactInfo* info) {
  float t;
  const float distSq = distSqPointLine(own, other, &t);
  return fillThin(info, distSq, t);
}

bool contactPair(const KxLineSegment& own, const KxLine& other, KxContactInfo* info) {
  float s;
  const float distSq = closestSegmentLine(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxLineSegment& own, const KxLineSegment& other, KxContactInfo* info) {
  float s;
  const float distSq = closestSegmentSegment(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxLineSegment& own, const KxRay& other, KxContactInfo* info) {
  float t;
  const float distSq = closestRaySegment(other, own, nullptr, &t, kParallelTolerance);
  return fillThin(info, distSq, t);
}

bool contactPair(const KxLineSegment& own, const KxVector3& other, KxContactInfo* info) {
  float s;
  const float distSq = distSqPointSegment(own, other, &s);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxLine& other, KxContactInfo* info) {
  float s;
  const float distSq = closestRayLine(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxLineSegment& other, KxContactInfo* info) {
  float s;
  const float distSq = closestRaySegment(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxRay& other, KxContactInfo* info) {
  float s;
  const float distSq = closestRayRay(own, other, &s, nullptr, kParallelTolerance);
  return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxVector3& other, KxContactInfo* info) {
  float s;
  const float distSq = distSqPointRay(own, other, &s);
  return fillThin(info, distSq, s);
}

}  // namespace KxCollision
