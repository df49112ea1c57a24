#include "engine/physics/cns_ragdoll.h"

#include <cfloat>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/model/motion_math.h"
#include "engine/physics/ragdoll.h"

KX_DTI_DEFINE(uCnsRagdoll, uConstraint, 0, 0)

namespace {

// Scales rows 0-2 to unit length and returns their lengths. A row shorter
// than the epsilon (a joint scaled to nothing, as hiding does) is left as it
// is, so that no division by zero reaches the pose.
KxVector3 normalizeRows(KxMatrix44& m)
{
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        const float len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
        lengths[r] = len;
        if (len >= FLT_EPSILON) {
            for (int c = 0; c < 3; ++c)
                m.m[r][c] /= len;
        }
    }
    return {lengths[0], lengths[1], lengths[2]};
}

// Inverse of a frame with unit rows: the transposed rotation and the
// translation -(t . each row).
KxMatrix44 invertFrame(const KxMatrix44& f)
{
    KxMatrix44 inv = KxMatrix44::IDENTITY;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inv.m[r][c] = f.m[c][r];
    }
    for (int c = 0; c < 3; ++c)
        inv.m[3][c] = -(f.m[3][0] * f.m[c][0] + f.m[3][1] * f.m[c][1] + f.m[3][2] * f.m[c][2]);
    return inv;
}

// Weight 0 gives a, 1 gives b: the rotations through their normalised
// quaternions, the translations linearly.
KxMatrix44 blendFrames(const KxMatrix44& a, const KxMatrix44& b, float t)
{
    using namespace nMotionMath;
    const KxQuaternion q = normalize(nlerp(normalize(uModel::matrixToQuat(a)), normalize(uModel::matrixToQuat(b)), t));
    KxMatrix44 out;
    out.setQuaternion(q);
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = a.m[3][c] + (b.m[3][c] - a.m[3][c]) * t;
    out.m[3][3] = 1.0f;
    return out;
}

} // namespace

uCnsRagdoll::uCnsRagdoll() = default;

uCnsRagdoll::~uCnsRagdoll()
{
    if (mpResource)
        mpResource->release();
}

void uCnsRagdoll::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uConstraint::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_S32, &uCnsRagdoll::getJointNo, &uCnsRagdoll::setJoint>(this, "Joint"));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mMat", mMat));
}

bool uCnsRagdoll::setJoint(int32_t n)
{
    uModel* model = getModel();
    if (n < 0 || !checkJointNo(model, uint32_t(n)))
        return false;
    detachFrom(model, uint32_t(n));
    mJoint = n;
    return attachByJointNo(model, uint32_t(n));
}

void uCnsRagdoll::detachJoint()
{
    detach();
}

void uCnsRagdoll::reattach()
{
    detachJoint();
    setJoint(mJoint);
}

void uCnsRagdoll::update(uModel::Joint& joint, uModel& model)
{
    if (!mEnable || !mpRagdoll || !mpRagdoll->isSimulating())
        return;
    mMat = mpRagdoll->getBodyMatrix(uint32_t(mBodyNo));

    const uModel::Joint* parent = joint.mParent == uModel::kNoJoint ? nullptr : joint.getParentJoint();
    KxMatrix44 frame = parent ? parent->mWmat : model.getWorldMatrixRef();
    normalizeRows(frame);
    const KxMatrix44 toParent = invertFrame(frame);

    KxMatrix44 animated = joint.mWmat;
    const KxVector3 scale = normalizeRows(animated);
    KxMatrix44 world = blendFrames(animated * toParent, mMat * toParent, mBlendWeight) * frame;
    const float rowScale[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            world.m[r][c] *= rowScale[r];
    }
    joint.mWmat = world;
}
