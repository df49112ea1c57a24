#include "engine/model/cns_tiny_chain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/math/sin_table.h"
#include "engine/model/chain_col_resource.h"
#include "engine/model/chain_math.h"
#include "engine/model/chain_world.h"
#include "engine/model/cns_tiny_chain_resource.h"

KX_DTI_DEFINE(uCnsTinyChain, uCnsGroup, 0, 0)
KX_DTI_DEFINE(uCnsTinyChain::cChainGroup, uCnsGroup::cGroup, 0, 0)
KX_DTI_DEFINE(uCnsTinyChain::cChainNode, uCnsGroup::cNode, 0, 0)

using namespace nChainMath;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansToDegrees = 57.2958f;
constexpr float kDegreesToRadians = 0.0174533f;
// Half-angle table steps per radian: 4096 / 2π.
constexpr float kSinStepsPerRadian = 651.8986f;

bool alive(const cUnit* unit)
{
    return unit && unit->isActive();
}

} // namespace

// ---- node ----

void uCnsTinyChain::cChainNode::setAngleLimit(float radians)
{
    mAngleLimit = std::min(radians, kTwoPi);
    const uint32_t i = nearestSinTableIndex(mAngleLimit * 0.5f * kSinStepsPerRadian);
    mSinHalfLimit = sinTable[i & (kSinTableSize - 1)];
    mCosHalfLimit = sinTable[(i + kSinTableSize / 4) & (kSinTableSize - 1)];
}

float uCnsTinyChain::cChainNode::getAngleLimitDegrees() const
{
    return mAngleLimit * kRadiansToDegrees;
}

void uCnsTinyChain::cChainNode::setAngleLimitDegrees(float degrees)
{
    setAngleLimit(degrees * kDegreesToRadians);
}

void uCnsTinyChain::cChainNode::setShapeObjectValue(uint8_t v)
{
    mShapeObject = v;
    if (mpGroup)
        mpGroup->mShapesDirty = cChainGroup::SHAPES_ALL;
}

void uCnsTinyChain::cChainNode::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using N = cChainNode;
    cNode::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &N::getAttachValue, &N::setAttachValue>(this, "mAttach"));
    list->addProperty(P::accessor<P::TYPE_U32, &N::getRotModeValue, &N::setRotModeValue>(this, "mRotMode"));
    list->addProperty(P::accessor<P::TYPE_U32, &N::getRefJntNoValue, &N::setRefJntNoValue>(this, "mRefJntNo"));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mMat", mMat));
    list->addProperty(P::accessor<P::TYPE_U8, &N::getAttrValue, &N::setAttrValue>(this, "mAttr"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mMass", mMass));
    list->addProperty(P::member<P::TYPE_F32>(this, "mElasticCoef", mElasticCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWindCoef", mWindCoef));
    list->addProperty(P::accessor<P::TYPE_U8, &N::getShapeObjectValue, &N::setShapeObjectValue>(this, "ShapeObject"));
    list->addProperty(P::accessor<P::TYPE_U8, &N::getShapeScrollValue, &N::setShapeScrollValue>(this, "ShapeScroll"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mR", mR));
    list->addProperty(P::accessor<P::TYPE_U8, &N::getAngleModeValue, &N::setAngleModeValue>(this, "mAngleMode"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &N::getAngleLimitDegrees, &N::setAngleLimitDegrees>(this, "mAngleLimit"));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mAngleAxis", mAngleAxis));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mJointScale", mJointScale, 1));
}

// ---- group ----

uCnsTinyChain::cChainGroup::cChainGroup(uCnsTinyChain* owner) : cGroup(owner) {}

uCnsTinyChain::cChainGroup::~cChainGroup()
{
    delete mpCollisionNode;
    delete mpQueryNode;
}

void uCnsTinyChain::cChainGroup::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using G = cChainGroup;
    cGroup::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &G::getAttrCollision, &G::setAttrCollision>(this, "AttrCollision"));
    list->addProperty(P::accessor<P::TYPE_U32, &G::getAttrForce, &G::setAttrForce>(this, "AttrForce"));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mGravity", mGravity));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDamping", mDamping));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTransForceCoef", mTransForceCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFrictionCoef", mFrictionCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mReflectCoef", mReflectCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpringCoef", mSpringCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWindCoef", mWindCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLimitForce", mLimitForce));
    list->addProperty(P::member<P::TYPE_U32>(this, "mColAttribute", mColAttribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "mColGroup", mColGroup));
    list->addProperty(P::member<P::TYPE_U32>(this, "mColType", mColType));
}

