#include "game/utility/qo_math.h"

#include <algorithm>
#include <cmath>

#include "engine/core/base/random.h"
#include "engine/core/property/property_list.h"
#include "engine/model/model.h"

namespace qoMath {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Components of up within this are taken as zero or as +Y.
constexpr float kUpTolerance = 0.001f;
// Below this cosine up is taken as opposite to +Y.
constexpr float kOppositeCos = -0.999f;
constexpr float kSlerpLinearCos = 0.9999999f;

float wrap(float a, float full, float half)
{
    a -= std::trunc(a / full) * full;
    if (a < 0.0f)
        a += full;
    if (a >= half)
        a -= full;
    return a;
}

// Rodrigues rotation of p about the unit axis by the angle whose cosine and
// sine are given.
KxVector3 rotate(const KxVector3& p, const KxVector3& axis, float c, float s)
{
    return p * c + axis.cross(p) * s + axis * (axis.dot(p) * (1.0f - c));
}

void setRows(KxMatrix44& out, const KxVector3& x, const KxVector3& y, const KxVector3& z, const KxVector3& pos)
{
    out.setRow(0, {x.x, x.y, x.z, 0.0f});
    out.setRow(1, {y.x, y.y, y.z, 0.0f});
    out.setRow(2, {z.x, z.y, z.z, 0.0f});
    out.setRow(3, {pos.x, pos.y, pos.z, 1.0f});
}

KxVector3 axisRow(const KxMatrix44& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

} // namespace

float adjustAngle(float a)
{
    return wrap(a, kTwoPi, kPi);
}

float adjustAngleDeg(float a)
{
    return wrap(a, 360.0f, 180.0f);
}

float getAngleY(const KxVector3& v)
{
    return adjustAngle(getAngleYRaw(v));
}

float getAngleYTo(const KxVector3& from, const KxVector3& to)
{
    return getAngleY(to - from);
}

float getAngleYRaw(const KxVector3& v)
{
    return std::atan2(v.x, v.z);
}

float getAngleYInMatrix(const KxVector3& v, const KxMatrix44& m)
{
    return getAngleY(m.getInverse().transformVector(v));
}

float getAngleX(const KxVector3& v)
{
    return adjustAngle(std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z)));
}

float getAngleXTo(const KxVector3& from, const KxVector3& to)
{
    return getAngleX(to - from);
}

float getAngleBetween(const KxVector3& a, const KxVector3& b)
{
    const float c = a.dot(b) / (a.length() * b.length());
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

float getSignedAngleAround(const KxVector3& a, const KxVector3& b, const KxVector3& axis)
{
    const KxVector3 pa = a - axis * a.dot(axis);
    const KxVector3 pb = b - axis * b.dot(axis);
    const float angle = getAngleBetween(pa, pb);
    return axis.dot(pa.cross(pb)) < 0.0f ? -angle : angle;
}

float getAngleDiffTo(const KxVector3& from, const KxVector3& to, float heading)
{
    return adjustAngle(getAngleYTo(from, to) - heading);
}

bool isInFan(const KxVector3& from, const KxVector3& to, float heading, float fan)
{
    const float d = getAngleDiffTo(from, to, heading);
    return -fan * 0.5f <= d && d <= fan * 0.5f;
}

bool isInFanBack(const KxVector3& from, const KxVector3& to, float heading, float fan)
{
    return isInFan(from, to, adjustAngle(heading + kPi), fan);
}

bool isInFanRight(const KxVector3& from, const KxVector3& to, float heading, float fan)
{
    return isInFan(from, to, adjustAngle(heading + kPi * 0.5f), fan);
}

bool isInFanLeft(const KxVector3& from, const KxVector3& to, float heading, float fan)
{
    return isInFan(from, to, adjustAngle(heading - kPi * 0.5f), fan);
}

bool isNearBox(const KxVector3& a, const KxVector3& b, float d)
{
    const KxVector3 diff = a - b;
    for (int axis = 0; axis < 3; ++axis)
        if (diff[axis] < -d || diff[axis] > d)
            return false;
    return true;
}

bool isInCylinder(const KxVector3& a, const KxVector3& b, float r, float h)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    const float dy = a.y - b.y;
    return dx * dx + dz * dz <= r * r && -h <= dy && dy <= h;
}

bool isZeroVector(const KxVector3& v)
{
    return v.lengthSq() < FLT_EPSILON;
}

void reflect(KxVector3& out, const KxVector3& v, const KxVector3& n)
{
    const KxVector3 unit = n.getNormalized();
    out = v + unit * (2.0f * std::fabs(v.dot(unit)));
}

