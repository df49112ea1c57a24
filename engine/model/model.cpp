#include "engine/model/model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/property/property_list.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(uModel, uBaseModel, 0, 0)
KX_DTI_DEFINE(uModel::Joint, KxObject, 0, 0)
KX_DTI_DEFINE_ABSTRACT(uModel::Constraint, KxObject, 0, 0)
KX_DTI_DEFINE(uModel::JointDAGNode, KxObject, 0, 0)
KX_DTI_DEFINE(uModel::Motion, KxObject, 0, 0)

namespace {

static_assert(sizeof(rModel::JointInfo) == rModel::kJointInfoSize, "joint records compare byte for byte");

constexpr uint32_t kAttrTexWidth = 256;
constexpr uint32_t kAttrTexFormat = 1; // four 32-bit floats
constexpr uint32_t kAttrTexUsage = 4;  // static
constexpr uint32_t kLockDiscard = 3;
constexpr float kMaxFloat = 3.40282e38f;
constexpr uint32_t kDrawMode = 0x1827;
constexpr uint32_t kRCNTargetFormat = 1;  // four 32-bit floats
constexpr uint32_t kRCNScratchFormat = 2; // four 16-bit floats
// The render system's group of shared targets.
constexpr const char* kRCNScratchGroup = "sRender";
constexpr const char* kRCNScratchName = "tt1";

} // namespace

uModel::uModel()
{
    setDrawMode(kDrawMode);
    std::fill(std::begin(mJointNumberTable), std::end(mJointNumberTable), kNoJoint);
    for (uint32_t i = 0; i < kMotionLayerNum; ++i)
        mMotion[i].mpKeyFrameState = &mKeyFrameStates[i * KeyFrameNum];
}

uModel::~uModel()
{
    releaseRCNTex();
    releaseJointAttrTex(0);
    releaseJointAttrTex(1);
    releaseJoints();
    for (rMotionList*& list : mpMotionList) {
        if (list)
            list->release();
        list = nullptr;
    }
}

void uModel::releaseJoints()
{
    if (mJointSlot != kNoJointSlot && sScene::mpInstance)
        sScene::mpInstance->freeJointRows(mJointSlot);
    mJointSlot = kNoJointSlot;
    mJoints.clear();
    mCalcOrder.clear();
    mJointCapture.clear();
    for (Motion& layer : mMotion)
        layer.mJointWork.clear();
}

void uModel::releaseJointAttrTex(uint32_t i)
{
    if (mpJointAttrTex[i]) {
        mpJointAttrTex[i]->release();
        mpJointAttrTex[i] = nullptr;
    }
}

void uModel::setModel(rModel* model)
{
    rModel* old = getModel();
    if (model == old)
        return;
    bool rebuild = true;
    mModelStatus = 0;
    if (model && model->getJointNum() == mJoints.size()) {
        // The same skeleton keeps the joint table and its pose.
        if (old && (mJoints.empty() || std::memcmp(model->getJointInfo(), old->getJointInfo(),
                                                   mJoints.size() * rModel::kJointInfoSize) == 0))
            rebuild = false;
    } else {
        releaseJoints();
    }
    uBaseModel::setModel(model);
    model = getModel();
    if (!model) {
        std::fill(std::begin(mJointNumberTable), std::end(mJointNumberTable), kNoJoint);
        releaseRCNTex();
        return;
    }
    std::copy_n(model->getJointNoTable(), kJointNumberNum, mJointNumberTable);
    const uint32_t n = model->getJointNum();
    if (mJoints.empty() && n != 0) {
        mJoints.resize(n);
        mCalcOrder.resize(n);
        for (Motion& layer : mMotion)
            layer.mJointWork.assign(n, JointWork{});
        mJointCapture.assign(n, JointCapture{});
        if (sScene::mpInstance && !(mModelFlag & MODEL_NO_JOINT_SLOT))
            mJointSlot = sScene::mpInstance->allocJointRows(n);
    }
    if (rebuild)
        rebuildJoints();
    createRCNTex();
}

