#pragma once

#include <cfloat>
#include <cmath>

// Three-component value type for every position and direction of the engine.
// It occupies four floats so that it can be loaded at once; the fourth float
// carries no meaning and every write of a KxVector3 (construction, copy, the
// result of any operation) stores 0 there, so readers never have to look.
struct alignas(16) KxVector3 {
    float x;
    float y;
    float z;
    float w; // always 0 after any write; never read

    constexpr KxVector3() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr KxVector3(float ax, float ay, float az) : x(ax), y(ay), z(az), w(0.0f) {}
    constexpr KxVector3(const KxVector3& o) : x(o.x), y(o.y), z(o.z), w(0.0f) {}
    constexpr KxVector3& operator=(const KxVector3& o)
    {
        x = o.x;
        y = o.y;
        z = o.z;
        w = 0.0f;
        return *this;
    }

    constexpr KxVector3 operator+(const KxVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr KxVector3 operator-(const KxVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr KxVector3 operator-() const { return {-x, -y, -z}; }
    constexpr KxVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr KxVector3& operator+=(const KxVector3& o) { return *this = *this + o; }
    constexpr KxVector3& operator-=(const KxVector3& o) { return *this = *this - o; }
    constexpr KxVector3& operator*=(float s) { return *this = *this * s; }

    // Component by axis index: 0 x, 1 y, 2 z.
    constexpr float operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }

    constexpr float dot(const KxVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr KxVector3 cross(const KxVector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    constexpr float lengthSq() const { return dot(*this); }
    float length() const { return std::sqrt(lengthSq()); }

    // Scales to unit length when at least FLT_EPSILON long; a shorter vector is
    // left exactly as it was. Returns *this.
    KxVector3& normalize()
    {
        const float len = length();
        if (len >= FLT_EPSILON) {
            x /= len;
            y /= len;
            z /= len;
        }
        return *this;
    }
    KxVector3 getNormalized() const { return KxVector3(*this).normalize(); }

    static const KxVector3 ZERO;
    // Marks "no previous point" in the convex solvers.
    static const KxVector3 FAR_POINT;
    // The unit X, Y and Z axes one after the other, so an axis can be picked by index.
    static const KxVector3 AXES[3];
    // Multiplying by it flips a direction.
    static const KxVector3 MINUS_ONE;
};

inline constexpr KxVector3 KxVector3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr KxVector3 KxVector3::FAR_POINT{FLT_MAX, FLT_MAX, FLT_MAX};
inline constexpr KxVector3 KxVector3::AXES[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
inline constexpr KxVector3 KxVector3::MINUS_ONE{-1.0f, -1.0f, -1.0f};

constexpr KxVector3 operator*(float s, const KxVector3& v)
{
    return v * s;
}

// Four meaningful components: planes (n.x, n.y, n.z, d), homogeneous points, colours.
struct alignas(16) KxVector4 {
    float x;
    float y;
    float z;
    float w;

    constexpr KxVector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr KxVector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    constexpr KxVector4(const KxVector3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    constexpr KxVector4 operator+(const KxVector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr KxVector4 operator-(const KxVector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr KxVector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }

    constexpr float dot(const KxVector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    constexpr float lengthSq() const { return dot(*this); }
    float length() const { return std::sqrt(lengthSq()); }
    // The x, y, z part as a KxVector3 (its fourth float 0).
    constexpr KxVector3 getVector3() const { return {x, y, z}; }

    // Four-component normalisation with the engine's FLT_EPSILON threshold.
    KxVector4& normalize()
    {
        const float len = length();
        if (len >= FLT_EPSILON) {
            x /= len;
            y /= len;
            z /= len;
            w /= len;
        }
        return *this;
    }
};

constexpr KxVector4 operator*(float s, const KxVector4& v)
{
    return v * s;
}

// Copy a record of two or three consecutive KxVector3 (a segment's ends, a
// triangle's corners); every fourth float of dst is written 0. Return dst.
inline KxVector3* copy2Vectors(KxVector3* dst, const KxVector3* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    return dst;
}
inline KxVector3* copy3Vectors(KxVector3* dst, const KxVector3* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    return dst;
}
