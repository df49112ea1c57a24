#include "engine/math/matrix44.h"

#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079637f;

// The extractors evaluate atan2 in double precision and round to float.
float atan2d(float y, float x)
{
    return static_cast<float>(std::atan2(double(y), double(x)));
}

// The three indices left when one of 0-3 is struck out.
constexpr int kKept[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// Determinant of the 3x3 minor left when row R and column C are struck out.
// The indices are constants so that the sixteen minors unroll and share
// their 2x2 products; the arithmetic is the same in every caller.
template <int R, int C>
inline float minor3(const float (&m)[4][4])
{
    constexpr const int* rows = kKept[R];
    constexpr const int* cols = kKept[C];
    auto e = [&](int i, int j) { return m[rows[i]][cols[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

template <int R, int C>
inline float cofactor(const float (&m)[4][4])
{
    return ((R + C) & 1) ? -minor3<R, C>(m) : minor3<R, C>(m);
}

struct ViewAxes {
    KxVector3 f; // forward, target − eye
    KxVector3 s; // side, up × f
    KxVector3 u; // f × s
};

ViewAxes viewAxes(const KxVector3& eye, const KxVector3& target, const KxVector3& up)
{
    ViewAxes a;
    a.f = (target - eye).normalize();
    a.s = up.cross(a.f).normalize();
    a.u = a.f.cross(a.s);
    return a;
}

// The world axis least aligned with axis: the smallest absolute component,
// a tie going to the later axis.
KxVector3 leastAlignedAxis(const KxVector3& axis)
{
    const float a[3] = {std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)};
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (a[i] <= a[best])
            best = i;
    }
    return KxVector3::AXES[best];
}

// The normalised row of a frame: hint × axis (hintFirst) or axis × hint. A
// product too short to normalise takes the least-aligned world axis as hint,
// and a zero axis takes that world axis as the row.
KxVector3 frameSideRow(const KxVector3& axis, const KxVector3& hint, bool hintFirst)
{
    auto crossed = [&](const KxVector3& h) { return hintFirst ? h.cross(axis) : axis.cross(h); };
    KxVector3 row = crossed(hint);
    if (row.length() >= FLT_EPSILON)
        return row.normalize();
    const KxVector3 fallback = leastAlignedAxis(axis);
    row = crossed(fallback);
    if (row.length() >= FLT_EPSILON)
        return row.normalize();
    return fallback;
}

} // namespace

KxMatrix44 KxMatrix44::getInverse() const
{
    // Cofactors by column, transposed into the result as they are divided.
    const float c[4][4] = {
        {cofactor<0, 0>(m), cofactor<1, 0>(m), cofactor<2, 0>(m), cofactor<3, 0>(m)},
        {cofactor<0, 1>(m), cofactor<1, 1>(m), cofactor<2, 1>(m), cofactor<3, 1>(m)},
        {cofactor<0, 2>(m), cofactor<1, 2>(m), cofactor<2, 2>(m), cofactor<3, 2>(m)},
        {cofactor<0, 3>(m), cofactor<1, 3>(m), cofactor<2, 3>(m), cofactor<3, 3>(m)},
    };
    float det = 0.0f;
    for (int i = 0; i < 4; ++i)
        det += m[i][0] * c[0][i];
    if (det == 0.0f)
        return IDENTITY;
    KxMatrix44 inv;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i)
            inv.m[j][i] = c[j][i] / det;
    }
    return inv;
}

void KxMatrix44::setQuaternion(const KxQuaternion& q)
{
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    setRow(0, {1.0f - (yy + zz), xy + wz, xz - wy, 0.0f});
    setRow(1, {xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f});
    setRow(2, {xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f});
    setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
}

void KxMatrix44::setEulerTranslation(const KxVector3& angles, const KxVector3& position)
{
    const float sx = std::sin(angles.x), cx = std::cos(angles.x);
    const float sy = std::sin(angles.y), cy = std::cos(angles.y);
    const float sz = std::sin(angles.z), cz = std::cos(angles.z);
    setRow(0, {cy * cz, cy * sz, -sy, 0.0f});
    setRow(1, {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f});
    setRow(2, {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f});
    setRow(3, {position, 1.0f});
}

void KxMatrix44::mulEulerTranslation(const KxVector3& angles, const KxVector3& position)
{
    KxMatrix44 e;
    e.setEulerTranslation(angles, position);
    *this = *this * e;
}

KxVector3 KxMatrix44::getEulerXYZ() const
{
    const float k = m[0][2];
    if (k > -1.0f && k < 1.0f) {
        return {atan2d(m[1][2], m[2][2]), -std::asin(k), atan2d(m[0][1], m[0][0])};
    }
    if (k <= -1.0f)
        return {atan2d(m[1][0], m[1][1]), kHalfPi, 0.0f};
    return {-atan2d(m[1][0], m[1][1]), -kHalfPi, 0.0f}; // k ≥ 1 or not a number
}

