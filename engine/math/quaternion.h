#pragma once

// Rotation as a quaternion: vector part (x, y, z), scalar part w, in that
// order. Rotations use unit quaternions; nothing here normalises.
struct alignas(16) KxQuaternion {
    float x;
    float y;
    float z;
    float w;

    constexpr KxQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr KxQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    static const KxQuaternion IDENTITY;
};

inline constexpr KxQuaternion KxQuaternion::IDENTITY{0.0f, 0.0f, 0.0f, 1.0f};