uCnsGroup::cNode* uCnsTinyChain::cChainGroup::createNode(uint32_t i)
{
    return new cChainNode(this, i == 0 ? 1 : 0);
}

uint32_t uCnsTinyChain::cChainGroup::getSourceNum(uint32_t index) const
{
    return index == 0 ? unit()->getSourceNum() : 0;
}

void uCnsTinyChain::cChainGroup::afterAttach()
{
    initNodes();
}

void uCnsTinyChain::cChainGroup::resetDependency()
{
    unit()->resetDependency();
}

void uCnsTinyChain::cChainGroup::nodesChanged()
{
    mShapesDirty = SHAPES_ALL;
    // Their geometries show the records of nodes that may be gone.
    cChainWorld* world = cChainWorld::get();
    if (!world)
        return;
    for (KxObject* node : {mpCollisionNode, mpQueryNode})
        if (node)
            world->clearNodeShapes(*node);
}

KxObject* uCnsTinyChain::cChainGroup::updateCollisionNode(cChainWorld& world)
{
    return placeNode(world, mpCollisionNode, SHAPES_REGISTERED, false);
}

KxObject* uCnsTinyChain::cChainGroup::updateQueryNode(cChainWorld& world)
{
    KxObject* node = placeNode(world, mpQueryNode, SHAPES_QUERY, true);
    for (uint32_t i = 0; i < getNodeNum(); ++i)
        this->node(i)->clearPush();
    return node;
}

KxObject* uCnsTinyChain::cChainGroup::placeNode(cChainWorld& world, KxObject*& target, uint16_t dirty, bool query)
{
    if (!target) {
        target = world.createNode();
        if (!target)
            return nullptr;
    }
    const uint32_t n = getNodeNum();
    if (mShapesDirty & dirty) {
        world.clearNodeShapes(*target);
        for (uint32_t i = 0; i < n; ++i) {
            cChainNode& nd = *node(i);
            KxGeometry* shape = nullptr;
            if (nd.mShapeObject == 1)
                shape = query ? &nd.mQuerySphere : &nd.mSphere;
            else if (nd.mShapeObject == 2 && i + 1 < n)
                shape = query ? &nd.mQueryCapsule : &nd.mCapsule;
            world.addNodeShape(*target, shape);
        }
        mShapesDirty &= uint16_t(~dirty);
    }
    world.setNodeOwner(*target, mColAttribute, mColGroup, this);
    for (uint32_t i = 0; i < n; ++i) {
        cChainNode& nd = *node(i);
        const KxVector3 p = nd.getPos();
        (query ? nd.mQuerySphere : nd.mSphere).mSphere = {p.x, p.y, p.z, nd.mR};
        (query ? nd.mQueryCapsule : nd.mCapsule).mCapsule = {p, i + 1 < n ? node(i + 1)->getPos() : p, nd.mR};
    }
    return target;
}

// ---- unit ----

uCnsTinyChain::uCnsTinyChain()
{
    mbPrevEnable = mEnable;
}

uCnsTinyChain::~uCnsTinyChain()
{
    if (mpChainResource)
        mpChainResource->release();
    if (mpModelColRes)
        mpModelColRes->release();
    delete mpCollisionParam;
}

uCnsGroup::cGroup* uCnsTinyChain::createGroup(uint32_t)
{
    return new cChainGroup(this);
}

uModel::Joint* uCnsTinyChain::getSource(uint32_t i) const
{
    if (i >= mSources.size() || !getModel())
        return nullptr;
    return mSources[i] == 255 ? nullptr : getModel()->getJoint(mSources[i]);
}