void uModel::rebuildJoints()
{
    const rModel* model = getModel();
    const rModel::JointInfo* info = model->getJointInfo();
    const KxMatrix44* local = model->getJointLocalMatrix();
    for (uint32_t i = 0; i < mJoints.size(); ++i) {
        Joint& joint = mJoints[i];
        joint.mNo = info[i].mNo;
        joint.mParent = info[i].mParent;
        joint.mSymmetry = info[i].mSymmetry;
        joint.mType = 0;
        joint.mAttr = 0;
        joint.mLength = info[i].mLength;
        joint.mOffset = {info[i].mOffset[0], info[i].mOffset[1], info[i].mOffset[2]};
        joint.mWmat = local[i];
        joint.mpConstraint = nullptr;
        joint.mTrans = joint.mOffset;
        joint.mQuat = matrixToQuat(local[i]);
        joint.mScale = {1.0f, 1.0f, 1.0f};
        joint.mbPath = false;
        joint.mDepth = 0;
        joint.mChildNum = 0;
        joint.mpOwner = this;
    }
    for (const Joint& joint : mJoints) {
        if (joint.mParent != kNoJoint && joint.mParent < mJoints.size())
            ++mJoints[joint.mParent].mChildNum;
    }
    updateJointOrder();
}

void uModel::releaseRCNTex()
{
    for (nDraw::Texture*& texture : mpRCNTex) {
        if (texture)
            texture->release();
        texture = nullptr;
    }
}

