#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/model/cns_group.h"

class cChainWorld;
class rCnsTinyChain;
class rChainCol;
class uCoord;
struct KxContactInfo;

// Hair, cloth strips, tails and ropes of an animated model as chains of
// point masses. Each chain group drives one joint per node; the first joint
// hook of a frame runs the fixed-time steps (integration, stretch, angle
// and collision passes), and every node's result is written back into its
// joint, blended with the animated pose by the constraint's blend weight.
// The unit owns its groups, the held set-up and shape resources and its
// source joint list. The step allocates nothing.
class uCnsTinyChain : public uCnsGroup {
    KX_DTI_DECLARE(uCnsTinyChain)

public:
    // Unit attribute bits (mAttr).
    enum Attr : uint32_t {
        ATTR_INTERLEAVED = 1u << 0,
        ATTR_NO_STEP = 1u << 1,
        ATTR_TRANS_PARENT = 1u << 2,
        ATTR_TRANS_PARENT_MATRIX = 1u << 3,
        ATTR_STEP_EVERY_FRAME = 1u << 4,
        ATTR_GROUND_ONLY = 1u << 5,
        ATTR_SCENE_WIND = 1u << 6,
        ATTR_JOINT_WORLD = 1u << 7,
        ATTR_FOLLOW_DISABLED = 1u << 8,
        ATTR_TIME_SCALE = 1u << 9,
        ATTR_UNSCALED_LENGTHS = 1u << 10,
        ATTR_RIGID = 1u << 12,
        ATTR_NO_COLLISION = 1u << 16,
        ATTR_NO_STRETCH = 1u << 21,
        ATTR_NO_INTERPOLATION = 1u << 22,
        ATTR_OFF = 1u << 23,
        ATTR_OWN_UPDATE_ONLY = 1u << 28,
    };

    // Group collision bits (AttrCollision, bits 0-7 of the group word).
    enum Collision : uint32_t {
        COL_SELF = 0x01,
        COL_CHAIN = 0x02,
        COL_MODEL = 0x04,
        COL_WORLD = 0x08,
        COL_NODES = 0x10,
        COL_REGISTER = 0x20,
        COL_WORLD_LIST = 0x40,
    };

    // Group force bits (AttrForce, as in the group word).
    enum Force : uint32_t {
        FORCE_ANGLE = 0x100,
        FORCE_SPRING = 0x200,
        FORCE_MOVE_PREVIOUS = 0x400,
        FORCE_FROZEN = 0x800,
        FORCE_CHILD_ONLY = 0x1000,
        FORCE_LIMIT = 0x2000,
        FORCE_MIRROR = 0x4000,
        FORCE_REST_TARGETS = 0x10000,
        FORCE_FROM_TIP = 0x20000,
        FORCE_ROPE = 0x40000,
    };

    // Contact flags of a node.
    enum Contact : uint32_t {
        CONTACT_NODE = 1,
        CONTACT_MODEL = 2,
        CONTACT_WORLD = 4,
        CONTACT_ANGLE = 8,
        CONTACT_COLLISION_NODE = 0x20,
    };

    class cChainGroup;

    // One point mass of a chain and the joint it drives.
    class cChainNode : public uCnsGroup::cNode {
        KX_DTI_DECLARE(cChainNode)

    public:
        explicit cChainNode(cChainGroup* group = nullptr, uint8_t attach = 1) : mAttach(attach), mpGroup(group) {}

        void registerProperties(KxPropertyList* list) override;

        // Radians; above 2π taken as 2π; refreshes the half-angle cosine
        // and sine from the sine table.
        void setAngleLimit(float radians);
        float getAngleLimit() const { return mAngleLimit; }
        KxVector3 getPos() const { return {mMat.m[3][0], mMat.m[3][1], mMat.m[3][2]}; }
        void setPos(const KxVector3& p)
        {
            mMat.m[3][0] = p.x;
            mMat.m[3][1] = p.y;
            mMat.m[3][2] = p.z;
        }
        bool isFree() const { return mAttach == 0; }