KxObject* uCnsTinyChain::getModelColObject()
{
    return mpModelCol;
}

KxObject* uCnsTinyChain::getTransParentObject()
{
    return mpTransParent;
}

KxObject* uCnsTinyChain::getModelColResObject()
{
    return mpModelColRes;
}

void uCnsTinyChain::setModelColObject(KxObject* object)
{
    setModelCol(object && object->isKindOf(&uCoord::DTI()) ? static_cast<uCoord*>(object) : nullptr);
}

void uCnsTinyChain::setModelColResObject(KxObject* object)
{
    setModelColResource(object && object->isKindOf(&rChainCol::DTI()) ? static_cast<rChainCol*>(object) : nullptr);
}

void uCnsTinyChain::setTransParentObject(KxObject* object)
{
    setTransParent(object && object->isKindOf(&uCoord::DTI()) ? static_cast<uCoord*>(object) : nullptr);
}

void uCnsTinyChain::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uCnsTinyChain;
    uCnsGroup::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGravityScaling", mGravityScaling));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGlobalDamping", mGlobalDamping));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGlobalTransForceCoef", mGlobalTransForceCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpringScaling", mSpringScaling));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWindScaling", mWindScaling));
    list->addProperty(P::member<P::TYPE_F32>(this, "mReflectScaling", mReflectScaling));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGroundLevel", mGroundLevel));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Restart", P::eventFunction<&U::requestRestart>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Warp", P::eventFunction<&U::requestWarp>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Reset Param", P::eventFunction<&U::resetParam>()));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStabilizeNum", mStabilizeNum));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStepTime", mStepTime));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveStrNum", mSolveStrNum));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveAngNum", mSolveAngNum));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveSelColNum", mSolveSelColNum));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveChnColNum", mSolveChnColNum));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveMdlColNum", mSolveMdlColNum));
    list->addProperty(P::member<P::TYPE_U8>(this, "mSolveScrColNum", mSolveScrColNum));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Reset Depned", P::eventFunction<&U::resetDependency>()));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getModelColObject, &U::setModelColObject>(this, "mpModelCol"));
    list->addProperty(P(this, "mpModelColRes", "resource", P::getter<P::TYPE_CLASSREF, &U::getModelColResObject>(),
                        P::setter<P::TYPE_CLASSREF, &U::setModelColResObject>(), KX_PROP_ACCESSOR, nullptr, nullptr));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getTransParentObject, &U::setTransParentObject>(this, "mpTransParent"));
    list->addProperty(P::member<P::TYPE_MATRIX44>(this, "mTransParentMat", mTransParentMat));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTransParentBlend", mTransParentBlend));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mLocalWind", mLocalWind));
    list->addProperty(P::member<P::TYPE_U32>(this, "mWindNum", mWindNum));
    list->addProperty(P::member<P::TYPE_U32>(this, "mWindCycle", mWindCycle));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mWindAmp", mWindAmp));
}

void uCnsTinyChain::buildFromResource(cResource* resource)
{
    if (!resource || resource->isKindOf(&rCnsTinyChain::DTI())) {
        setResource(static_cast<rCnsTinyChain*>(resource));
        return;
    }
    // Another kind is not applied: the held set-up goes instead.
    if (mpChainResource)
        mpChainResource->release();
    mpChainResource = nullptr;
}

