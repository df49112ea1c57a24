#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// The game's small geometric functions: headings, fans, wrapping,
// reflections and frames. Angles are radians unless the name says degrees;
// a heading is atan2(x, z), 0 along +Z. "Wrap" brings an angle into
// [-pi, pi).
namespace qoMath {

float adjustAngle(float a);
// Into [-180, 180) degrees.
float adjustAngleDeg(float a);
float getAngleY(const KxVector3& v);
float getAngleYTo(const KxVector3& from, const KxVector3& to);
// atan2(x, z), not wrapped.
float getAngleYRaw(const KxVector3& v);
// The heading of v in m's local frame; m is taken as the identity when it
// cannot be inverted.
float getAngleYInMatrix(const KxVector3& v, const KxMatrix44& m);
float getAngleX(const KxVector3& v);
float getAngleXTo(const KxVector3& from, const KxVector3& to);
float getAngleBetween(const KxVector3& a, const KxVector3& b);
// The angle between a and b seen along the axis, negative clockwise.
float getSignedAngleAround(const KxVector3& a, const KxVector3& b, const KxVector3& axis);
float getAngleDiffTo(const KxVector3& from, const KxVector3& to, float heading);
bool isInFan(const KxVector3& from, const KxVector3& to, float heading, float fan);
bool isInFanBack(const KxVector3& from, const KxVector3& to, float heading, float fan);
bool isInFanRight(const KxVector3& from, const KxVector3& to, float heading, float fan);
bool isInFanLeft(const KxVector3& from, const KxVector3& to, float heading, float fan);
bool isNearBox(const KxVector3& a, const KxVector3& b, float d);
bool isInCylinder(const KxVector3& a, const KxVector3& b, float r, float h);
bool isZeroVector(const KxVector3& v);
// v + 2 |v.n| n with n normalised: the mirror image of a v running into
// the plane.
void reflect(KxVector3& out, const KxVector3& v, const KxVector3& n);
// The distance of a and b in the plane across up.
float getDistanceOnPlane(const KxVector3& a, const KxVector3& b, const KxVector3& up);
// Axis rows whose length is not 1 are all brought to length 1.
void normalizeMatrixScale(KxMatrix44& m);
// Rotation by spherical interpolation by rotT, translation by posT.
void blendMatrix(KxMatrix44& out, const KxMatrix44& a, const KxMatrix44& b, float rotT, float posT);
void makeMatrixY(KxMatrix44& out, const KxVector3& y, const KxVector3& hint, const KxVector3& pos);
void makeMatrixZ(KxMatrix44& out, const KxVector3& z, const KxVector3& v, const KxVector3& pos);
void makeMatrixLook(KxMatrix44& out, const KxVector3& z, const KxVector3& up, const KxVector3& pos);

// A reflected oscillator record for swaying motions; the player characters
// drive it. Period and amplitude are drawn from the shared generator within
// their ranges.
class Swing : public KxObject {
    KX_DTI_DECLARE(Swing)

public:
    Swing();
    ~Swing() override = default;

    void registerProperties(KxPropertyList* list) override;

    void reset();
    // A fresh draw starting at a random point of the first half period, on a
    // random side.
    void resetRandom();

    float mTimer = 0.0f;
    float mTotal = 0.0f;
    int32_t mSign = 1;
    float mAmplitude = 0.0f;
    float mPeriod = 0.0f;
    float mAmplitudeRange[2] = {0.0f, 0.0f};
    float mPeriodRange[2] = {1.0f, 1.0f};

private:
    void drawPeriodAndAmplitude();
};

} // namespace qoMath
