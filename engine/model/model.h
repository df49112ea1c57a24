#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/core/base/color.h"
#include "engine/framework/motion_track.h"
#include "engine/math/ease_curve.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/model/base_model.h"
#include "engine/model/motion_list.h"

class uConstraint;
namespace nDraw {
class Texture;
} // namespace nDraw

// The animated model unit: a drawable model that builds one joint record
// per joint of its model resource, keeps their local poses and world
// matrices (evaluated parents first, optionally in constraint dependency
// order), runs the joints' constraint hooks and keeps its bounds around the
// posed joints. Collision also reads its motion state: motion-list slots
// and motion layers with their sequence words.
class uModel : public uBaseModel {
    KX_DTI_DECLARE(uModel)

public:
    static constexpr uint32_t kJointNumberNum = 256;
    static constexpr uint8_t kNoJoint = 255;
    static constexpr uint32_t kMotionListNum = 16;
    static constexpr uint32_t kMotionLayerNum = 16;
    static constexpr uint32_t kSequencePageNum = 4;
    static constexpr uint32_t kNoJointSlot = 0xFFFFFFFF;
    static constexpr uint32_t kRCNTexNum = 4;
    // Unit flag set while the model has recomputed-vertex targets.
    static constexpr uint32_t FLAG_RCN_TEXTURES = 1u << 25;

    // mMotionCalcFlag bits read by the joint evaluation.
    static constexpr uint32_t CALC_SCALED = 1u << 6;
    static constexpr uint32_t CALC_MODEL_SCALED = 1u << 14;
    static constexpr uint32_t CALC_FULL_PRODUCT = 1u << 20;
    static constexpr uint32_t CALC_CONSTRAINTS = 1u << 24;
    static constexpr uint32_t CALC_UNSCALED = 1u << 26;
    static constexpr uint32_t CALC_NO_MATRICES = 1u << 27;
    static constexpr uint32_t CALC_IDENTITY_REST = 1u << 28;
    // Set by binding: some bound joint has a limb role; some layer holds a
    // motion, so poses are sampled.
    static constexpr uint32_t CALC_LIMB_JOINTS = 1u << 25;
    static constexpr uint32_t CALC_POSED = 1u << 29;
    // The OR of the layers' attributes.
    static constexpr uint32_t CALC_ATTR_MASK = 0x00FFFFFF;
    // Set from outside: always sample with the full sampler.
    static constexpr uint32_t CALC_FULL_SAMPLER = 1u << 31;
    // updateJointMatrices / updateJointMatrixPartial flags.
    static constexpr uint32_t UPDATE_PATH_ONLY = 1u << 0;
    static constexpr uint32_t UPDATE_NO_HOOKS = 1u << 1;
    static constexpr uint32_t UPDATE_BASE_ONLY = 1u << 2;
    // mModelStatus bit 0: joints were evaluated with a model resource set.
    static constexpr uint32_t STATUS_EVALUATED = 1u << 0;

    class Constraint;

    // One joint: its local pose (written by motion sampling), its place in
    // the hierarchy and the world matrix the model computes from both.
    class Joint : public KxObject {
        KX_DTI_DECLARE(Joint)

    public:
        // mAttr bits.
        static constexpr uint8_t ATTR_NO_MOTION = 0x01;
        static constexpr uint8_t ATTR_NO_UPDATE = 0x20;
        static constexpr uint8_t ATTR_NO_BLEND = 0x40;
        static constexpr uint32_t kNoDepth = 0xFFFFFFFF;

        Constraint* mpConstraint = nullptr;
        float mLength = 0.0f;
        uint32_t mDepth = 0;
        KxMatrix44 mWmat;
        KxVector3 mOffset;
        KxQuaternion mQuat = KxQuaternion::IDENTITY;
        KxVector3 mScale{1.0f, 1.0f, 1.0f};
        KxVector3 mTrans;
        uint8_t mAttr = 0;
        uint8_t mParent = kNoJoint;
        uint8_t mType = 0;
        uint8_t mNo = 0;
        uint8_t mSymmetry = kNoJoint;
        uint8_t mChildNum = 0;
        // On the constraint path: this joint or a descendant has a hook of
        // the same model.
        bool mbPath = false;
        // Inside the dependency update.
        bool mbVisiting = false;
        uModel* mpOwner = nullptr;
        // R, G, B, A for the joint attribute texture.
        KxColor mShaderAttributes;