void uCnsTinyChain::setResource(rCnsTinyChain* res)
{
    if (res == mpChainResource)
        return;
    if (mpChainResource)
        mpChainResource->release();
    mpChainResource = res;
    if (!res)
        return;
    res->addRef();
    takeIdAndPriority(res->mID, res->mPri);
    const rCnsTinyChain::Header& h = res->getHeader();
    mAttr = h.attr;
    mStepTime = h.stepTime;
    mGravityScaling = h.gravityScaling;
    mGlobalDamping = h.globalDamping;
    mGlobalTransForceCoef = h.globalTransForceCoef;
    mSpringScaling = h.springScaling;
    mWindScaling = h.windScaling;
    mSolveStrNum = h.solveStrNum;
    mSolveAngNum = h.solveAngNum;
    mSolveMdlColNum = h.solveMdlColNum;
    mSolveSelColNum = h.solveSelColNum;
    mSolveScrColNum = h.solveScrColNum;
    mSolveChnColNum = h.solveChnColNum;

    // The loader has checked that the group counts cover the node records.
    const std::span<const rCnsTinyChain::GroupRecord> groups = res->getGroups();
    const std::span<const rCnsTinyChain::NodeRecord> nodes = res->getNodes();
    setGroupNum(uint32_t(groups.size()));
    size_t next = 0;
    for (uint32_t g = 0; g < groups.size(); ++g) {
        const rCnsTinyChain::GroupRecord& rec = groups[g];
        cChainGroup& group = *getGroup(g);
        group.setNodeNum(rec.nodeNum);
        group.mAttr = rec.attr;
        group.mColAttribute = rec.colAttribute;
        group.mColGroup = rec.colGroup;
        group.mColType = rec.colType;
        group.mGravity = rec.gravity;
        group.mDamping = rec.damping;
        group.mTransForceCoef = rec.transForceCoef;
        group.mSpringCoef = rec.springCoef;
        group.mWindCoef = rec.windCoef;
        group.mLimitForce = rec.limitForce;
        group.mFrictionCoef = rec.frictionCoef;
        group.mReflectCoef = rec.reflectCoef;
        for (uint32_t i = 0; i < rec.nodeNum; ++i) {
            const rCnsTinyChain::NodeRecord& n = nodes[next++];
            cChainNode& node = *group.node(i);
            node.mJointNo = n.jointNo;
            node.mAttr = n.attr;
            node.mAttach = n.attach;
            node.mRotMode = n.rotMode;
            node.mAngleMode = n.angleMode;
            node.mRefJntNo = n.refJntNo;
            node.mShapeObject = n.shapeObject;
            node.mShapeScroll = n.shapeScroll;
            node.mR = n.r * mModelScale;
            node.mAngleAxis = n.angleAxis;
            node.setAngleLimit(n.angleLimit);
            node.mMass = n.mass;
            node.mElasticCoef = n.elasticCoef;
            if (node.mAttr & 2)
                node.mAngleMode = 0;
        }
    }
}

void uCnsTinyChain::setModelColResource(rChainCol* resource)
{
    if (resource == mpModelColRes)
        return;
    if (mpModelColRes)
        mpModelColRes->release();
    mpModelColRes = resource;
    if (resource)
        resource->addRef();
}

void uCnsTinyChain::setModelCol(uCoord* unit)
{
    mpModelCol = unit;
    mModelColScale = unit ? unit->mScale.y : 1.0f;
}

void uCnsTinyChain::setTransParent(uCoord* unit)
{
    if (unit && unit != mpTransParent)
        mPrevTransParentMat = unit->getWorldMatrix(-1);
    mpTransParent = unit;
}

void uCnsTinyChain::setEnable(bool enable)
{
    mEnable = enable;
    resetParam();
}

void uCnsTinyChain::resetParam()
{
    uModel* model = getModel();
    for (uint32_t g = 0; model && g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        if (!group.isAttached())
            continue;
        if (mbNonUniform && (mAttr & ATTR_UNSCALED_LENGTHS)) {
            group.initNodes();
            continue;
        }
        if (mAttr & ATTR_FOLLOW_DISABLED)
            continue;
        for (uint32_t i = 0; i < group.getNodeNum(); ++i) {
            cChainNode& node = *group.node(i);
            const uModel::Joint* joint = model->getJointFromNo(node.mJointNo);
            if (!joint)
                continue;
            node.mMat = joint->mWmat;
            const KxVector3 p = row3(joint->mWmat, 3);
            node.mPrevPos = node.mStepStartPos = node.mRestPos = p;
            node.mRotation = KxQuaternion::IDENTITY;
            node.mContact = 0;
        }
    }
    if (mEnable && !mbPrevEnable)
        mbPrevEnable = true;
    if (model)
        mLastModelMat = model->getWorldMatrixRef();
}