        uint8_t mAttr = 0;
        uint8_t mAttach;
        uint8_t mRotMode = 0;
        uint8_t mAngleMode = 1;
        uint8_t mRefJntNo = 0;
        uint8_t mShapeObject = 1;
        uint8_t mShapeScroll = 1;
        float mR = 5.0f;
        KxMatrix44 mAngleAxis;
        float mMass = 1.0f;
        float mElasticCoef = 1.0f;
        float mWindCoef = 1.0f;
        cChainGroup* mpGroup;
        KxMatrix44 mMat;
        KxVector3 mPrevPos;
        // Collision-node pushes, summed in double: exact for pushes of the
        // usual sizes, so the order in which the collider reports hits,
        // which follows the threads that registered the nodes, does not
        // change the result.
        void subtractPush(const KxVector3& v)
        {
            mPush[0] -= v.x;
            mPush[1] -= v.y;
            mPush[2] -= v.z;
        }
        KxVector3 getPush() const { return {float(mPush[0]), float(mPush[1]), float(mPush[2])}; }
        void clearPush() { mPush[0] = mPush[1] = mPush[2] = 0.0; }
        double mPush[3] = {0.0, 0.0, 0.0};
        // The node's shapes in the group's collision node: a sphere at the
        // node, a capsule to the next node. They stay as registered for the
        // whole frame, since other chains read them from other threads; the
        // group's own query places a second pair.
        KxGeomCapsule mCapsule;
        KxGeomSphere mSphere;
        KxGeomCapsule mQueryCapsule;
        KxGeomSphere mQuerySphere;
        KxVector3 mStepStartPos;
        KxQuaternion mRotation = KxQuaternion::IDENTITY;
        KxVector3 mRestPos;
        KxVector3 mRestDir;
        float mRestLength = 0.0f;
        float mCurLength = 0.0f;
        float mCosHalfLimit = 0.0f;
        float mSinHalfLimit = 0.0f;
        uint32_t mTracksPose = 0;
        uint32_t mContact = 0;
        KxVector3 mJointScale{1.0f, 1.0f, 1.0f};

    private:
        friend class uCnsTinyChain;
        float mAngleLimit = 0.7853982f;

        // Property forms.
        uint32_t getAttachValue() const { return mAttach; }
        void setAttachValue(uint32_t v) { mAttach = uint8_t(v); }
        uint32_t getRotModeValue() const { return mRotMode; }
        void setRotModeValue(uint32_t v) { mRotMode = uint8_t(v); }
        uint32_t getRefJntNoValue() const { return mRefJntNo; }
        void setRefJntNoValue(uint32_t v) { mRefJntNo = uint8_t(v); }
        uint8_t getAttrValue() const { return mAttr; }
        void setAttrValue(uint8_t v) { mAttr = v; }
        uint8_t getShapeObjectValue() const { return mShapeObject; }
        void setShapeObjectValue(uint8_t v);
        uint8_t getShapeScrollValue() const { return mShapeScroll; }
        void setShapeScrollValue(uint8_t v) { mShapeScroll = v; }
        uint8_t getAngleModeValue() const { return mAngleMode; }
        void setAngleModeValue(uint8_t v) { mAngleMode = v; }
        float getAngleLimitDegrees() const;
        void setAngleLimitDegrees(float degrees);
    };

    // One chain: its nodes in order from the root, its forces and its
    // collision settings.
    class cChainGroup : public uCnsGroup::cGroup {
        KX_DTI_DECLARE(cChainGroup)

    public:
        explicit cChainGroup(uCnsTinyChain* owner = nullptr);
        ~cChainGroup() override;

        void registerProperties(KxPropertyList* list) override;
        // The step when due, then the node's result into its joint.
        void solveNode(uint32_t index, uModel::Joint& joint, uModel& model) override;
        // The unit's count for child 0, else 0.
        uint32_t getSourceNum(uint32_t index) const override;
        // Nodes, rest lengths and rest directions from the joints.
        void afterAttach() override;
        void resetDependency() override;
        cNode* createNode(uint32_t i) override;
        // The collision node's geometries are rebuilt before its next use.
        void nodesChanged() override;

        cChainNode* node(uint32_t i) const { return static_cast<cChainNode*>(getNode(i)); }
        uCnsTinyChain* unit() const { return static_cast<uCnsTinyChain*>(mpOwner); }
        uint32_t getAttrCollision() const { return mAttr & 0xFF; }
        void setAttrCollision(uint32_t v) { mAttr = (mAttr & ~0xFFu) | (v & 0xFF); }
        uint32_t getAttrForce() const { return mAttr & 0xFFFF00; }
        void setAttrForce(uint32_t v) { mAttr = (mAttr & ~0xFFFF00u) | (v & 0xFFFF00); }
        bool has(uint32_t bits) const { return (mAttr & bits) != 0; }

