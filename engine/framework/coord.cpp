#include "engine/framework/coord.h"

#include <cmath>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_ABSTRACT(uCoord, cUnit, 0, KxDTI::FLAG_ABSTRACT)

namespace {

KxMatrix44 axisRotation(int axis, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    KxMatrix44 r;
    switch (axis) {
        case 0:
            r.setRow(1, {0.0f, c, s, 0.0f});
            r.setRow(2, {0.0f, -s, c, 0.0f});
            break;
        case 1:
            r.setRow(0, {c, 0.0f, -s, 0.0f});
            r.setRow(2, {s, 0.0f, c, 0.0f});
            break;
        default:
            r.setRow(0, {c, s, 0.0f, 0.0f});
            r.setRow(1, {-s, c, 0.0f, 0.0f});
            break;
    }
    return r;
}

// Axes of each order, first applied first.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

} // namespace

KxMatrix44 eulerRotation(const KxVector3& angles, uint32_t order)
{
    if (order > 5)
        return KxMatrix44::IDENTITY;
    const int* axes = kOrderAxes[order];
    return axisRotation(axes[0], angles[axes[0]]) * axisRotation(axes[1], angles[axes[1]]) *
           axisRotation(axes[2], angles[axes[2]]);
}

KxQuaternion rotationToQuaternion(const KxMatrix44& r)
{
    const auto& m = r.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    KxQuaternion q;
    if (trace > 0.0f) {
        const float w = std::sqrt(trace + 1.0f) * 0.5f;
        const float k = 0.25f / w;
        q = {(m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, w};
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float x = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 0.5f;
        const float k = 0.25f / x;
        q = {x, (m[0][1] + m[1][0]) * k, (m[0][2] + m[2][0]) * k, (m[1][2] - m[2][1]) * k};
    } else if (m[1][1] >= m[2][2]) {
        const float y = std::sqrt(1.0f - m[0][0] + m[1][1] - m[2][2]) * 0.5f;
        const float k = 0.25f / y;
        q = {(m[0][1] + m[1][0]) * k, y, (m[1][2] + m[2][1]) * k, (m[2][0] - m[0][2]) * k};
    } else {
        const float z = std::sqrt(1.0f - m[0][0] - m[1][1] + m[2][2]) * 0.5f;
        const float k = 0.25f / z;
        q = {(m[0][2] + m[2][0]) * k, (m[1][2] + m[2][1]) * k, z, (m[0][1] - m[1][0]) * k};
    }
    if (q.w < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    return q;
}

uCoord::uCoord() = default;

uCoord::~uCoord() = default;

void uCoord::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos, KX_PROP_SCENE));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &uCoord::getAngle, &uCoord::setAngle>(this, "mAngle", 0x82));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mScale", mScale, KX_PROP_SCENE));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mQuat", mQuat, KX_PROP_SCENE));
    list->addProperty(P::accessor<P::TYPE_U32, &uCoord::getParentFlagsValue, &uCoord::setParentFlagsValue>(
        this, "mParentFlags", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &uCoord::getOrderValue, &uCoord::setOrderValue>(this, "mOrder", 0x80));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpParent", mpParent, KX_PROP_REFERENCE));
}

void uCoord::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mWorldMatrix.m[3][0] += offset.x;
    mWorldMatrix.m[3][1] += offset.y;
    mWorldMatrix.m[3][2] += offset.z;
    if (!mpParent)
        mPos += offset;
}

void uCoord::setParent(cUnit* parent, int32_t joint)
{
    mpParent = parent;
    mParentNo = joint;
}

void uCoord::updateLocalMatrix()
{
    mLocalMatrix.setQuaternion(mQuat);
    mLocalMatrix.setRow(3, {mPos.x, mPos.y, mPos.z, 1.0f});
}

void uCoord::updateWorldMatrix()
{
    if (mpParent && !mpParent->isActive())
        mpParent = nullptr;
    if (!mpParent) {
        mWorldMatrix = mLocalMatrix;
    } else {
        // A parent without a transform of its own places the child in the world.
        uCoord* coord = static_cast<uCoord*>(mpParent->castTo(&uCoord::DTI()));
        KxMatrix44 parentMatrix;
        if (coord)
            parentMatrix = mParentNo < 0 ? coord->mWorldMatrix : coord->getWorldMatrix(mParentNo);
        mWorldMatrix = mLocalMatrix * parentMatrix;
        switch (mParentFlags) {
            case PARENT_POSITION:
                for (int r = 0; r < 3; ++r)
                    mWorldMatrix.setRow(r, KxMatrix44::IDENTITY.getRow(r));
                break;
            case PARENT_ROTATION:
                for (int r = 0; r < 3; ++r) {
                    KxVector3 row(mWorldMatrix.m[r][0], mWorldMatrix.m[r][1], mWorldMatrix.m[r][2]);
                    row.normalize();
                    mWorldMatrix.setRow(r, {row.x, row.y, row.z, mWorldMatrix.m[r][3]});
                }
                break;
            case PARENT_SCALE:
                for (int r = 0; r < 3; ++r) {
                    const float length =
                        KxVector3(mWorldMatrix.m[r][0], mWorldMatrix.m[r][1], mWorldMatrix.m[r][2]).length();
                    KxVector4 row{0.0f, 0.0f, 0.0f, 0.0f};
                    (r == 0 ? row.x : (r == 1 ? row.y : row.z)) = length;
                    mWorldMatrix.setRow(r, row);
                }
                break;
            default:
                break;
        }
    }
    const float scale[3] = {mScale.x, mScale.y, mScale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            mWorldMatrix.m[r][c] *= scale[r];
}

KxMatrix44 uCoord::getWorldMatrix(int32_t)
{
    return mWorldMatrix;
}

KxVector3 uCoord::getAngle() const
{
    if (mOrder > 5)
        return KxVector3::ZERO;
    return quaternionToEuler(mQuat, static_cast<KxRotationOrder>(mOrder));
}

void uCoord::setAngle(const KxVector3& angles)
{
    mQuat = mOrder > 5 ? KxQuaternion::IDENTITY : rotationToQuaternion(eulerRotation(angles, mOrder));
}

void uCoord::setAngleY(float y)
{
    KxVector3 angles = getAngle();
    angles.y = y;
    setAngle(angles);
}