void uModel::createRCNTex()
{
    releaseRCNTex();
    const rModel* model = getModel();
    if (!model || !model->getPrimitiveVtxTex())
        return;
    setFlag(FLAG_RCN_TEXTURES, true);
    const uint32_t w = model->getVtxTexWidth();
    const uint32_t h = model->getVtxTexHeight();
    for (uint32_t i = 0; i < 3; ++i)
        mpRCNTex[i] =
            new nDraw::Texture(w, h, 1, 1, kRCNTargetFormat, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    mpRCNTex[3] = nDraw::Texture::createShared(kRCNScratchGroup, kRCNScratchName, w, h, 1, 1, kRCNScratchFormat,
                                               nDraw::USAGE_RENDER_TARGET, 0, 0);
}

void uModel::move()
{
    updateViewDraw();
    updateJointAttrTex();
    updateMotion();
    updateLocalMatrix();
    updateWorldMatrix();
}

void uModel::updateLocalMatrix()
{
    uCoord::updateLocalMatrix();
    if (mLimbSolveRequest)
        solveLimbConstraints();
    blendInterPose();
}

void uModel::updateWorldMatrix()
{
    updateWorldMatrixBits();
    updateJointMatrices(mCalcOrder.data(), uint32_t(mCalcOrder.size()), 0);
    if (getModel())
        mModelStatus |= STATUS_EVALUATED;
    updateBounds();
}

void uModel::updateJointMatrixPartial(uint32_t flags)
{
    updateWorldMatrixBits();
    if (flags & UPDATE_BASE_ONLY)
        return;
    updateJointMatrices(mCalcOrder.data(), uint32_t(mCalcOrder.size()), flags);
    if (getModel())
        mModelStatus |= STATUS_EVALUATED;
    if (!(flags & UPDATE_PATH_ONLY))
        updateBounds();
}

void uModel::updateBounds()
{
    const rModel* model = getModel();
    if (!model)
        return;
    if (mJoints.empty()) {
        uBaseModel::updateBounds();
        return;
    }
    const rModel::JointInfo* info = model->getJointInfo();
    const bool scaled = (getDrawFlag() & DRAW_SCALED_JOINTS) != 0;
    float lo[3] = {kMaxFloat, kMaxFloat, kMaxFloat};
    float hi[3] = {-kMaxFloat, -kMaxFloat, -kMaxFloat};
    auto grow = [&](const KxMatrix44& m, float r) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], m.m[3][a] - r);
            hi[a] = std::max(hi[a], m.m[3][a] + r);
        }
    };
    std::vector<float> radius(mJoints.size());
    for (uint32_t i = 0; i < mJoints.size(); ++i) {
        const Joint& joint = mJoints[i];
        float r = info[i].mRadius;
        if (scaled) {
            float axis = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const KxVector4 row{joint.mWmat.m[k][0], joint.mWmat.m[k][1], joint.mWmat.m[k][2], joint.mWmat.m[k][3]};
                axis = std::max(axis, row.length());
            }
            r *= axis;
        } else if (joint.mParent != kNoJoint && joint.mParent < mJoints.size()) {
            // The bone from the parent is covered with the child's radius.
            grow(mJoints[joint.mParent].mWmat, r);
        }
        radius[i] = r;
        grow(joint.mWmat, r);
    }
    const KxVector3 centre{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float sphere = 0.0f;
    for (uint32_t i = 0; i < mJoints.size(); ++i) {
        const KxMatrix44& m = mJoints[i].mWmat;
        const KxVector3 p{m.m[3][0], m.m[3][1], m.m[3][2]};
        sphere = std::max(sphere, (p - centre).length() + radius[i]);
    }
    mBoundingSphere = {centre.x, centre.y, centre.z, sphere};
    mBoundingOBB[0] = {1, 0, 0, 0};
    mBoundingOBB[1] = {0, 1, 0, 0};
    mBoundingOBB[2] = {0, 0, 1, 0};
    mBoundingOBB[3] = {centre.x, centre.y, centre.z, 1};
    mBoundingOBB[4] = {(hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, 0};
    const KxMatrix44& root = mJoints[0].mWmat;
    mLightReceivePos = {root.m[3][0], root.m[3][1], root.m[3][2]};
}

void uModel::updateJointAttrTex()
{
    if (!sRender::mpInstance)
        return;
    const uint32_t k = sRender::mpInstance->getBufferIndex();
    if (!getShaderAttributes()) {
        releaseJointAttrTex(k);
        return;
    }
    if (!mpJointAttrTex[k])
        mpJointAttrTex[k] =
            nDraw::Texture::create1D(kAttrTexWidth, 1, 1, kAttrTexFormat, kAttrTexUsage, 0, nullptr, 0, nullptr, 0);
    if (!mpJointAttrTex[k])
        return;
    const nDraw::Texture::LockResult lock = mpJointAttrTex[k]->lock(0, kLockDiscard);
    if (!lock.bits)
        return;
    const uint32_t n = std::min<uint32_t>(uint32_t(mJoints.size()), kAttrTexWidth);
    for (uint32_t i = 0; i < n; ++i) {
        const KxColor& colour = mJoints[i].mShaderAttributes;
        const float texel[4] = {float(colour.r) * (1.0f / 255.0f), float(colour.g) * (1.0f / 255.0f),
                                float(colour.b) * (1.0f / 255.0f), float(colour.a) * (1.0f / 255.0f)};
        std::memcpy(lock.bits + i * sizeof(texel), texel, sizeof(texel));
    }
    mpJointAttrTex[k]->unlock(0);
}

const KxMatrix44* uModel::getJointMatrix(int32_t number)
{
    if (number >= 0 && uint32_t(number) < kJointNumberNum) {
        if (Joint* joint = getJointFromNo(uint32_t(number)))
            return &joint->mWmat;
    }
    return &getWorldMatrixRef();
}

KxVector4 uModel::getJointPos(int32_t number) const
{
    const KxMatrix44* m = &getWorldMatrixRef();
    if (number >= 0) {
        const uint8_t index = mJointNumberTable[uint32_t(number) & 0xFF];
        if (index != kNoJoint && index < mJoints.size())
            m = &mJoints[index].mWmat;
    }
    return {m->m[3][0], m->m[3][1], m->m[3][2], m->m[3][3]};
}

uModel::Joint* uModel::getJointFromNo(uint32_t number)
{
    const uint8_t index = mJointNumberTable[number & 0xFF];
    return index == kNoJoint ? nullptr : getJoint(index);
}

void uModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uModel;
    uBaseModel::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mModelStatus", mModelStatus));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsRCNEnable", mIsRCNEnable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsFromTextureCalcTangent", mIsFromTextureCalcTangent));
    list->addProperty(P::member<P::TYPE_F32>(this, "mMotionBlurDist", mMotionBlurDist));
    list->addProperty(P::member<P::TYPE_F32>(this, "mMotionBlurLimite", mMotionBlurLimite));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUpdateNormal", mUpdateNormal));
    list->addProperty(KxProperty(this, "mpMotionList", "resource",
                                 P::getter<P::TYPE_CLASSREF, &M::getMotionListObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setMotionListObject>(),
                                 KX_PROP_ARRAY | KX_PROP_ACCESSOR, P::countGetter<&M::getMotionListCount>(), nullptr));
    list->addProperty(P::accessor<P::TYPE_CLASS, &M::getMotionObject, nullptr, &M::getMotionLayerCount>(
        this, "mMotion", KX_PROP_ARRAY | KX_PROP_TRANSIENT | KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getKeyFrameNum>(this, "KeyFrameNum", 0x83));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mNullTransScale", mNullTransScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDeltaPos", mDeltaPos));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mDeltaQuat", mDeltaQuat));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getBlendNum, &M::setMotionLayerNum>(this, "mBlendNum", 0x80));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMotionCalcFlag", mMotionCalcFlag));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWaistOffset", mWaistOffset));
    list->addProperty(P::member<P::TYPE_EASECURVE>(this, "mWaistAdjustCurve", mWaistAdjustCurve));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWaistAdjustFactor", mWaistAdjustFactor));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWaistAdjustSpeed", mWaistAdjustSpeed));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWaistAdjust", mWaistAdjust));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHeelHeight", mHeelHeight));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAnkleAdjust", mAnkleAdjust));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFootAdjust", mFootAdjust));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRotInverseWeight", mRotInverseWeight));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mBasePlane", mBasePlane));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFootAdjustType", mFootAdjustType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFootAdjustFilter", mFootAdjustFilter));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFootAdjustGroupBit", mFootAdjustGroupBit));
    list->addProperty(P::member<P::TYPE_F32>(this, "mMorphWeight", mMorphWeight));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Update Joint Dependency",
                                   P::eventFunction<&M::requestJointDependency>(), 0, 0xA));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowJointNo", mShowJointNo));
    list->addProperty(P::accessor<P::TYPE_CLASS, &M::getJointObject, nullptr, &M::getJointNum>(
        this, "mJoint", KX_PROP_ARRAY | KX_PROP_TRANSIENT | KX_PROP_READONLY));
}

void uModel::setMotionListObject(KxObject* object, uint32_t slot)
{
    setMotionList(slot, object && object->isKindOf(&rMotionList::DTI()) ? static_cast<rMotionList*>(object) : nullptr);
}

void uModel::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    uBaseModel::shiftOrigin(offset, origin);
    for (Joint& joint : mJoints) {
        joint.mWmat.m[3][0] += offset.x;
        joint.mWmat.m[3][1] += offset.y;
        joint.mWmat.m[3][2] += offset.z;
    }
}

void uModel::testPartVisibility(cDraw* draw, std::span<uint32_t> bits, rModel* model, int32_t visibility,
                                uint32_t lodMask)
{
    if (mJoints.empty())
        uBaseModel::testPartVisibility(draw, bits, model, visibility, lodMask);
}