        // Nodes, rest lengths and directions from the joints.
        void initNodes();
        // Root frame, rest positions and attached nodes, once a frame
        // before the first step.
        void beginStep();
        void integrate(bool firstStep);
        void solveStretch();
        void solveAngle();
        // Every node's rotation, once a frame after the last step.
        void endStep();
        // The root frame on a frame without a step, and the offset that
        // carries the chain with it.
        void interpolate();
        // The group's collision node brought up to the nodes: geometries
        // rebuilt when the shapes are dirty (geometry i is node i's sphere,
        // capsule or an empty entry), attribute, group and owner set and
        // shapes placed at the nodes. Null without a collision world.
        KxObject* updateCollisionNode(cChainWorld& world);
        KxObject* getCollisionNode() const { return mpCollisionNode; }
        // The same for the node the group's own query tests, which is never
        // registered, and its pushes cleared.
        KxObject* updateQueryNode(cChainWorld& world);

        uint32_t mAttr = 0;
        uint32_t mColAttribute = 0xFFFFFFFF;
        uint32_t mColGroup = 1;
        uint32_t mColType = 1;
        KxVector3 mGravity{0.0f, -980.0f, 0.0f};
        float mDamping = 0.02f;
        float mTransForceCoef = 1.0f;
        float mSpringCoef = 0.015f;
        float mWindCoef = 1.0f;
        float mFrictionCoef = 0.0f;
        float mReflectCoef = 0.1f;
        float mLimitForce = 100.0f;
        KxVector4 mRootOffset{0.0f, 0.0f, 0.0f, 1.0f};
        KxMatrix44 mAttachMat;
        enum : uint16_t { SHAPES_REGISTERED = 0x1, SHAPES_QUERY = 0x2, SHAPES_ALL = 0x3 };
        uint16_t mShapesDirty = SHAPES_ALL;

    private:
        KxObject* mpCollisionNode = nullptr;
        KxObject* mpQueryNode = nullptr;

        // node brought up to the nodes through the shapes of the query pair
        // or the registered one; dirty is the node's bit in mShapesDirty.
        KxObject* placeNode(cChainWorld& world, KxObject*& node, uint16_t dirty, bool query);

        // The root frame of the first node's attach mode; with
        // interpolating, the attach matrix as interpolate takes it.
        KxMatrix44 rootFrame(bool interpolating);
        // Rest direction of node s expressed in the frame rows.
        KxMatrix44 startFrame() const;
    };

    uCnsTinyChain();
    ~uCnsTinyChain() override;

    void registerProperties(KxPropertyList* list) override;
    void move() override;
    // With a model and bit 28, drives the model's world and joint matrices
    // itself.
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    void setEnable(bool enable);
    uint32_t getSourceNum() const override { return uint32_t(mSources.size()); }
    uModel::Joint* getSource(uint32_t i) const override;
    // A "ctc" set-up given through mpResource; another kind is not applied.
    void buildFromResource(cResource* resource) override;
    // Applies a "ctc" set-up: header, groups and nodes.
    void setResource(rCnsTinyChain* resource);
    using uCnsGroup::setResource;
    rCnsTinyChain* getChainResource() const { return mpChainResource; }
    void afterAttach() override { resetDependency(); }
    bool canAttach() override { return prepare(); }
    cGroup* createGroup(uint32_t i) override;

    // Measures the model scale and remembers the model matrix; false
    // without a model or with a zero scale.
    bool prepare();
    // Pose-tracking bits and the source joint list.
    void resetDependency();
    // Snaps every node of an active group to its joint.
    void resetParam();
    void requestRestart() { mRestart = 1; }
    void requestWarp() { mbWarp = true; }
    cChainGroup* getGroup(uint32_t i) const
    {
        return i < getGroupNum() ? static_cast<cChainGroup*>(getGroupAt(i)) : nullptr;
    }
    // The simulation step of the frame (run by the first joint hook).
    void step();
    // Carries every node rigidly from the old model matrix to the new one.
    void warp(const KxMatrix44& from, const KxMatrix44& to);

    // Collision passes of one group (or a pair of groups).
    void solveSelfCollision(cChainGroup& group);
    void solveChainCollision(cChainGroup& a, cChainGroup& b);
    void solveModelCollision(cChainGroup& group);
    void solveWorldCollision(cChainGroup& group);
    // The group's collision node against the nodes registered under its
    // type; free nodes hit are pushed out with bounce and friction.
    void solveNodeCollision(cChainGroup& group);
    // Registers the collision node of every group that asks for it, so that
    // other units' collision sees the chain (every move).
    virtual void registerCollisionNodes();
    // One event of a node query on the group's collision node: a contact
    // (event 0) of geometry index gathers its push on that node, and for a
    // capsule on the next node too.
    virtual void onCollisionHit(uint32_t event, cChainGroup& group, const KxContactInfo* hit, uint32_t index);
    // A contact's push on a free node, with bounce and friction.
    void pushSphere(cChainNode& node, const KxVector3& push);
    // A push shared by a capsule's two ends by their distances to the
    // contact point (half each without one).
    void pushCapsule(cChainNode& a, cChainNode& b, float r2, const KxVector3& push, const KxVector3* contact);

