#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/model/constraint.h"
#include "engine/model/model.h"

namespace {

constexpr float kRowEpsilon = 1.1920929e-7f;

KxVector4 row(const KxMatrix44& m, int i)
{
    return {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]};
}

void setRow(KxMatrix44& m, int i, const KxVector4& v)
{
    m.m[i][0] = v.x, m.m[i][1] = v.y, m.m[i][2] = v.z, m.m[i][3] = v.w;
}

// v x the 3x3 of m (row vector times the rotation rows), w 0.
KxVector4 mul3(const float v[3], const KxVector4 rows[3])
{
    return KxVector4{rows[0].x * v[0] + rows[1].x * v[1] + rows[2].x * v[2],
                     rows[0].y * v[0] + rows[1].y * v[1] + rows[2].y * v[2],
                     rows[0].z * v[0] + rows[1].z * v[1] + rows[2].z * v[2], 0.0f};
}

// The 3x3 product a x transpose(b).
KxMatrix44 mulTransposed(const KxVector4 a[3], const KxVector4 b[3])
{
    KxMatrix44 r;
    for (int i = 0; i < 3; ++i) {
        const KxVector4 ai = {a[i].x, a[i].y, a[i].z, 0.0f};
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = ai.dot({b[j].x, b[j].y, b[j].z, 0.0f});
    }
    return r;
}

} // namespace

// ---- uModel::Joint ----

uModel::Joint* uModel::Joint::getParentJoint() const
{
    if (mParent == kNoJoint || !mpOwner)
        return nullptr;
    return mpOwner->getJoint(mParent);
}

uint32_t uModel::Joint::getCalcNo() const
{
    if (!mpOwner || mpOwner->mCalcOrder.empty())
        return kNoJoint;
    const uint8_t index = mpOwner->mJointNumberTable[mNo];
    for (uint32_t i = 0; i < mpOwner->mCalcOrder.size(); ++i) {
        if (mpOwner->mCalcOrder[i] == index)
            return i;
    }
    return kNoJoint;
}

void uModel::Joint::setConstraint(Constraint* hook)
{
    mpConstraint = hook;
    if (mpOwner && mpOwner->isActive()) {
        mpOwner->mMotionCalcFlag |= CALC_CONSTRAINTS;
        mpOwner->markConstraintPath(*this);
    }
}

// ---- conversions ----

