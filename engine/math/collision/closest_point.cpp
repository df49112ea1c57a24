#include "engine/math/collision/closest_point.h"

#include <cmath>

#include "engine/math/collision/collision.h"

namespace KxCollision {

namespace {

// max(0, x) that keeps x unless 0 > x.
float atLeastZero(float x)
{
    return 0.0f > x ? 0.0f : x;
}

// The shared core of the line, ray and segment pairs: origins a0 and b0, unit
// directions uA and uB (zero for a degenerate segment).
struct PairCore {
    float c;
    bool parallel;
    float s; // unclamped parameter on A (valid when not parallel)
    float t; // unclamped parameter on B
};

PairCore solvePair(const KxVector3& a0, const KxVector3& uA, const KxVector3& b0, const KxVector3& uB, float tolerance)
{
    PairCore core{uA.dot(uB), false, 0.0f, 0.0f};
    const float den = 1.0f - core.c * core.c;
    // A den of 0 is parallel whatever tolerance the caller passes.
    core.parallel = den <= tolerance || den <= 0.0f;
    if (!core.parallel) {
        const KxVector3 w = a0 - b0;
        const float e = uB.dot(w);
        const float f = -uA.dot(w);
        core.s = (e * core.c + f) / den;
        core.t = (f * core.c + e) / den;
    }
    return core;
}

float distSqAt(const KxVector3& a0, const KxVector3& uA, float s, const KxVector3& b0, const KxVector3& uB, float t)
{
    return (a0 + uA * s - b0 - uB * t).lengthSq();
}

void writeParams(float* outS, float* outT, float s, float t)
{
    if (outS)
        *outS = s;
    if (outT)
        *outT = t;
}

float clampToExtent(float l, float e)
{
    if (l > e)
        return e;
    if (-e > l)
        return -e;
    return l;
}

} // namespace

float distSqPointLine(const KxLine& line, const KxVector3& point, float* param)
{
    const float t = line.dir.dot(point - line.from);
    if (param)
        *param = t;
    return (point - line.from - line.dir * t).lengthSq();
}

float distSqPointRay(const KxRay& ray, const KxVector3& point, float* param)
{
    const float t = atLeastZero(ray.dir.dot(point - ray.from));
    if (param)
        *param = t;
    return (point - ray.from - ray.dir * t).lengthSq();
}

float distSqPointSegment(const KxLineSegment& segment, const KxVector3& point, float* position)
{
    const SegmentAxis axis = getSegmentAxis(segment.p0, segment.p1);
    const float t = axis.dir.dot(point - segment.p0);
    // Written so that a t that is not a number clamps to 0.
    const float clampedHigh = t <= axis.length ? t : axis.length;
    const float s = clampedHigh > 0.0f ? clampedHigh : 0.0f;
    if (position)
        *position = s;
    return (point - segment.p0 - axis.dir * s).lengthSq();
}

float closestPointSegment(const KxLineSegment& segment, const KxVector3& point, KxVector3* offset, KxVector3* closest,
                          float* position)
{
    const SegmentAxis axis = getSegmentAxis(segment.p0, segment.p1);
    distSqPointSegment(segment, point, position);
    *closest = segment.p0 + axis.dir * *position;
    *offset = point - *closest;
    return offset->lengthSq();
}

float distSqPointAABB(const KxAABB& box, const KxVector3& point)
{
    KxVector3 closest;
    return closestPointAABB(box, point, &closest);
}

float closestPointAABB(const KxAABB& box, const KxVector3& point, KxVector3* closest)
{
    const float p[3] = {point.x, point.y, point.z};
    const float lo[3] = {box.minpos.x, box.minpos.y, box.minpos.z};
    const float hi[3] = {box.maxpos.x, box.maxpos.y, box.maxpos.z};
    float q[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        q[i] = p[i];
        if (lo[i] > p[i])
            q[i] = lo[i];
        if (p[i] > hi[i])
            q[i] = hi[i];
        sum += (p[i] - q[i]) * (p[i] - q[i]);
    }
    *closest = {q[0], q[1], q[2]};
    return sum;
}

float closestPointOBB(const KxOBB& box, const KxVector3& point, KxVector3* closest)
{
    const KxVector3 local = box.coord.getInverse().transformPoint(point);
    const KxVector3 clamped{clampToExtent(local.x, box.extent.x), clampToExtent(local.y, box.extent.y),
                            clampToExtent(local.z, box.extent.z)};
    *closest = box.coord.transformPoint(clamped);
    return (local - clamped).lengthSq();
}

float closestLineLine(const KxLine& a, const KxLine& b, float* paramA, float* paramB, float tolerance)
{
    const PairCore core = solvePair(a.from, a.dir, b.from, b.dir, tolerance);
    float s = core.s;
    float t = core.t;
    if (core.parallel) {
        s = 0.0f;
        t = b.dir.dot(a.from - b.from);
    }
    writeParams(paramA, paramB, s, t);
    return distSqAt(a.from, a.dir, s, b.from, b.dir, t);
}

float closestSegmentLine(const KxLineSegment& a, const KxLine& b, float* outS, float* outT, float tolerance)
{
    const SegmentAxis axis = getSegmentAxis(a.p0, a.p1);
    const PairCore core = solvePair(a.p0, axis.dir, b.from, b.dir, tolerance);
    float s = core.s;
    float t = core.t;
    float distSq = 0.0f;
    if (core.parallel || 0.0f > core.s) {
        s = 0.0f;
        t = b.dir.dot(a.p0 - b.from);
        distSq = (a.p0 - b.from - b.dir * t).lengthSq();
    } else if (core.s > axis.length) {
        s = axis.length;
        t = b.dir.dot(a.p1 - b.from);
        distSq = (a.p1 - b.from - b.dir * t).lengthSq();
    } else {
        distSq = distSqAt(a.p0, axis.dir, s, b.from, b.dir, t);
    }
    writeParams(outS, outT, s, t);
    return distSq;
}

float closestRayLine(const KxRay& a, const KxLine& b, float* outS, float* outT, float tolerance)
{
    const PairCore core = solvePair(a.from, a.dir, b.from, b.dir, tolerance);
    float s = core.s;
    float t = core.t;
    if (core.parallel || 0.0f > core.s) {
        s = 0.0f;
        t = b.dir.dot(a.from - b.from);
    }
    writeParams(outS, outT, s, t);
    return distSqAt(a.from, a.dir, s, b.from, b.dir, t);
}

float closestRayRay(const KxRay& a, const KxRay& b, float* outS, float* outT, float tolerance)
{
    const KxVector3& a0 = a.from;
    const KxVector3& b0 = b.from;
    const KxVector3& uA = a.dir;
    const KxVector3& uB = b.dir;
    const PairCore core = solvePair(a0, uA, b0, uB, tolerance);
    float s = core.s;
    float t = core.t;
    float distSq = 0.0f;
    // A's origin projected onto B, or B's origin onto A.
    auto fromA = [&] {
        s = 0.0f;
        t = atLeastZero(uB.dot(a0 - b0));
        return (a0 - b0 - uB * t).lengthSq();
    };
    auto fromB = [&] {
        t = 0.0f;
        s = atLeastZero(uA.dot(b0 - a0));
        return (b0 - a0 - uA * s).lengthSq();
    };
    if (core.parallel) {
        distSq = uA.dot(a0) > uA.dot(b0) ? fromA() : fromB();
    } else if (0.0f > s && 0.0f > t) {
        if (t > s) {
            distSq = distSqPointRay(b, a0, &t);
            s = 0.0f;
        } else {
            distSq = distSqPointRay(a, b0, &s);
            t = 0.0f;
        }
    } else if (0.0f > s) {
        distSq = fromA();
    } else if (0.0f > t) {
        distSq = fromB();
    } else {
        distSq = distSqAt(a0, uA, s, b0, uB, t);
    }
    writeParams(outS, outT, s, t);
    return distSq;
}

float closestRaySegment(const KxRay& a, const KxLineSegment& b, float* outS, float* outT, float tolerance)
{
    const KxVector3& o = a.from;
    const KxVector3& dR = a.dir;
    const KxVector3& q0 = b.p0;
    const KxVector3& q1 = b.p1;
    const SegmentAxis axis = getSegmentAxis(q0, q1);
    const float length = axis.length;
    const PairCore core = solvePair(o, dR, q0, axis.dir, tolerance);
    float s = core.s;
    float t = core.t;
    float distSq = 0.0f;
    // The ray's origin against the segment.
    auto originToSegment = [&] {
        s = 0.0f;
        return distSqPointSegment(b, o, &t);
    };
    // A segment end projected onto the ray.
    auto endToRay = [&](const KxVector3& q) {
        s = atLeastZero(dR.dot(q - o));
        return (q - o - dR * s).lengthSq();
    };
    if (core.parallel) {
        if (dR.dot(q0) > dR.dot(q1)) {
            t = 0.0f;
            distSq = endToRay(q0);
        } else {
            t = length;
            distSq = endToRay(q1);
        }
    } else if (t > length) {
        t = length;
        distSq = 0.0f > dR.dot(q1 - o) ? originToSegment() : endToRay(q1);
    } else if (0.0f > t) {
        t = 0.0f;
        distSq = 0.0f > dR.dot(q0 - o) ? originToSegment() : distSqPointRay(a, q0, &s);
    } else if (0.0f > s) {
        distSq = originToSegment();
    } else {
        distSq = distSqAt(o, dR, s, q0, axis.dir, t);
    }
    writeParams(outS, outT, s, t);
    return distSq;
}

float closestSegmentSegment(const KxLineSegment& a, const KxLineSegment& b, float* outS, float* outT, float tolerance)
{
    const SegmentAxis axisA = getSegmentAxis(a.p0, a.p1);
    const SegmentAxis axisB = getSegmentAxis(b.p0, b.p1);
    float s = 0.0f;
    float t = 0.0f;
    float distSq = 0.0f;
    // A segment too short for a direction is its point p0.
    if (axisA.length == 0.0f) {
        distSq = distSqPointSegment(b, a.p0, &t);
        writeParams(outS, outT, s, t);
        return distSq;
    }
    if (axisB.length == 0.0f) {
        distSq = distSqPointSegment(a, b.p0, &s);
        writeParams(outS, outT, s, t);
        return distSq;
    }

    const float lengthA = axisA.length;
    const float lengthB = axisB.length;
    const KxVector3& uA = axisA.dir;
    const PairCore core = solvePair(a.p0, uA, b.p0, axisB.dir, tolerance);
    if (core.parallel) {
        // Measure against B turned to run the same way as A.
        const bool reversed = 0.0f > core.c;
        const KxLineSegment turned = reversed ? KxLineSegment{b.p1, b.p0} : b;
        const float pA0 = uA.dot(a.p0), pA1 = uA.dot(a.p1);
        const float pT0 = uA.dot(turned.p0), pT1 = uA.dot(turned.p1);
        float tOnTurned;
        if (pT0 <= pA0 && pA0 <= pT1) {
            distSq = distSqPointSegment(turned, a.p0, &tOnTurned);
            s = 0.0f;
        } else if (pT0 <= pA1 && pA1 <= pT1) {
            distSq = distSqPointSegment(turned, a.p1, &tOnTurned);
            s = lengthA;
        } else if (pA0 <= pT0 && pT1 <= pA1) {
            distSq = distSqPointSegment(a, turned.p0, &s);
            tOnTurned = 0.0f;
        } else if (pA0 > pT1) {
            distSq = (a.p0 - turned.p1).lengthSq();
            s = 0.0f;
            tOnTurned = lengthB;
        } else {
            distSq = (a.p1 - turned.p0).lengthSq();
            s = lengthA;
            tOnTurned = 0.0f;
        }
        t = reversed ? lengthB - tOnTurned : tOnTurned;
        writeParams(outS, outT, s, t);
        return distSq;
    }

    s = core.s;
    t = core.t;
    bool measured = false;
    const KxVector3 dB = b.p1 - b.p0;
    const float dBdB = dB.dot(dB);
    // s beyond an end of A: the end's position along B decides the feature.
    auto clampA = [&](const KxVector3& aEnd, float sEnd) {
        s = sEnd;
        const float w = dB.dot(aEnd - b.p0) / dBdB;
        if (w > 1.0f) {
            distSq = distSqPointSegment(a, b.p1, &s);
            t = lengthB;
        } else if (0.0f > w) {
            distSq = distSqPointSegment(a, b.p0, &s);
            t = 0.0f;
        } else {
            distSq = distSqPointSegment(b, aEnd, &t);
        }
        measured = true;
    };
    if (s > lengthA) {
        clampA(a.p1, lengthA);
    } else if (0.0f > s) {
        clampA(a.p0, 0.0f);
    }
    if (t > lengthB) {
        distSq = distSqPointSegment(a, b.p1, &s);
        t = lengthB;
        measured = true;
    } else if (0.0f > t) {
        distSq = distSqPointSegment(a, b.p0, &s);
        t = 0.0f;
        measured = true;
    }
    if (!measured)
        distSq = distSqAt(a.p0, uA, s, b.p0, axisB.dir, t);
    writeParams(outS, outT, s, t);
    return distSq;
}

uint32_t separateIntervals(float lo1, float hi1, float lo2, float hi2, float* measure, uint8_t* side)
{
    if ((lo1 == hi1 && lo2 == hi2) || (lo1 == lo2 && hi1 == hi2))
        return 2;
    if (lo1 >= hi2) {
        *measure = lo1 - hi2;
        *side = 0;
        return 0;
    }
    if (lo2 >= hi1) {
        *measure = lo2 - hi1;
        *side = 1;
        return 0;
    }
    if (lo2 - hi1 > lo1 - hi2) {
        *measure = lo2 - hi1;
        *side = 1;
    } else {
        *measure = lo1 - hi2;
        *side = 0;
    }
    return 1;
}

} // namespace KxCollision
