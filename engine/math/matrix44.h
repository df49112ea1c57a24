#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

// Order in which three axis rotations are applied; ABC means M = R_A · R_B · R_C,
// so the rotation about A comes first. Units store it in their mOrder.
enum class KxRotationOrder : uint32_t { XYZ = 0, XZY = 1, YXZ = 2, YZX = 3, ZXY = 4, ZYX = 5 };

// 4x4 transform under the row-vector convention: a point is (x, y, z, 1) · M,
// rows 0-2 are the X, Y and Z axes (with their scale), row 3 the translation.
// A · B applies A first. Sixteen floats, row by row: m[r][c].
struct alignas(16) KxMatrix44 {
    float m[4][4];

    // The identity.
    constexpr KxMatrix44()
        : m{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}
    {}
    constexpr KxMatrix44(const KxVector4& r0, const KxVector4& r1, const KxVector4& r2, const KxVector4& r3)
        : m{{r0.x, r0.y, r0.z, r0.w}, {r1.x, r1.y, r1.z, r1.w}, {r2.x, r2.y, r2.z, r2.w}, {r3.x, r3.y, r3.z, r3.w}}
    {}

    constexpr KxVector4 getRow(int r) const { return {m[r][0], m[r][1], m[r][2], m[r][3]}; }
    constexpr void setRow(int r, const KxVector4& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
        m[r][3] = v.w;
    }

    // A · B: applies this matrix first, then b. Every element is the full
    // four-term sum, summed in row order.
    KxMatrix44 operator*(const KxMatrix44& b) const
    {
        KxMatrix44 r;
        for (int i = 0; i < 4; ++i) {
            const float a0 = m[i][0], a1 = m[i][1], a2 = m[i][2], a3 = m[i][3];
            for (int j = 0; j < 4; ++j) {
                r.m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
            }
        }
        return r;
    }

    // (v.x, v.y, v.z, v.w) · M.
    KxVector4 transform(const KxVector4& v) const
    {
        return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
                v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
                v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
                v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3]};
    }
    // (p, 1) · M, the x, y, z of the result (affine transforms).
    KxVector3 transformPoint(const KxVector3& p) const
    {
        return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
    }
    // (d, 0) · M: a direction, untouched by the translation.
    KxVector3 transformVector(const KxVector3& d) const
    {
        return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
    }

    // Inverse by cofactors (determinant expanded along column 0); the identity
    // when the determinant is exactly 0.
    KxMatrix44 getInverse() const;

    // Rotation matrix of q (row 3 = 0, 0, 0, 1); q is not normalised first.
    void setQuaternion(const KxQuaternion& q);

    // M = Rx(angles.x) · Ry(angles.y) · Rz(angles.z), translation = position.
    void setEulerTranslation(const KxVector3& angles, const KxVector3& position);
    // M = M · E with E built by setEulerTranslation.
    void mulEulerTranslation(const KxVector3& angles, const KxVector3& position);

    // Euler angles (about X, Y, Z) of the rotation in rows 0-2 for the order in
    // the name. In gimbal lock the middle angle is ±π/2, the last 0 and the
    // first takes the whole remaining rotation.
    KxVector3 getEulerXYZ() const;
    KxVector3 getEulerXZY() const;
    KxVector3 getEulerYXZ() const;
    KxVector3 getEulerYZX() const;
    KxVector3 getEulerZXY() const;
    KxVector3 getEulerZYX() const;
    // The extractor of the given order; the zero vector for an unknown order.
    KxVector3 getEuler(KxRotationOrder order) const;

    // Right-handed view matrix: the camera looks down view-space −Z.
    void lookAt(const KxVector3& eye, const KxVector3& target, const KxVector3& up);
    // Left-handed view matrix: the camera looks down view-space +Z.
    void lookAtLH(const KxVector3& eye, const KxVector3& target, const KxVector3& up);

    void setOrtho(float width, float height, float nearZ, float farZ);
    void setOrthoLH(float width, float height, float nearZ, float farZ);
    // fovY is the full vertical angle in radians; aspect is width over height.
    void setPerspective(float nearZ, float farZ, float fovY, float aspect);
    void setPerspectiveLH(float nearZ, float farZ, float fovY, float aspect);
    void setPerspectiveSize(float width, float height, float nearZ, float farZ);
    void setPerspectiveSizeLH(float width, float height, float nearZ, float farZ);

    // Reflection through the plane a·x + b·y + c·z + d = 0 given as (a, b, c, d).
    void setReflection(const KxVector4& plane);

    // Blend of transform a (weight t) and b (weight 1 − t): translations mix
    // linearly, the X and Z axis directions are mixed and re-orthogonalised and
    // the axis scales are mixed. Either argument may be this matrix.
    void blend(const KxMatrix44& a, const KxMatrix44& b, float t);

    // Frames built from one axis (copied as given), a hint and a position (row
    // 3). The row derived from the hint is normalised; the last row is the
    // hint's part perpendicular to the axis, scaled by the axis length. A hint
    // parallel to the axis (or zero) is replaced by the world axis least aligned
    // with the axis (a tie goes to the later axis); for a zero axis that world
    // axis becomes the normalised row itself and the last row is zero.
    //
    // Z = axis, X = normalise(hint × axis), Y = Z × X: the hint becomes +Y ("up").
    void setAxisZ(const KxVector3& axis, const KxVector3& hint, const KxVector3& position);
    // Z = axis, Y = normalise(axis × hint), X = Y × Z: the hint becomes +X ("side").
    void setAxisZSide(const KxVector3& axis, const KxVector3& hint, const KxVector3& position);
    // Y = axis, X = normalise(axis × hint), Z = X × Y: the hint becomes +Z.
    void setAxisY(const KxVector3& axis, const KxVector3& hint, const KxVector3& position);

    static const KxMatrix44 IDENTITY;
};

inline constexpr KxMatrix44 KxMatrix44::IDENTITY{};

// Euler angles of a quaternion's rotation for the given order; the zero
// vector for an unknown order.
KxVector3 quaternionToEuler(const KxQuaternion& q, KxRotationOrder order);