void uCnsTinyChain::move()
{
    if (mAttr & ATTR_OFF)
        return;
    uCnsGroup::move();
    if (!mpCollisionParam) {
        if (cChainWorld* world = cChainWorld::get())
            mpCollisionParam = world->createParam();
    }
    if (mpModelCol && !alive(mpModelCol))
        setModelCol(nullptr);
    if (mpTransParent && !alive(mpTransParent))
        mpTransParent = nullptr;
    if (mRestart == 1) {
        setEnable(false);
        mRestart = 2;
    } else if (mRestart == 2) {
        setEnable(true);
        mRestart = 0;
    }
    mbPrevEnable = mEnable;
    registerCollisionNodes();
}

void uCnsTinyChain::lateUpdate()
{
    uModel* model = getModel();
    if (!model || !(mAttr & ATTR_OWN_UPDATE_ONLY))
        return;
    mbOwnUpdate = true;
    model->updateWorldMatrix();
    mbOwnUpdate = false;
}

void uCnsTinyChain::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    uCnsGroup::shiftOrigin(offset, origin);
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        for (uint32_t i = 0; i < group.getNodeNum(); ++i) {
            cChainNode& node = *group.node(i);
            node.setPos(node.getPos() + offset);
            node.mPrevPos += offset;
        }
    }
    setRow3(mTransParentMat, 3, row3(mTransParentMat, 3) + offset);
}

// ---- coupling with the model's joints ----

bool uCnsTinyChain::prepare()
{
    mbScaled = mbNonUniform = false;
    uModel* model = getModel();
    if (!model)
        return false;
    KxVector3 s = model->mScale;
    for (cUnit* parent = model->mpParent; parent && parent->isKindOf(&uCoord::DTI());
         parent = static_cast<uCoord*>(parent)->mpParent) {
        const KxVector3& ps = static_cast<uCoord*>(parent)->mScale;
        s = {s.x * ps.x, s.y * ps.y, s.z * ps.z};
    }
    mScaleVector = s;
    if (s.x == s.y && s.y == s.z) {
        mModelScale = s.x;
        mbScaled = s.x != 1.0f;
    } else {
        mModelScale = std::max({s.x, s.y, s.z});
        mbScaled = mbNonUniform = true;
    }
    if (mModelScale == 0.0f)
        return false;
    mLastModelMat = model->getWorldMatrixRef();
    return true;
}

void uCnsTinyChain::cChainGroup::initNodes()
{
    uCnsTinyChain& u = *unit();
    uModel* model = u.getModel();
    if (!isAttached() || !model)
        return;
    const uint32_t n = getNodeNum();
    for (uint32_t i = 0; i < n; ++i) {
        cChainNode& nd = *node(i);
        const uModel::Joint* joint = model->getJointFromNo(nd.mJointNo);
        if (!joint)
            continue;
        nd.mMat = joint->mWmat;
        nd.mPrevPos = row3(joint->mWmat, 3);
        if (i > 0) {
            cChainNode& prev = *node(i - 1);
            const KxVector3 here = row3(joint->mWmat, 3);
            const uModel::Joint* prevJoint = model->getJointFromNo(prev.mJointNo);
            const uModel::Joint* parent = joint->getParentJoint();
            if (u.mAttr & ATTR_RIGID) {
                if (prevJoint)
                    prev.mRestLength = (here - row3(prevJoint->mWmat, 3)).length();
            } else if (u.mbNonUniform && (u.mAttr & ATTR_UNSCALED_LENGTHS)) {
                const KxVector3 from = parent ? row3(parent->mWmat, 3) : row3(model->getWorldMatrixRef(), 3);
                prev.mRestLength = (here - from).length();
            } else {
                prev.mRestLength = joint->mTrans.length() * u.mModelScale;
            }
            prev.setAngleLimit(prev.mAngleLimit);
        }
        if (i + 1 < n) {
            if (const uModel::Joint* next = model->getJointFromNo(node(i + 1)->mJointNo)) {
                KxVector3 d = next->mOffset;
                if (d.lengthSq() <= kEpsilon)
                    d = {0.0f, 1.0f, 0.0f};
                else if (d.length() >= kEpsilon)
                    d *= 1.0f / d.length();
                nd.mRestDir = d;
            }
        }
    }
}

