#include "engine/render/cube_map_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/math/matrix44.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(uCubeMapLight, uLight, 0, 0)
KX_DTI_DEFINE(uPointCubeMapLight, uCubeMapLight, 0, 0)
KX_DTI_DEFINE(uCapsuleCubeMapLight, uCubeMapLight, 0, 0)
KX_DTI_DEFINE(uCuboidCubeMapLight, uCubeMapLight, 0, 0)

uCubeMapLight::uCubeMapLight()
{
    initKind(0, ATTR_AMBIENT, 127, false);
}

uCubeMapLight::~uCubeMapLight()
{
    setCubeMap(nullptr);
}

void uCubeMapLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(KxProperty(this, "mpCubeMap", "resource",
                                 P::getter<P::TYPE_CLASSREF, &uCubeMapLight::getCubeMapObject>(),
                                 P::setter<P::TYPE_CLASSREF, &uCubeMapLight::setCubeMapObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "FactorR", mFactorR, 0x21));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "FactorG", mFactorG, 0x21));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "FactorB", mFactorB, 0x21));
}

void uCubeMapLight::setCubeMap(rTexture* texture)
{
    if (texture == mpCubeMap)
        return;
    if (texture)
        texture->addRef();
    if (mpCubeMap)
        mpCubeMap->release();
    mpCubeMap = texture;
}

KxObject* uCubeMapLight::getCubeMapObject() const
{
    return mpCubeMap;
}

void uCubeMapLight::setCubeMapObject(KxObject* object)
{
    setCubeMap(rTexture::fromObject(object));
}

bool uCubeMapLight::addToSphericalHarmonics(cDraw*, const KxVector4& sample, float* out)
{
    float weight = 1.0f;
    if (!mpCubeMap || !shapeWeight(sample, &weight))
        return false;
    const KxVector4* sets[3] = {mFactorR, mFactorG, mFactorB};
    const float tint[3] = {mColor.x * weight, mColor.y * weight, mColor.z * weight};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t v = 0; v < 3; ++v) {
            const KxVector4 f = sets[c][v] * tint[c];
            std::memcpy(out + 12 * c + 4 * v, &f, 4 * sizeof(float));
        }
    return true;
}

bool uCubeMapLight::shapeWeight(const KxVector4&, float* weight)
{
    *weight = 1.0f;
    return true;
}

// ---- point ----

uPointCubeMapLight::uPointCubeMapLight()
{
    setAttrFlag(FLAG_LOCAL, true);
}

void uPointCubeMapLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uCubeMapLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStart", mStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnd", mEnd));
}

void uPointCubeMapLight::lateUpdate()
{
    setSphereBounds(mPos, mEnd);
    updateLight();
}

void uPointCubeMapLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mPos += offset;
}

bool uPointCubeMapLight::shapeWeight(const KxVector4& sample, float* weight)
{
    KxVector3 dir;
    return pointFade(mPos, sample, mStart, mEnd, &dir, weight);
}

// ---- capsule ----

uCapsuleCubeMapLight::uCapsuleCubeMapLight()
{
    setAttrFlag(FLAG_LOCAL, true);
}

void uCapsuleCubeMapLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uCubeMapLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPosA", mPosA));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPosB", mPosB));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStart", mStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEnd", mEnd));
}

void uCapsuleCubeMapLight::lateUpdate()
{
    setSegmentBounds(mPosA, mPosB, mEnd);
    updateLight();
}

void uCapsuleCubeMapLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mPosA += offset;
    mPosB += offset;
}

bool uCapsuleCubeMapLight::shapeWeight(const KxVector4& sample, float* weight)
{
    // The nearest point of the segment stands in for the light's position.
    const KxVector3 centre{sample.x, sample.y, sample.z};
    const KxVector3 axis = mPosB - mPosA;
    const float lengthSq = axis.lengthSq();
    const float t = lengthSq > 0.0f ? std::clamp((centre - mPosA).dot(axis) / lengthSq, 0.0f, 1.0f) : 0.0f;
    KxVector3 dir;
    return pointFade(mPosA + axis * t, sample, mStart, mEnd, &dir, weight);
}

// ---- cuboid ----

uCuboidCubeMapLight::uCuboidCubeMapLight()
{
    setAttrFlag(FLAG_LOCAL, true);
}

void uCuboidCubeMapLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uCubeMapLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCenter", mCenter));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &uCuboidCubeMapLight::getAngle, &uCuboidCubeMapLight::setAngle>(this, "mAngle"));
    list->addProperty(P::initMember(this, P::TYPE_VECTOR4, "mQuat", &mQuat));
    const struct {
        const char* name;
        float* face;
    } faces[] = {{"mTopFace", &mTopFace},   {"mBottomFace", &mBottomFace}, {"mFrontFace", &mFrontFace},
                 {"mBackFace", &mBackFace}, {"mLeftFace", &mLeftFace},     {"mRightFace", &mRightFace}};
    for (const auto& f : faces)
        list->addProperty(P::member<P::TYPE_F32>(this, f.name, *f.face));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Adjust center", P::eventFunction<&uCuboidCubeMapLight::adjustCenter>()));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR3, &uCuboidCubeMapLight::getDecayStart, &uCuboidCubeMapLight::setDecayStart>(
            this, "mDecayStart"));
}

KxVector3 uCuboidCubeMapLight::getAngle() const
{
    KxMatrix44 rotation;
    rotation.setQuaternion(mQuat);
    return rotation.getEulerZXY();
}

void uCuboidCubeMapLight::setAngle(const KxVector3& angle)
{
    const float sx = std::sin(angle.x), cx = std::cos(angle.x);
    const float sy = std::sin(angle.y), cy = std::cos(angle.y);
    const float sz = std::sin(angle.z), cz = std::cos(angle.z);
    // The rotation about z, then x, then y (row vectors), as getEulerZXY reads it.
    const float m[3][3] = {{cz * cy + sz * sx * sy, sz * cx, sz * sx * cy - cz * sy},
                           {cz * sx * sy - sz * cy, cz * cx, sz * sy + cz * sx * cy},
                           {cx * sy, -sx, cx * cy}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    KxQuaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s * 0.25f};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q = {s * 0.25f, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q = {(m[0][1] + m[1][0]) / s, s * 0.25f, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, s * 0.25f, (m[0][1] - m[1][0]) / s};
    }
    mQuat = q;
}

void uCuboidCubeMapLight::setDecayStart(const KxVector3& decay)
{
    mDecayStart = {std::clamp(decay.x, 0.0f, 0.9999f), std::clamp(decay.y, 0.0f, 0.9999f),
                   std::clamp(decay.z, 0.0f, 0.9999f)};
}

KxVector3 uCuboidCubeMapLight::boxCentre() const
{
    KxMatrix44 rotation;
    rotation.setQuaternion(mQuat);
    const KxVector3 offset{(mRightFace - mLeftFace) * 0.5f, (mTopFace - mBottomFace) * 0.5f,
                           (mBackFace - mFrontFace) * 0.5f};
    return mCenter + rotation.transformVector(offset);
}

void uCuboidCubeMapLight::adjustCenter()
{
    mCenter = boxCentre();
    const float x = (mLeftFace + mRightFace) * 0.5f;
    const float y = (mTopFace + mBottomFace) * 0.5f;
    const float z = (mFrontFace + mBackFace) * 0.5f;
    mLeftFace = mRightFace = x;
    mTopFace = mBottomFace = y;
    mFrontFace = mBackFace = z;
}

void uCuboidCubeMapLight::lateUpdate()
{
    const KxVector3 size{mLeftFace + mRightFace, mTopFace + mBottomFace, mFrontFace + mBackFace};
    setSphereBounds(boxCentre(), size.length() * 0.5f);
    updateLight();
}

void uCuboidCubeMapLight::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mCenter += offset;
}

bool uCuboidCubeMapLight::shapeWeight(const KxVector4& sample, float* weight)
{
    KxMatrix44 rotation;
    rotation.setQuaternion(mQuat);
    const KxVector3 d = KxVector3{sample.x, sample.y, sample.z} - boxCentre();
    const float half[3] = {(mLeftFace + mRightFace) * 0.5f, (mTopFace + mBottomFace) * 0.5f,
                           (mFrontFace + mBackFace) * 0.5f};
    *weight = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // The box axis is row axis of the rotation; the sample's coordinate
        // along it, in half sizes.
        const KxVector4 row = rotation.getRow(axis);
        const float local = d.dot({row.x, row.y, row.z}) / half[axis];
        const float q = std::min(std::fabs(local), 1.0f);
        const float decay = mDecayStart[axis];
        *weight *= 1.0f - std::max(q - decay, 0.0f) / (1.0f - decay);
    }
    return true;
}
