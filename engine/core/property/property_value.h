#pragma once
#include <cstdint>

#include "engine/math/vector.h"

// Value layouts of the property types that have no engine value type of
// their own. Each is a plain record copied byte for byte by the typed access
// of KxProperty; types that do have one (KxVector3, KxMatrix44, KxColor,
// KxRect, KxRange, KxCapsule, KxOscillator, ...) are used as they are.
struct KxPropertyValue {
    // "point" and "size".
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    // "rangef", "pointf" and "sizef".
    struct RangeF {
        float start = 0.0f;
        float length = 0.0f;
    };
    // "rangeu16".
    struct RangeU16 {
        uint16_t start = 0;
        uint16_t length = 0;
    };
    // "float2", "vector2" and "easecurve".
    struct Float2 {
        float x = 0.0f;
        float y = 0.0f;
    };
    // "float3": three packed floats, no fourth.
    struct Float3 {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    // "cone", "torus" and "rect3d": eight floats.
    struct Float8 {
        float v[8] = {};
    };
    // "linesegment4" and "aabb4": six four-float vectors.
    struct alignas(16) Segment4 {
        KxVector4 v[6];
    };
    // "rect3d_collision": a shape record whose parts are copied group by
    // group; unused is neither read nor written by the typed access.
    struct alignas(16) Rect3dCollision {
        KxVector3 head[4];
        KxVector4 plane;
        KxVector3 edge[2];
        float size[2] = {};
        uint32_t unused[2] = {};
        KxVector3 tail[2];
    };
};

static_assert(sizeof(KxPropertyValue::Segment4) == 96);
static_assert(sizeof(KxPropertyValue::Rect3dCollision) == 160);