KxMatrix44 uModel::quatTransToMatrix(const Joint& joint)
{
    const KxQuaternion& q = joint.mQuat;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return KxMatrix44({1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
                      {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
                      {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0},
                      {joint.mTrans.x, joint.mTrans.y, joint.mTrans.z, 1});
}

KxQuaternion uModel::matrixToQuat(const KxMatrix44& m)
{
    const float t = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (t > 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        const float r = 0.5f / s;
        return {(m.m[1][2] - m.m[2][1]) * r, (m.m[2][0] - m.m[0][2]) * r, (m.m[0][1] - m.m[1][0]) * r, 0.5f * s};
    }
    int i = 0;
    if (m.m[2][2] > std::max(m.m[0][0], m.m[1][1]))
        i = 2;
    else if (m.m[0][0] < m.m[1][1])
        i = 1;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const float s = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1.0f);
    const float r = 0.5f / s;
    float q[3];
    q[i] = 0.5f * s;
    q[j] = (m.m[i][j] + m.m[j][i]) * r;
    q[k] = (m.m[i][k] + m.m[k][i]) * r;
    return {q[0], q[1], q[2], (m.m[j][k] - m.m[k][j]) * r};
}

void uModel::matrixToQuatTrans(Joint& joint, const KxMatrix44& m)
{
    joint.mQuat = matrixToQuat(m);
    joint.mTrans = {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// ---- local to world ----

const KxMatrix44& uModel::getParentMatrix(const Joint& joint) const
{
    if (joint.mParent == kNoJoint || joint.mParent >= mJoints.size())
        return getWorldMatrixRef();
    return mJoints[joint.mParent].mWmat;
}

uModel::Formula uModel::selectFormula()
{
    if (mMotionCalcFlag & CALC_NO_MATRICES)
        return Formula::NONE;
    if (mMotionCalcFlag & CALC_UNSCALED)
        return Formula::UNSCALED;
    if (!(mMotionCalcFlag & CALC_SCALED))
        return Formula::FULL;
    // Scaled joints widen the bounds by their axis lengths.
    markScaledJoints();
    if (mMotionCalcFlag & CALC_FULL_PRODUCT)
        return Formula::FULL;
    if (mMotionCalcFlag & CALC_MODEL_SCALED)
        return Formula::MODEL_SCALED;
    return Formula::PARENT_SCALED;
}

void uModel::calcWorld(Formula formula, Joint& joint) const
{
    const KxMatrix44& p = getParentMatrix(joint);
    const KxMatrix44 r = quatTransToMatrix(joint);
    const KxVector3 one{1.0f, 1.0f, 1.0f};
    const KxVector3& s = formula == Formula::UNSCALED ? one : joint.mScale;
    KxVector4 prow[4] = {row(p, 0), row(p, 1), row(p, 2), row(p, 3)};
    if (formula == Formula::FULL || formula == Formula::UNSCALED || joint.mParent == kNoJoint) {
        KxMatrix44 w;
        for (int i = 0; i < 3; ++i) {
            const float v[3] = {r.m[i][0] * s[i], r.m[i][1] * s[i], r.m[i][2] * s[i]};
            setRow(w, i, mul3(v, prow) + KxVector4{0, 0, 0, v[0] * p.m[0][3] + v[1] * p.m[1][3] + v[2] * p.m[2][3]});
        }
        const float t[3] = {joint.mTrans.x, joint.mTrans.y, joint.mTrans.z};
        KxVector4 origin = mul3(t, prow) + prow[3];
        origin.w = t[0] * p.m[0][3] + t[1] * p.m[1][3] + t[2] * p.m[2][3] + p.m[3][3];
        setRow(joint.mWmat, 3, origin);
        for (int i = 0; i < 3; ++i)
            setRow(joint.mWmat, i, row(w, i));
        return;
    }
    // Each parent axis normalised unless it is too short to divide by.
    float length[3];
    KxVector4 unit[3];
    for (int i = 0; i < 3; ++i) {
        length[i] = prow[i].length();
        unit[i] = length[i] > kRowEpsilon ? prow[i] * (1.0f / length[i]) : prow[i];
    }
    for (int i = 0; i < 3; ++i) {
        const float v[3] = {r.m[i][0], r.m[i][1], r.m[i][2]};
        const float factor = s[i] * (formula == Formula::MODEL_SCALED ? mScale[i] : length[i]);
        setRow(joint.mWmat, i, mul3(v, unit) * factor);
    }
    KxVector4 origin = prow[3];
    for (int i = 0; i < 3; ++i)
        origin = origin + unit[i] * (joint.mTrans[i] * length[i]);
    setRow(joint.mWmat, 3, origin);
}

void uModel::updateJointMatrices(const uint8_t* order, uint32_t count, uint32_t flags)
{
    const bool hooks = !(flags & UPDATE_NO_HOOKS) && (mMotionCalcFlag & CALC_CONSTRAINTS);
    if (mDependencyRequest) {
        updateJointDependency();
        mDependencyRequest = 0;
    }
    const Formula formula = selectFormula();
    for (uint32_t i = 0; i < count; ++i) {
        if (order[i] >= mJoints.size())
            continue;
        Joint& joint = mJoints[order[i]];
        if ((joint.mAttr & Joint::ATTR_NO_UPDATE) || ((flags & UPDATE_PATH_ONLY) && !joint.mbPath))
            continue;
        if (formula != Formula::NONE)
            calcWorld(formula, joint);
        if (hooks && joint.mpConstraint)
            joint.mpConstraint->apply(joint, *this);
    }
}

// ---- evaluation order ----

void uModel::sortOrder()
{
    const uint32_t n = uint32_t(mJoints.size());
    mCalcOrder.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        mCalcOrder[i] = uint8_t(i);
    // An exchange sort, not stable: the order other code has always seen.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            if (mJoints[mCalcOrder[j]].mDepth < mJoints[mCalcOrder[i]].mDepth)
                std::swap(mCalcOrder[i], mCalcOrder[j]);
        }
    }
}

void uModel::updateJointOrder()
{
    const uint32_t n = uint32_t(mJoints.size());
    for (Joint& joint : mJoints) {
        uint32_t depth = 0;
        // Parent links point at earlier joints of an acyclic table; the
        // bound keeps a bad table from looping.
        for (uint8_t p = joint.mParent; p != kNoJoint && p < n && depth < n; p = mJoints[p].mParent)
            ++depth;
        joint.mDepth = depth;
        joint.mbPath = false;
    }
    for (Joint& joint : mJoints) {
        if (joint.mpConstraint && joint.mpOwner == this)
            markConstraintPath(joint);
    }
    sortOrder();
}

void uModel::markConstraintPath(Joint& joint)
{
    if (joint.mpOwner != this)
        return;
    const uint32_t n = uint32_t(mJoints.size());
    joint.mbPath = true;
    uint32_t steps = 0;
    for (uint8_t p = joint.mParent; p != kNoJoint && p < n && steps < n; p = mJoints[p].mParent, ++steps)
        mJoints[p].mbPath = true;
}

void uModel::updateJointDependency()
{
    for (Joint& joint : mJoints) {
        joint.mbPath = false;
        joint.mbVisiting = false;
        joint.mDepth = Joint::kNoDepth;
    }
    for (Joint& joint : mJoints)
        calcJointDepth(joint);
    sortOrder();
}

void uModel::calcJointDepth(Joint& joint)
{
    if (joint.mDepth != Joint::kNoDepth)
        return;
    joint.mbVisiting = true;
    uint32_t depth = 0;
    if (joint.mParent != kNoJoint && joint.mParent < mJoints.size()) {
        Joint& parent = mJoints[joint.mParent];
        // A parent still being visited (reached back through a hook's
        // sources) counts as depth 0.
        if (!parent.mbVisiting)
            calcJointDepth(parent);
        depth = parent.mDepth == Joint::kNoDepth ? 0 : parent.mDepth;
        if (joint.mpConstraint) {
            markConstraintPath(joint);
            if (const uConstraint* unit = joint.mpConstraint->getChain()) {
                for (; unit; unit = unit->getNext())
                    depth = std::max(depth, calcSourceDepth(*unit));
            } else {
                depth = std::max(depth, calcSourceDepth(*joint.mpConstraint));
            }
        }
        ++depth;
    }
    joint.mbVisiting = false;
    joint.mDepth = depth;
}

template <class Sources>
uint32_t uModel::calcSourceDepth(const Sources& sources)
{
    uint32_t depth = 0;
    for (uint32_t i = 0; i < sources.getSourceNum(); ++i) {
        Joint* source = sources.getSource(i);
        // Other models' joints and joints already being visited (a cycle)
        // are no sources here.
        if (!source || source->mbVisiting || source->mpOwner != this)
            continue;
        markConstraintPath(*source);
        calcJointDepth(*source);
        depth = std::max(depth, source->mDepth);
    }
    return depth;
}

// ---- world to local, rest pose ----

void uModel::calcJointLocal(Joint& joint, bool withScale) const
{
    const KxMatrix44& p = getParentMatrix(joint);
    KxVector4 prow[3] = {row(p, 0), row(p, 1), row(p, 2)};
    KxVector4 wrow[3] = {row(joint.mWmat, 0), row(joint.mWmat, 1), row(joint.mWmat, 2)};
    const KxVector4 d = row(joint.mWmat, 3) - row(p, 3);
    const KxVector4 d3{d.x, d.y, d.z, 0.0f};
    if (!withScale) {
        joint.mQuat = matrixToQuat(mulTransposed(wrow, prow));
        joint.mTrans = {d3.dot({prow[0].x, prow[0].y, prow[0].z, 0}), d3.dot({prow[1].x, prow[1].y, prow[1].z, 0}),
                        d3.dot({prow[2].x, prow[2].y, prow[2].z, 0})};
        return;
    }
    float l[3], k[3];
    for (int i = 0; i < 3; ++i) {
        l[i] = prow[i].length();
        k[i] = wrow[i].length();
        prow[i] = prow[i] * (1.0f / l[i]);
        wrow[i] = wrow[i] * (1.0f / k[i]);
    }
    joint.mQuat = matrixToQuat(mulTransposed(wrow, prow));
    joint.mScale = {k[0] / l[0], k[1] / l[1], k[2] / l[2]};
    float t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = d3.dot({prow[i].x, prow[i].y, prow[i].z, 0}) / l[i];
    joint.mTrans = {t[0], t[1], t[2]};
}

void uModel::updateJointLocals()
{
    for (Joint& joint : mJoints)
        calcJointLocal(joint, true);
}

void uModel::resetJointPose()
{
    const rModel* model = getModel();
    const bool identity = (mMotionCalcFlag & CALC_IDENTITY_REST) || !model;
    for (uint32_t i = 0; i < mJoints.size(); ++i) {
        Joint& joint = mJoints[i];
        joint.mScale = {1.0f, 1.0f, 1.0f};
        if (identity) {
            joint.mTrans = {};
            joint.mQuat = KxQuaternion::IDENTITY;
        } else {
            joint.mTrans = joint.mOffset;
            joint.mQuat = matrixToQuat(model->getJointLocalMatrix()[i]);
        }
    }
}

void uModel::Joint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using J = Joint;
    list->addProperty(P::accessor<P::TYPE_U32, &J::getAttr, &J::setAttr>(this, "mAttr"));
    list->addProperty(P::accessor<P::TYPE_U32, &J::getParent, &J::setParent>(this, "mParent"));
    list->addProperty(P::accessor<P::TYPE_U32, &J::getSymmetry, &J::setSymmetry>(this, "mSymmetry"));
    list->addProperty(P::accessor<P::TYPE_U32, &J::getType, &J::setType>(this, "mType"));
    list->addProperty(P::accessor<P::TYPE_U32, &J::getNo, &J::setNo>(this, "mNo"));
    list->addProperty(P::accessor<P::TYPE_U8, &J::getCalcNo>(this, "mCalcNo", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(
        P::accessor<P::TYPE_U32, &J::getChildNum>(this, "mChildNum", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLength", mLength));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOffset", mOffset));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mShaderAttributes", mShaderAttributes));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpConstraint", mpConstraint));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mQuat", mQuat));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mScale", mScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTrans", mTrans));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDepth", mDepth));
}
