#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/object/object.h"

// An animation curve over integer frames: keys with a value, tangents and an
// interpolation kind for the segment that starts at each key. KxFCurve and
// KxFCurve::Key are the reflected stored form; evaluation works on the key
// data of two neighbouring keys.
class KxFCurve : public KxObject {
    KX_DTI_DECLARE(KxFCurve)

public:
    // Interpolation of the segment that starts at a key.
    enum Interpolation : uint32_t {
        DEFAULT = 0, // the curve's default value
        STEP = 1,
        LINEAR = 2,
        BEZIER = 3,
        HERMITE = 4,
    };

    // One key's data: the compact 36-byte form curve resources keep.
    struct KeyData {
        int32_t frame = 0;
        uint32_t interpolation = LINEAR;
        float value = 0.0f;
        // Bezier handle offset in value units, or Hermite slope per frame,
        // leaving (rtany) and arriving at (ltany) the key.
        float rtany = 0.0f;
        float ltany = 0.0f;
        // Hermite values on the right (outgoing) and left (incoming) side.
        float right = 0.0f;
        float left = 0.0f;
        // Bezier handle offsets in frames.
        float rtanx = 0.0f;
        float ltanx = 0.0f;
    };

    class Key : public KxObject {
        KX_DTI_DECLARE(Key)

    public:
        void registerProperties(KxPropertyList* list) override;
        KeyData mData;
    };

    // Cubic ((c3·s + c2)·s + c1)·s + c0, evaluated in double precision.
    struct Polynomial {
        float c3;
        float c2;
        float c1;
        float c0;
        double evaluate(double s) const;
    };

    // Default value 0 and two new keys.
    KxFCurve();
    ~KxFCurve() override;

    void registerProperties(KxPropertyList* list) override;

    // Value at frame t of the segment from k0 to k1, by k0's interpolation.
    // Not clamped to the segment; two keys on one frame give the start of
    // the segment.
    static float evaluateSegment(float t, const KeyData& k0, const KeyData& k1, float defaultValue);
    // Value at frame t of segment a (keys a and a + 1): past the last
    // segment the last key's value, without keys the default value.
    float evaluate(uint32_t segment, float t) const;

    static Polynomial bezierToPolynomial(float p0, float p1, float p2, float p3);
    static Polynomial hermiteToPolynomial(float p0, float m0, float p1, float m1);

    Key* getKey(uint32_t i) const { return static_cast<Key*>(mKeys.get(i)); }

    float mDefaultValue = 0.0f;
    // Owned: the curve deletes its keys.
    KxArray mKeys;
};