        void registerProperties(KxPropertyList* list) override;

        // Null for a root or a joint without an owner.
        Joint* getParentJoint() const;
        // The joint's place in its owner's evaluation order; 255 when none.
        uint32_t getCalcNo() const;
        void setTrans(const KxVector3& v) { mTrans = v; }
        void setQuat(const KxQuaternion& q) { mQuat = q; }
        // Stores the hook; on an active owner also sets the constraints bit
        // and marks the constraint path from here.
        void setConstraint(Constraint* hook);

    private:
        // Property forms of the byte members.
        uint32_t getAttr() const { return mAttr; }
        void setAttr(uint8_t v) { mAttr = v; }
        uint32_t getParent() const { return mParent; }
        void setParent(uint8_t v) { mParent = v; }
        uint32_t getSymmetry() const { return mSymmetry; }
        void setSymmetry(uint8_t v) { mSymmetry = v; }
        uint32_t getType() const { return mType; }
        void setType(uint8_t v) { mType = v; }
        uint32_t getNo() const { return mNo; }
        void setNo(uint8_t v) { mNo = v; }
        uint32_t getChildNum() const { return mChildNum; }
    };

    // A hook run right after its joint's world matrix is computed; it may
    // rewrite the joint's matrices. Its sources are the joints whose results
    // it reads, which the dependency order evaluates first.
    class Constraint : public KxObject {
        KX_DTI_DECLARE(Constraint)

    public:
        virtual void apply(Joint& joint, uModel& model) = 0;
        virtual uint32_t getSourceNum() const { return 0; }
        virtual Joint* getSource(uint32_t) const { return nullptr; }
        // The first unit of a chain of constraint units this hook runs;
        // null for a hook of its own.
        virtual uConstraint* getChain() const { return nullptr; }
    };

    // A node of a joint dependency graph: the nodes it links (not owned)
    // and two words and a byte for its user. The model itself builds none.
    class JointDAGNode : public KxObject {
        KX_DTI_DECLARE(JointDAGNode)

    public:
        JointDAGNode() { mLinks.reserve(4); }

        KxArray mLinks;
        uint32_t mWord[2] = {};
        uint8_t mByte = 0;
    };

    // What the model keeps per joint across motion changes: the layer whose
    // cross-fade starts from the captured pose (-1 none), flags and the
    // captured pose.
    struct JointCapture {
        // mFlags: rotation, translation, scale animated at full weight by a
        // layer above; capture asked; captured in this binding; kept across
        // bindings by other code.
        static constexpr uint32_t FULL_ROT = 0x01;
        static constexpr uint32_t FULL_MASK = 0x07;
        static constexpr uint32_t CAPTURE = 0x08;
        static constexpr uint32_t CAPTURED = 0x10;
        static constexpr uint32_t KEPT = 0x20;

        int32_t mLayer = -1;
        uint32_t mFlags = 0;
        KxQuaternion mQuat = KxQuaternion::IDENTITY;
        KxVector4 mTrans;
        KxVector4 mScale;
    };

    // The key-frame state of one curve on one layer.
    struct KeyFrameState {
        int32_t mKey = 0;
        uint32_t mValue = 0;
        uint32_t mPrevValue = 0;
    };

    // What a layer keeps per model joint: the cursors of the motion's
    // rotation, translation and scale tracks for that joint and their flags.
    struct JointWork {
        // mFlags: a cursor of weight not 0, the joint is in a limb chain, a
        // cursor of weight exactly 1.
        static constexpr uint32_t TRACK_ROT = 0x01;
        static constexpr uint32_t TRACK_TRANS = 0x02;
        static constexpr uint32_t TRACK_SCALE = 0x04;
        static constexpr uint32_t TRACK_LIMB = 0x08;
        static constexpr uint32_t TRACK_ANY = 0x0F;
        static constexpr uint32_t FULL_ROT = 0x10;
        static constexpr uint32_t FULL_SHIFT = 4;

        nMotionTrack::TrackCursor mRot;
        nMotionTrack::TrackCursor mTrans;
        nMotionTrack::TrackCursor mScale;
        uint32_t mFlags = 0;
    };

    // A motion layer: which motion plays, from which frame, at what speed,
    // with which attributes, the cross-fade, where the frame stands, the end
    // bits, the sequence flags of the frames the last advance passed and the
    // motion's key-frame curves at the current frame.
    struct Motion : public KxObject {
        KX_DTI_DECLARE(Motion)