    void setModelColResource(rChainCol* resource);
    rChainCol* getModelColResource() const { return mpModelColRes; }
    void setModelCol(uCoord* unit);
    uCoord* getModelCol() const { return mpModelCol; }
    void setTransParent(uCoord* unit);
    uCoord* getTransParent() const { return mpTransParent; }

    // The world-collision query block (made on the first move once the
    // collision world is there); game code may change its members.
    KxObject* getCollisionParam() const { return mpCollisionParam; }
    float getModelScale() const { return mModelScale; }
    bool isScaled() const { return mbScaled; }
    bool isNonUniform() const { return mbNonUniform; }
    uint32_t getStepCount() const { return mStepCount; }
    float getAccumulator() const { return mAccumulator; }
    float getStepLength() const { return mStepLength; }
    const KxVector3& getScaleVector() const { return mScaleVector; }
    // Passes of the interleaved schedule run in this frame's steps, in the
    // order stretch, angle, model, self, world, chain.
    const std::array<uint32_t, 6>& getPassRuns() const { return mPassRuns; }

    uint32_t mAttr = 0;
    float mStepTime = 1.0f / 60.0f;
    float mGravityScaling = 1.0f;
    float mGlobalTransForceCoef = 1.0f;
    float mGlobalDamping = 0.0f;
    float mSpringScaling = 1.0f;
    float mWindScaling = 1.0f;
    float mReflectScaling = 1.0f;
    uint8_t mSolveStrNum = 1;
    uint8_t mSolveAngNum = 1;
    uint8_t mSolveMdlColNum = 1;
    uint8_t mSolveSelColNum = 1;
    uint8_t mSolveScrColNum = 1;
    uint8_t mSolveChnColNum = 1;
    uint32_t mStabilizeNum = 0;
    KxMatrix44 mTransParentMat;
    float mTransParentBlend = 1.0f;
    float mGroundLevel = 0.0f;
    float mTimeScale = 1.0f;
    KxVector3 mLocalWind;
    KxVector3 mWindAmp[5];
    uint32_t mWindCycle[5] = {};
    uint32_t mWindNum = 0;

private:
    friend class cChainGroup;

    enum Pass : uint32_t { PASS_STRETCH, PASS_ANGLE, PASS_MODEL, PASS_SELF, PASS_WORLD, PASS_CHAIN, PASS_COUNT };

    void runBlockSchedule();
    void runInterleavedSchedule();
    void runPass(Pass pass);
    void updateWind();
    // Bounce, move and friction of one node pushed by a contact.
    void respond(cChainNode& node, const KxVector3& push);
    // The model that carries the shapes and its scale.
    uModel* shapeModel(float* outScale) const;

    KxObject* getModelColObject();
    void setModelColObject(KxObject* object);
    KxObject* getModelColResObject();
    void setModelColResObject(KxObject* object);
    KxObject* getTransParentObject();
    void setTransParentObject(KxObject* object);

    rCnsTinyChain* mpChainResource = nullptr;
    rChainCol* mpModelColRes = nullptr;
    uCoord* mpModelCol = nullptr;
    float mModelColScale = 1.0f;
    uCoord* mpTransParent = nullptr;
    KxMatrix44 mPrevTransParentMat;
    uint32_t mStepCount = 0;
    float mAccumulator = 0.0f;
    float mStepLength = 0.0f;
    float mPrevStepLength = 1.0f;
    uint32_t mMaxPassNum = 0;
    std::array<float, PASS_COUNT> mPassInterval{};
    std::array<uint32_t, PASS_COUNT> mPassRuns{};
    std::vector<uint8_t> mSources;
    KxObject* mpCollisionParam = nullptr;
    float mModelScale = 1.0f;
    KxVector3 mScaleVector{1.0f, 1.0f, 1.0f};
    KxMatrix44 mLastModelMat;
    uint8_t mRestart = 0;
    bool mbOwnUpdate = false;
    bool mbPrevEnable = true;
    bool mbScaled = false;
    bool mbNonUniform = false;
    bool mbWarp = false;
};