void uCnsTinyChain::resetDependency()
{
    uModel* model = getModel();
    if (!model)
        return;
    model->requestJointDependency();
    bool used[256] = {};
    auto mark = [&](uint32_t number) { used[model->mJointNumberTable[number & 0xFF]] = true; };
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        const uint32_t n = group.getNodeNum();
        bool tracking = false;
        for (uint32_t i = n; i-- > 0;) {
            cChainNode& node = *group.node(i);
            tracking = tracking || node.mAttach == 1;
            node.mTracksPose = (node.mTracksPose & ~1u) | (tracking ? 1u : 0u);
        }
        if (n == 0)
            continue;
        if (const uModel::Joint* first = model->getJointFromNo(group.node(0)->mJointNo)) {
            if (first->mParent != uModel::kNoJoint)
                used[first->mParent] = true;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const cChainNode& node = *group.node(i);
            if (node.mAttach == 3 && model->getJointFromNo(node.mJointNo))
                mark(node.mRefJntNo);
        }
    }
    if (mpModelColRes) {
        for (const rChainCol::Record& rec : mpModelColRes->getRecords()) {
            mark(rec.jointA & 0xFF);
            if (rec.kind == rChainCol::KIND_CAPSULE)
                mark(rec.jointB & 0xFF);
        }
    }
    mSources.clear();
    for (uint32_t i = 0; i < 256; ++i) {
        if (used[i])
            mSources.push_back(uint8_t(i));
    }
}

void uCnsTinyChain::cChainGroup::solveNode(uint32_t index, uModel::Joint& joint, uModel& model)
{
    uCnsTinyChain& u = *unit();
    if (u.mAttr & ATTR_OFF)
        return;
    cChainNode& nd = *node(index);
    if (!u.mEnable) {
        if (u.mAttr & ATTR_FOLLOW_DISABLED) {
            nd.mMat = joint.mWmat;
            nd.mPrevPos = row3(joint.mWmat, 3);
        }
        return;
    }
    if ((u.mAttr & ATTR_OWN_UPDATE_ONLY) && !u.mbOwnUpdate)
        return;
    if (!u.hasStepped() && !(u.mAttr & ATTR_NO_STEP))
        u.step();
    const float beta = u.mBlendWeight;
    if (beta == 1.0f) {
        joint.mWmat = nd.mMat;
        if (mRootOffset.w == 0.0f) {
            joint.mWmat.m[3][0] += mRootOffset.x;
            joint.mWmat.m[3][1] += mRootOffset.y;
            joint.mWmat.m[3][2] += mRootOffset.z;
        }
        return;
    }
    if (beta == 0.0f)
        return;
    const uModel::Joint* parent = joint.getParentJoint();
    const KxMatrix44& p = parent ? parent->mWmat : model.getWorldMatrixRef();
    const KxMatrix44 inverse = u.mbScaled ? p.getInverse() : rigidInverse(p);
    const KxMatrix44 local = nd.mMat * inverse;
    KxQuaternion q = uModel::matrixToQuat(local);
    if (nMotionMath::dot(q, joint.mQuat) < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    q = nMotionMath::normalize(nMotionMath::nlerp(joint.mQuat, q, beta));
    KxVector3 t = joint.mTrans;
    if (index > 0 && !(u.mAttr & ATTR_RIGID)) {
        const float s = u.mbNonUniform && (u.mAttr & ATTR_UNSCALED_LENGTHS) ? 1.0f : u.mModelScale;
        t *= (nd.mCurLength / (joint.mTrans.length() * s + kEpsilon) - 1.0f) * beta + 1.0f;
    }
    uModel::Joint blended;
    blended.mQuat = q;
    blended.mTrans = t;
    joint.mWmat = uModel::quatTransToMatrix(blended) * p;
}