float getDistanceOnPlane(const KxVector3& a, const KxVector3& b, const KxVector3& up)
{
    const bool flatX = std::fabs(up.x) <= kUpTolerance;
    const bool flatZ = std::fabs(up.z) <= kUpTolerance;
    const bool yIsOne = std::fabs(up.y - 1.0f) <= kUpTolerance;
    const bool yIsZero = std::fabs(up.y) <= kUpTolerance;
    KxVector3 pa = a;
    KxVector3 pb = b;
    if (!(flatX && flatZ && (yIsOne || yIsZero))) {
        const KxVector3 n = up.getNormalized();
        const KxVector3 yAxis(0.0f, 1.0f, 0.0f);
        const float c = n.dot(yAxis);
        if (c < kOppositeCos) {
            const KxVector3 axis = std::fabs(n.x) >= 0.01f ? KxVector3(0.0f, 0.0f, 1.0f) : KxVector3(1.0f, 0.0f, 0.0f);
            pa = rotate(pa, axis, -1.0f, 0.0f);
            pb = rotate(pb, axis, -1.0f, 0.0f);
        } else {
            const KxVector3 cross = n.cross(yAxis);
            const float s = cross.length();
            if (s > 0.0f) {
                const KxVector3 axis = cross * (1.0f / s);
                pa = rotate(pa, axis, c, s);
                pb = rotate(pb, axis, c, s);
            }
        }
    }
    const float dx = pa.x - pb.x;
    const float dz = pa.z - pb.z;
    return std::sqrt(dx * dx + dz * dz);
}

void normalizeMatrixScale(KxMatrix44& m)
{
    bool scaled = false;
    float length[3];
    for (int r = 0; r < 3; ++r) {
        length[r] = axisRow(m, r).length();
        if (std::fabs(length[r] - 1.0f) > FLT_EPSILON)
            scaled = true;
    }
    if (!scaled)
        return;
    for (int r = 0; r < 3; ++r)
        if (length[r] > 0.0f)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] /= length[r];
}

void blendMatrix(KxMatrix44& out, const KxMatrix44& a, const KxMatrix44& b, float rotT, float posT)
{
    const KxQuaternion qa = uModel::matrixToQuat(a);
    KxQuaternion qb = uModel::matrixToQuat(b);
    float c = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    if (c < 0.0f) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        c = -c;
    }
    float wa = 1.0f - rotT;
    float wb = rotT;
    if (c < kSlerpLinearCos) {
        const float angle = std::acos(c);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - rotT) * angle) / s;
        wb = std::sin(rotT * angle) / s;
    }
    const KxQuaternion q(qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb);
    const KxVector3 ta = axisRow(a, 3);
    const KxVector3 tb = axisRow(b, 3);
    const KxVector3 t = ta + (tb - ta) * posT;
    out.setQuaternion(q);
    out.setRow(3, {t.x, t.y, t.z, 1.0f});
}

void makeMatrixY(KxMatrix44& out, const KxVector3& y, const KxVector3& hint, const KxVector3& pos)
{
    const KxVector3 ay = y.getNormalized();
    const KxVector3 ax = ay.cross(hint).getNormalized();
    const KxVector3 az = ax.cross(ay).getNormalized();
    setRows(out, ax, ay, az, pos);
}

void makeMatrixZ(KxMatrix44& out, const KxVector3& z, const KxVector3& v, const KxVector3& pos)
{
    const KxVector3 az = z.getNormalized();
    const KxVector3 ay = az.cross(v).getNormalized();
    const KxVector3 ax = ay.cross(az).getNormalized();
    setRows(out, ax, ay, az, pos);
}

void makeMatrixLook(KxMatrix44& out, const KxVector3& z, const KxVector3& up, const KxVector3& pos)
{
    const KxVector3 az = z.getNormalized();
    const KxVector3 ax = up.cross(az).getNormalized();
    const KxVector3 ay = az.cross(ax).getNormalized();
    setRows(out, ax, ay, az, pos);
}

// ---- Swing ----

KX_DTI_DEFINE_RECORD(Swing, "qoMath::Swing", KxObject, 0, 0, KxDTIFor<Swing>)

Swing::Swing()
{
    drawPeriodAndAmplitude();
}

void Swing::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mTimer", mTimer));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mTotal", mTotal));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mSign", mSign));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mAmplitude", mAmplitude));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPeriod", mPeriod));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mAmplitudeRange", mAmplitudeRange));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPeriodRange", mPeriodRange));
}

void Swing::drawPeriodAndAmplitude()
{
    KxRandom& random = sharedRandom();
    mPeriod = mPeriodRange[0] + (mPeriodRange[1] - mPeriodRange[0]) * random.randf();
    mAmplitude = mAmplitudeRange[0] + (mAmplitudeRange[1] - mAmplitudeRange[0]) * random.randf();
}

void Swing::reset()
{
    mTimer = 0.0f;
    mTotal = 0.0f;
    mSign = 1;
    drawPeriodAndAmplitude();
}

void Swing::resetRandom()
{
    drawPeriodAndAmplitude();
    mTotal = 0.0f;
    mSign = 1;
    KxRandom& random = sharedRandom();
    mTimer = mPeriod * 0.5f * random.randf();
    if (random.rand() % 2 == 0)
        mSign = -1;
}

} // namespace qoMath