    public:
        // mState bits.
        static constexpr uint16_t STATE_END_NEXT = 0x0001;
        static constexpr uint16_t STATE_RESTART = 0x0002;
        static constexpr uint16_t STATE_END = 0x0004;
        static constexpr uint16_t STATE_INTERPOLATE = 0x0100;
        // mAttr bits.
        static constexpr uint32_t ATTR_NO_ROOT = 0x000001;
        static constexpr uint32_t ATTR_ROOT_FROM_ZERO = 0x000002;
        static constexpr uint32_t ATTR_NO_LOOP = 0x000004;
        static constexpr uint32_t ATTR_NO_LOOP_TRANS = 0x000008;
        static constexpr uint32_t ATTR_FREEZE = 0x000010;
        static constexpr uint32_t ATTR_ABSOLUTE = 0x000020;
        static constexpr uint32_t ATTR_SCALE_TRACKS = 0x000040;
        static constexpr uint32_t ATTR_SET_ROTATION = 0x000080;
        static constexpr uint32_t ATTR_MIRROR = 0x000100;
        static constexpr uint32_t ATTR_ROOT_ONLY = 0x000200;
        static constexpr uint32_t ATTR_ROOT_STEP_BACK = 0x000400;
        static constexpr uint32_t ATTR_WHOLE_FRAMES = 0x000800;
        static constexpr uint32_t ATTR_NO_LOOP_ROT = 0x001000;
        static constexpr uint32_t ATTR_ABSOLUTE_SCALED = 0x002000;
        static constexpr uint32_t ATTR_FULL_SAMPLER = 0x004000;
        static constexpr uint32_t ATTR_MIRROR_ROOT = 0x008000;
        static constexpr uint32_t ATTR_ROOT_CONTINUE = 0x010000;
        static constexpr uint32_t ATTR_CHAIN_START = 0x020000;
        static constexpr uint32_t ATTR_ADDITIVE = 0x040000;
        static constexpr uint32_t ATTR_OVERRIDE = 0x080000;
        static constexpr uint32_t ATTR_FULL_PRODUCT = 0x100000;
        static constexpr uint32_t ATTR_NO_REMAIN_SEQUENCE = 0x200000;
        static constexpr uint32_t ATTR_NO_RELATIVE_BLEND = 0x400000;
        static constexpr uint16_t kNoMotion = 0xFFFF;

        uint16_t mMotionNo = kNoMotion;
        uint16_t mState = 0;
        uint16_t mPrevState = 0;
        uint32_t mAttr = 0;
        float mStartFrame = 0.0f;
        float mOvershoot = 0.0f;
        float mLastStep = 1.0f;
        KxQuaternion mRemainQuat = KxQuaternion::IDENTITY;
        KxVector3 mRemainTrans;
        float mInterFrame = 0.0f;
        float mInterCount = 0.0f;
        float mBlend = 1.0f;
        // The frame the next update samples, and the one before the last
        // advance (what the "mFrame" property shows).
        float mFrame = 0.0f;
        float mFrameShown = 0.0f;
        float mFrameMax = 0.0f;
        float mLoopFrame = 0.0f;
        float mSpeed = 1.0f;
        float mInterRate = 0.0f;
        float mSampleFrame = 0.0f;
        float mNextFrame = 0.0f;
        KxEaseCurve mInterCurve{0.33333f, 0.66666f};
        KxQuaternion mPrevQuat = KxQuaternion::IDENTITY;
        KxQuaternion mBaseQuat = KxQuaternion::IDENTITY;
        KxQuaternion mRootQuat = KxQuaternion::IDENTITY;
        KxVector3 mPrevTrans;
        KxVector3 mBaseTrans;
        KxVector3 mRootTrans;
        nMotionTrack::TrackCursor mRootTransCursor;
        nMotionTrack::TrackCursor mRootRotCursor;
        const rMotionList::SequenceBlock* mpSequence[kSequencePageNum] = {};
        uint32_t mSequence[kSequencePageNum] = {};
        uint32_t mPrevSequence[kSequencePageNum] = {};
        std::vector<JointWork> mJointWork;
        uint32_t mKeyFrameNum = 0;
        const rMotionList::KeyFrameCurve* mpKeyFrameTable = nullptr;
        // This layer's run of the model's key-frame states.
        KeyFrameState* mpKeyFrameState = nullptr;

