#include "engine/math/cubic_curve.h"

namespace {

// Lagrange polynomials of the nodes 0, 1, 2, 3: row k is the s^k coefficient.
constexpr float kThroughPoints[4][4] = {
    {1.0f, 0.0f, 0.0f, 0.0f},
    {-11.0f / 6.0f, 3.0f, -3.0f / 2.0f, 1.0f / 3.0f},
    {1.0f, -5.0f / 2.0f, 2.0f, -1.0f / 2.0f},
    {-1.0f / 6.0f, 1.0f / 2.0f, -1.0f / 2.0f, 1.0f / 6.0f},
};

// Bernstein basis in Horner order: row 0 is the u³ coefficient, row 3 the constant.
constexpr float kBezier[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

// C = B · P, one four-term sum per coefficient and coordinate.
void fill(KxVector4 (&c)[4], const float (&basis)[4][4], const KxMatrix44& p)
{
    for (int k = 0; k < 4; ++k) {
        const float* b = basis[k];
        c[k] = p.getRow(0) * b[0] + p.getRow(1) * b[1] + p.getRow(2) * b[2] + p.getRow(3) * b[3];
    }
}

// Clears the components from index first to 3 of every row.
void clearFrom(KxVector4 (&c)[4], int first)
{
    for (KxVector4& row : c) {
        float* v[4] = {&row.x, &row.y, &row.z, &row.w};
        for (int j = first; j < 4; ++j)
            *v[j] = 0.0f;
    }
}

KxMatrix44 rowsOf(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3)
{
    return {{p0, 0.0f}, {p1, 0.0f}, {p2, 0.0f}, {p3, 0.0f}};
}

} // namespace

void KxCubicCurve::fitScalar(const KxVector4& values)
{
    const float v[4] = {values.x, values.y, values.z, values.w};
    float r[4];
    for (int k = 0; k < 4; ++k) {
        const float* b = kThroughPoints[k];
        r[k] = b[0] * v[0] + b[1] * v[1] + b[2] * v[2] + b[3] * v[3];
    }
    c[0] = {r[0], r[1], r[2], r[3]};
}

void KxCubicCurve::fit2(std::span<const float, 2> p0, std::span<const float, 2> p1, std::span<const float, 2> p2,
                        std::span<const float, 2> p3)
{
    const KxMatrix44 p({p0[0], p0[1], 0.0f, 0.0f}, {p1[0], p1[1], 0.0f, 0.0f}, {p2[0], p2[1], 0.0f, 0.0f},
                       {p3[0], p3[1], 0.0f, 0.0f});
    fill(c, kThroughPoints, p);
    clearFrom(c, 2);
}

void KxCubicCurve::fit2Array(std::span<const float, 8> points)
{
    fit2(points.subspan<0, 2>(), points.subspan<2, 2>(), points.subspan<4, 2>(), points.subspan<6, 2>());
}

void KxCubicCurve::fit3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3)
{
    fill(c, kThroughPoints, rowsOf(p0, p1, p2, p3));
    clearFrom(c, 3);
}

void KxCubicCurve::fit3Array(const KxMatrix44& points)
{
    fill(c, kThroughPoints, points);
    clearFrom(c, 3);
}

void KxCubicCurve::fit4Array(const KxMatrix44& points)
{
    fill(c, kThroughPoints, points);
}

void KxCubicCurve::bezier3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3)
{
    fill(c, kBezier, rowsOf(p0, p1, p2, p3));
    clearFrom(c, 3);
}

void KxCubicCurve::bezier4Array(const KxMatrix44& points)
{
    fill(c, kBezier, points);
}