KxVector3 KxMatrix44::getEulerXZY() const
{
    const float k = m[0][1];
    if (k > -1.0f && k < 1.0f) {
        return {atan2d(-m[2][1], m[1][1]), atan2d(-m[0][2], m[0][0]), std::asin(k)};
    }
    if (k <= -1.0f)
        return {-atan2d(m[2][0], m[2][2]), 0.0f, -kHalfPi};
    return {atan2d(m[2][0], m[2][2]), 0.0f, kHalfPi};
}

KxVector3 KxMatrix44::getEulerYXZ() const
{
    const float k = m[1][2];
    if (k > -1.0f && k < 1.0f) {
        return {std::asin(k), atan2d(-m[0][2], m[2][2]), atan2d(-m[1][0], m[1][1])};
    }
    if (k <= -1.0f)
        return {-kHalfPi, -atan2d(m[0][1], m[0][0]), 0.0f};
    return {kHalfPi, atan2d(m[0][1], m[0][0]), 0.0f};
}

KxVector3 KxMatrix44::getEulerYZX() const
{
    const float k = m[1][0];
    if (k > -1.0f && k < 1.0f) {
        return {atan2d(m[1][2], m[1][1]), atan2d(m[2][0], m[0][0]), -std::asin(k)};
    }
    if (k <= -1.0f)
        return {0.0f, atan2d(m[2][1], m[2][2]), kHalfPi};
    return {0.0f, -atan2d(m[2][1], m[2][2]), -kHalfPi};
}

KxVector3 KxMatrix44::getEulerZXY() const
{
    const float k = m[2][1];
    if (k > -1.0f && k < 1.0f) {
        return {-std::asin(k), atan2d(m[2][0], m[2][2]), atan2d(m[0][1], m[1][1])};
    }
    if (k <= -1.0f)
        return {kHalfPi, 0.0f, atan2d(m[0][2], m[0][0])};
    return {-kHalfPi, 0.0f, -atan2d(m[0][2], m[0][0])};
}

KxVector3 KxMatrix44::getEulerZYX() const
{
    const float k = m[2][0];
    if (k > -1.0f && k < 1.0f) {
        return {atan2d(-m[2][1], m[2][2]), std::asin(k), atan2d(-m[1][0], m[0][0])};
    }
    if (k <= -1.0f)
        return {0.0f, -kHalfPi, atan2d(m[0][1], m[0][2])};
    return {0.0f, kHalfPi, atan2d(m[0][1], -m[0][2])};
}

KxVector3 KxMatrix44::getEuler(KxRotationOrder order) const
{
    switch (order) {
        case KxRotationOrder::XYZ:
            return getEulerXYZ();
        case KxRotationOrder::XZY:
            return getEulerXZY();
        case KxRotationOrder::YXZ:
            return getEulerYXZ();
        case KxRotationOrder::YZX:
            return getEulerYZX();
        case KxRotationOrder::ZXY:
            return getEulerZXY();
        case KxRotationOrder::ZYX:
            return getEulerZYX();
    }
    return KxVector3::ZERO;
}

KxVector3 quaternionToEuler(const KxQuaternion& q, KxRotationOrder order)
{
    KxMatrix44 r;
    r.setQuaternion(q);
    return r.getEuler(order);
}

void KxMatrix44::lookAt(const KxVector3& eye, const KxVector3& target, const KxVector3& up)
{
    const ViewAxes a = viewAxes(eye, target, up);
    setRow(0, {-a.s.x, a.u.x, -a.f.x, 0.0f});
    setRow(1, {-a.s.y, a.u.y, -a.f.y, 0.0f});
    setRow(2, {-a.s.z, a.u.z, -a.f.z, 0.0f});
    setRow(3, {a.s.dot(eye), -a.u.dot(eye), a.f.dot(eye), 1.0f});
}

void KxMatrix44::lookAtLH(const KxVector3& eye, const KxVector3& target, const KxVector3& up)
{
    const ViewAxes a = viewAxes(eye, target, up);
    setRow(0, {a.s.x, a.u.x, a.f.x, 0.0f});
    setRow(1, {a.s.y, a.u.y, a.f.y, 0.0f});
    setRow(2, {a.s.z, a.u.z, a.f.z, 0.0f});
    setRow(3, {-a.s.dot(eye), -a.u.dot(eye), -a.f.dot(eye), 1.0f});
}

void KxMatrix44::setOrtho(float width, float height, float nearZ, float farZ)
{
    *this = KxMatrix44({2.0f / width, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f / height, 0.0f, 0.0f},
                       {0.0f, 0.0f, 1.0f / (nearZ - farZ), 0.0f}, {0.0f, 0.0f, nearZ / (nearZ - farZ), 1.0f});
}