        bool isEnd() const { return (mState & STATE_END) != 0; }
        // End reached or reached by the next advance, or no motion.
        bool isActive() const { return (mState & (STATE_END_NEXT | STATE_END)) != 0; }
        float getFrame() const { return mFrameShown; }
        void setFrame(float frame) { mFrame = mFrameShown = frame; }
        // Stores the id, asks for a restart and starts the cross-fade.
        void setMotionNo(uint16_t id);

        // Curve values: 0 for a curve index outside the layer's curves.
        uint32_t getKeyFrame(uint32_t curve) const;
        uint32_t getKeyFrameUnchecked(uint32_t curve) const { return getKeyFrame(curve); }
        float getKeyFrameFloat(uint32_t curve) const;
        uint32_t getPrevKeyFrame(uint32_t curve) const;
        uint32_t getKeyFrameWork(uint32_t curve) const;
        bool hasKeyFrame(uint32_t curve) const;
        // Evaluates every curve of the layer at the frame.
        void updateKeyFrame(float frame);

        // The flags of sequence block 0-3 over frames [from, to]; 0 without
        // such a block.
        uint32_t getSequence(uint32_t block, int32_t from, int32_t to) const;

        void registerProperties(KxPropertyList* list) override;

    private:
        // Property forms.
        uint32_t getMotionNo() const { return mMotionNo; }
        uint32_t getKeyFrameNum() const { return mKeyFrameNum; }
    };

    uModel();
    ~uModel() override;

    void registerProperties(KxPropertyList* list) override;
    // Moves the unit and every joint's world matrix by the offset.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // Models with joints cull no single part; others as the base model.
    void testPartVisibility(cDraw* draw, std::span<uint32_t> bits, rModel* model, int32_t visibility,
                            uint32_t lodMask) override;

    // The view mask, the joint attribute texture, the local matrix (and
    // limb solve), then the world and joint matrices and the bounds.
    void move() override;
    // Attaches a model resource (null detaches): builds the joint table in
    // the rest pose, or keeps it and its pose when the new resource has the
    // same joint records.
    void setModel(rModel* model) override;
    // The unit's local matrix, then the limb solve when requested.
    void updateLocalMatrix() override;
    // The base world matrix, every joint matrix, then the bounds.
    void updateWorldMatrix() override;
    // As updateWorldMatrix for the UPDATE_ flags: only the base matrix, only
    // joints on a constraint path (bounds kept), or without hooks.
    virtual void updateJointMatrixPartial(uint32_t flags);
    // Recomputes every joint's local pose from its world matrix, with scale.
    virtual void updateJointLocals();
    // Ground probing and limb constraints: nothing until limb solvers exist.
    virtual void probeGround() {}
    virtual void solveLimbConstraints() {}

    // ---- Draw ----
    // Draw pass 9 runs only the recomputed-vertex passes; any other pass
    // draws as the base model between a save and a restore of the state.
    void draw(cDraw* list) override;
    // The base preparation, then the skinning variant, the joint palette
    // (written once a frame) and its binding, the joint attribute texture,
    // the morph weights and the object-space constants.
    void prepareDraw(cDraw* draw) override;
    // The base pass draw; passes that read recomputed vertices bind their
    // shader in switch word 3 and each primitive's position-update stream.
    void drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                  int32_t visibility, int32_t extra) override;
    void setupPrimitive(cDraw* draw, const rModel& model, uint32_t index) const override;
    // The recomputed-vertex passes of draw pass 9: skinned positions into
    // the two position targets, then the normals gathered in the scratch
    // target and copied into the normal target.
    void updatePosition(cDraw* draw);
    void updateNormal(cDraw* draw);
    // Velocity passes are drawn unless the model is deeper than
    // mMotionBlurDist.
    bool skipsPass(cDraw* draw, const KxVector4& sortPos) const override;
    // The world matrix of the joint a primitive's bound record names.
    const KxMatrix44& getAnchorMatrix(const rModel::Bound& bound) const override;
    // One palette entry per joint: columns 0-2 of inverse bind x world.
    void writePalette(float* out) const;

    // Bounds from the posed joints, each widened by its resource radius.
    void updateBounds();
    // The per-joint colours into texture 0 or 1 (the renderer's buffer
    // index) while the shader-attributes switch is on.
    void updateJointAttrTex();

    // World matrices for the joints at the listed indices, in that order.
    void updateJointMatrices(const uint8_t* order, uint32_t count, uint32_t flags);
    // Depths by ancestry, path flags and the evaluation order.
    void updateJointOrder();
    // Depths that also count constraint sources, then the order.
    void updateJointDependency();
    // Every joint into its rest pose.
    void resetJointPose();
    // The rotation of the joint's rest pose, or the identity for a model
    // whose rest pose is the identity.
    KxQuaternion getBindQuat(uint32_t index) const;
    // The joint's local pose from its world matrix and its parent's.
    void calcJointLocal(Joint& joint, bool withScale) const;
    // Asks for updateJointDependency before the next evaluation.
    void requestJointDependency() { mDependencyRequest = 1; }

    // Rotation rows from the quaternion, translation row 3; no scale.
    static KxMatrix44 quatTransToMatrix(const Joint& joint);
    // Quaternion from the 3x3 (as it is, not normalised), translation from
    // row 3; the scale is kept.
    static void matrixToQuatTrans(Joint& joint, const KxMatrix44& m);
    static KxQuaternion matrixToQuat(const KxMatrix44& m);

    // The world matrix of the joint with this number, through the joint
    // number table; the model's own world matrix for a negative or unmapped
    // number.
    virtual const KxMatrix44* getJointMatrix(int32_t number);
    // Row 3 of that joint's world matrix, or the model's own position.
    KxVector4 getJointPos(int32_t number) const;
    // The joint the low byte of the number names; null when it names none.
    Joint* getJointFromNo(uint32_t number);
    uint32_t getJointNum() const { return uint32_t(mJoints.size()); }
    Joint* getJoint(uint32_t index) { return index < mJoints.size() ? &mJoints[index] : nullptr; }
    const uint8_t* getCalcOrder() const { return mCalcOrder.data(); }
    uint32_t getJointSlot() const { return mJointSlot; }
    uint32_t getModelStatus() const { return mModelStatus; }
    // Texture 0 or 1 of the joint attributes; null until made.
    nDraw::Texture* getJointAttrTex(uint32_t i) const { return mpJointAttrTex[i & 1]; }
    // The recomputed-vertex targets: position, normal, second position and
    // the pooled scratch target; null without recomputed-vertex data.
    nDraw::Texture* getRCNTex(uint32_t i) const { return i < kRCNTexNum ? mpRCNTex[i] : nullptr; }
    // Releases the four targets, then makes them anew when the model
    // resource has recomputed-vertex data (and marks the unit for it).
    void createRCNTex();
    void releaseRCNTex();

    // Slot i holds a motion list (slot 0: the model has one at all).
    bool hasMotionList(uint32_t slot) const { return slot < kMotionListNum && mpMotionList[slot]; }
    const Motion& getMotionLayer(uint32_t layer) const { return mMotion[layer]; }

    // ---- Motion layers ----
    // Starts motion id (list slot in bits 8-11, index in bits 0-7) on a
    // layer below mBlendNum; false, emptying the layer, when the motion or
    // the model resource is missing or the layer is out of range.
    virtual bool setMotion(uint32_t layer, uint32_t id, float interpolation, float start, float speed, uint32_t attr);
    virtual bool setMainMotion(uint32_t id, float interpolation, float start, float speed, uint32_t attr);
    // Holds the list in slot 0-15 (others are ignored) and restarts every
    // used layer that plays from the slot (an empty layer counts as slot 15).
    void setMotionList(uint32_t slot, rMotionList* list);
    rMotionList* getMotionList(uint32_t slot) const { return slot < kMotionListNum ? mpMotionList[slot] : nullptr; }
    // Layers in use, at most 16; a change restarts them.
    void setMotionLayerNum(uint32_t count);
    // The motion record of an id; null for 0xFFFF, an empty slot or an
    // index past its list.
    const rMotionList::Motion* getMotion(uint32_t id) const;
    bool isMotionEnd(uint32_t layer) const { return layer < kMotionLayerNum && mMotion[layer].isEnd(); }
    // Binds restarted layers, rebuilds the calculation flags, samples and
    // advances every used layer.
    void updateMotion();
    // Moves the unit by the layers' blended root motion of this update.
    void calcRootMotion();
    // The layers' poses into every joint: the plain sampler (rotation and
    // translation) and the full one (also scale, mirrored layers, limb and
    // aim joints).
    void calcJointPose();
    void calcJointPoseEx();
    // A pose sampled from the joint's symmetric partner, expressed in the
    // joint's own frame.
    void mirrorJointPose(const Joint& joint, KxVector3& trans, KxQuaternion& rot) const;
    // Blends the joints still fading in toward the pose captured when their
    // driving layer's motion changed.
    void blendInterPose();

    // Joint number to joint index (kNoJoint: none), copied from the model
    // resource, and the joints in index order.
    uint8_t mJointNumberTable[kJointNumberNum];
    std::vector<Joint> mJoints;
    uint32_t mMotionCalcFlag = 0;
    // The motion lists by slot, one reference each.
    rMotionList* mpMotionList[kMotionListNum] = {};
    Motion mMotion[kMotionLayerNum];
    uint32_t mBlendNum = 4;
    // Key-frame states per layer (curves of one motion at most).
    static constexpr uint32_t KeyFrameNum = 4;
    // Layer attributes kept across updates.
    uint32_t mStickyAttr = 0;
    // Set, limb solves run in the local-matrix step.
    uint8_t mLimbSolveRequest = 0;
    // One capture record per joint while the joint table exists.
    std::vector<JointCapture> mJointCapture;

    // Stored and reflected settings of the draw, motion blur and root
    // motion, and of the limb adjustment and ground probing.
    bool mIsRCNEnable = false;
    bool mIsFromTextureCalcTangent = false;
    float mMotionBlurDist = 2000.0f;
    float mMotionBlurLimite = 100.0f;
    KxVector3 mNullTransScale{1.0f, 1.0f, 1.0f};
    KxVector3 mDeltaPos;
    KxQuaternion mDeltaQuat = KxQuaternion::IDENTITY;
    bool mShowJointNo = true;
    bool mUpdateNormal = false;
    float mMorphWeight[4] = {};
    KxVector4 mBasePlane{0.0f, 1.0f, 0.0f, 0.0f};
    float mWaistOffset = 0.0f;
    float mWaistAdjustFactor = 0.0f;
    float mWaistAdjust = 0.0f;
    KxEaseCurve mWaistAdjustCurve{0.33333f, 0.66666f};
    float mWaistAdjustSpeed = 2.0f;
    float mHeelHeight = 0.0f;
    float mRotInverseWeight = 1.0f;
    uint32_t mFootAdjustType = 0xFFFFFFFF;
    uint32_t mFootAdjustFilter = 0x3FFFFFFF;
    uint32_t mFootAdjustGroupBit = 1;
    bool mAnkleAdjust = true;
    bool mFootAdjust = true;