void KxMatrix44::setOrthoLH(float width, float height, float nearZ, float farZ)
{
    *this = KxMatrix44({2.0f / width, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f / height, 0.0f, 0.0f},
                       {0.0f, 0.0f, 1.0f / (farZ - nearZ), 0.0f}, {0.0f, 0.0f, nearZ / (nearZ - farZ), 1.0f});
}

void KxMatrix44::setPerspective(float nearZ, float farZ, float fovY, float aspect)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    *this = KxMatrix44({yScale / aspect, 0.0f, 0.0f, 0.0f}, {0.0f, yScale, 0.0f, 0.0f},
                       {0.0f, 0.0f, -farZ / (farZ - nearZ), -1.0f}, {0.0f, 0.0f, -nearZ * farZ / (farZ - nearZ), 0.0f});
}

void KxMatrix44::setPerspectiveLH(float nearZ, float farZ, float fovY, float aspect)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    *this = KxMatrix44({yScale / aspect, 0.0f, 0.0f, 0.0f}, {0.0f, yScale, 0.0f, 0.0f},
                       {0.0f, 0.0f, farZ / (farZ - nearZ), 1.0f}, {0.0f, 0.0f, -nearZ * farZ / (farZ - nearZ), 0.0f});
}

void KxMatrix44::setPerspectiveSize(float width, float height, float nearZ, float farZ)
{
    *this = KxMatrix44({2.0f * nearZ / width, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f * nearZ / height, 0.0f, 0.0f},
                       {0.0f, 0.0f, farZ / (nearZ - farZ), -1.0f}, {0.0f, 0.0f, nearZ * farZ / (nearZ - farZ), 0.0f});
}

void KxMatrix44::setPerspectiveSizeLH(float width, float height, float nearZ, float farZ)
{
    *this = KxMatrix44({2.0f * nearZ / width, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f * nearZ / height, 0.0f, 0.0f},
                       {0.0f, 0.0f, farZ / (farZ - nearZ), 1.0f}, {0.0f, 0.0f, nearZ * farZ / (nearZ - farZ), 0.0f});
}

void KxMatrix44::setReflection(const KxVector4& plane)
{
    KxVector3 n = plane.getVector3();
    float k = plane.w;
    // A normal too short to normalise keeps n and d as given, so a degenerate
    // plane gives a finite matrix instead of dividing d by zero.
    const float e = n.length();
    if (e >= FLT_EPSILON) {
        n = {plane.x / e, plane.y / e, plane.z / e};
        k = plane.w / e;
    }
    const float v[3] = {n.x, n.y, n.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * v[i] * v[j];
        }
        m[i][3] = 0.0f;
    }
    setRow(3, {-2.0f * n.x * k, -2.0f * n.y * k, -2.0f * n.z * k, 1.0f});
}

void KxMatrix44::blend(const KxMatrix44& a, const KxMatrix44& b, float t)
{
    const float u = 1.0f - t;
    const float la0 = a.getRow(0).length(), la1 = a.getRow(1).length(), la2 = a.getRow(2).length();
    const float lb0 = b.getRow(0).length(), lb1 = b.getRow(1).length(), lb2 = b.getRow(2).length();

    KxVector4 r0 = t * a.getRow(0).normalize() + u * b.getRow(0).normalize();
    KxVector4 r2 = t * a.getRow(2).normalize() + u * b.getRow(2).normalize();
    const KxVector4 r3 = t * a.getRow(3) + u * b.getRow(3);
    r0.normalize();
    r2.normalize();

    const KxVector3 x = r0.getVector3();
    const KxVector3 y = r2.getVector3().cross(x).normalize();
    const KxVector3 z = x.cross(y);

    setRow(0, r0 * (u * lb0 + t * la0));
    setRow(1, KxVector4(y, 0.0f) * (u * lb1 + t * la1));
    setRow(2, KxVector4(z, 0.0f) * (u * lb2 + t * la2));
    setRow(3, r3);
}

void KxMatrix44::setAxisZ(const KxVector3& axis, const KxVector3& hint, const KxVector3& position)
{
    const KxVector3 x = frameSideRow(axis, hint, true);
    setRow(0, {x, 0.0f});
    setRow(1, {axis.cross(x), 0.0f});
    setRow(2, {axis, 0.0f});
    setRow(3, {position, 1.0f});
}

void KxMatrix44::setAxisZSide(const KxVector3& axis, const KxVector3& hint, const KxVector3& position)
{
    const KxVector3 y = frameSideRow(axis, hint, false);
    setRow(0, {y.cross(axis), 0.0f});
    setRow(1, {y, 0.0f});
    setRow(2, {axis, 0.0f});
    setRow(3, {position, 1.0f});
}

void KxMatrix44::setAxisY(const KxVector3& axis, const KxVector3& hint, const KxVector3& position)
{
    const KxVector3 x = frameSideRow(axis, hint, false);
    setRow(0, {x, 0.0f});
    setRow(1, {axis, 0.0f});
    setRow(2, {x.cross(axis), 0.0f});
    setRow(3, {position, 1.0f});
}