private:
    enum class Formula { NONE, FULL, UNSCALED, MODEL_SCALED, PARENT_SCALED };

    Formula selectFormula();
    void calcWorld(Formula formula, Joint& joint) const;
    const KxMatrix44& getParentMatrix(const Joint& joint) const;
    void sortOrder();
    void calcJointDepth(Joint& joint);
    // The deepest of the sources' depths (hooks and constraint units).
    template <class Sources>
    uint32_t calcSourceDepth(const Sources& sources);
    void markConstraintPath(Joint& joint);
    void releaseJoints();
    // Every joint from the resource's joint records, in the rest pose.
    void rebuildJoints();
    void releaseJointAttrTex(uint32_t i);
    void bindMotion();
    void bindMotionLayer(Motion& layer, const rMotionList::Motion* motion);
    void calcMotion();
    void advanceLayer(uint32_t index);
    // Property forms.
    KxObject* getMotionListObject(uint32_t slot) const { return getMotionList(slot); }
    void setMotionListObject(KxObject* object, uint32_t slot);
    uint32_t getMotionListCount() const { return kMotionListNum; }
    KxObject* getMotionObject(uint32_t layer) { return layer < kMotionLayerNum ? &mMotion[layer] : nullptr; }
    uint32_t getMotionLayerCount() const { return kMotionLayerNum; }
    uint32_t getKeyFrameNum() const { return KeyFrameNum; }
    uint32_t getBlendNum() const { return mBlendNum; }
    KxObject* getJointObject(uint32_t index) { return getJoint(index); }

    std::vector<uint8_t> mCalcOrder;
    uint32_t mModelStatus = 0;
    uint32_t mJointSlot = kNoJointSlot;
    uint8_t mDependencyRequest = 0;
    nDraw::Texture* mpJointAttrTex[2] = {};
    nDraw::Texture* mpRCNTex[kRCNTexNum] = {};
    KeyFrameState mKeyFrameStates[kMotionLayerNum * KeyFrameNum];
};
