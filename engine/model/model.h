#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/model/base_model.h"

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

    // mMotionCalcFlag bits read by the joint evaluation.
    static constexpr uint32_t CALC_SCALED = 1u << 6;
    static constexpr uint32_t CALC_MODEL_SCALED = 1u << 14;
    static constexpr uint32_t CALC_FULL_PRODUCT = 1u << 20;
    static constexpr uint32_t CALC_CONSTRAINTS = 1u << 24;
    static constexpr uint32_t CALC_UNSCALED = 1u << 26;
    static constexpr uint32_t CALC_NO_MATRICES = 1u << 27;
    static constexpr uint32_t CALC_IDENTITY_REST = 1u << 28;
    // updateJointMatrices / updateJointMatrixPartial flags.
    static constexpr uint32_t UPDATE_PATH_ONLY = 1u << 0;
    static constexpr uint32_t UPDATE_NO_HOOKS = 1u << 1;
    static constexpr uint32_t UPDATE_BASE_ONLY = 1u << 2;
    // mModelStatus bit 0: joints were evaluated with a model resource set.
    static constexpr uint32_t STATUS_EVALUATED = 1u << 0;

    class Constraint;

    // One joint: its local pose (written by motion sampling), its place in
    // the hierarchy and the world matrix the model computes from both.
    struct Joint {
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
        uint8_t mShaderAttributes[4] = {};

        // Null for a root or a joint without an owner.
        Joint* getParentJoint() const;
        // The joint's place in its owner's evaluation order; 255 when none.
        uint32_t getCalcNo() const;
        void setTrans(const KxVector3& v) { mTrans = v; }
        void setQuat(const KxQuaternion& q) { mQuat = q; }
        // Stores the hook; on an active owner also sets the constraints bit
        // and marks the constraint path from here.
        void setConstraint(Constraint* hook);
    };

    // A hook run right after its joint's world matrix is computed; it may
    // rewrite the joint's matrices. Its sources are the joints whose results
    // it reads, which the dependency order evaluates first.
    class Constraint {
    public:
        virtual ~Constraint() = default;
        virtual void apply(Joint& joint, uModel& model) = 0;
        virtual uint32_t getSourceNum() const { return 0; }
        virtual Joint* getSource(uint32_t) const { return nullptr; }
    };

    // One segment of a sequence page: its bits hold for mFrames frames.
    struct SequenceEntry {
        uint32_t mBits;
        int32_t mFrames;
    };

    // A motion layer: the motion it plays, where it stands, the sequence
    // words of its current frame and the sequence tables of the motion.
    struct Motion {
        uint16_t mMotionNo = 0;
        float mFrame = 0.0f;
        uint32_t mSequence[kSequencePageNum] = {};
        std::vector<SequenceEntry> mSequenceTable[kSequencePageNum];

        // The OR of the bits of every segment of the page that ends after
        // frame from, up to and including the first that ends after frame
        // to; 0 for a page without a table.
        uint32_t getSequenceBits(uint32_t page, int32_t from, int32_t to) const;
    };

    uModel();
    ~uModel() override;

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

    // Slot i holds a motion list (slot 0: the model has one at all).
    bool hasMotionList(uint32_t slot) const { return slot < kMotionListNum && mpMotionList[slot]; }
    const Motion& getMotion(uint32_t layer) const { return mMotion[layer]; }

    // Joint number to joint index (kNoJoint: none), copied from the model
    // resource, and the joints in index order.
    uint8_t mJointNumberTable[kJointNumberNum];
    std::vector<Joint> mJoints;
    uint32_t mMotionCalcFlag = 0;
    // The motion lists by slot; not owned.
    const void* mpMotionList[kMotionListNum] = {};
    Motion mMotion[kMotionLayerNum];
    // Set, limb solves run in the local-matrix step.
    uint8_t mLimbSolveRequest = 0;

private:
    enum class Formula { NONE, FULL, UNSCALED, MODEL_SCALED, PARENT_SCALED };

    Formula selectFormula();
    void calcWorld(Formula formula, Joint& joint) const;
    const KxMatrix44& getParentMatrix(const Joint& joint) const;
    void sortOrder();
    void calcJointDepth(Joint& joint);
    uint32_t calcSourceDepth(const Constraint* hook);
    void markConstraintPath(Joint& joint);
    void releaseJoints();
    void releaseJointAttrTex(uint32_t i);

    std::vector<uint8_t> mCalcOrder;
    uint32_t mModelStatus = 0;
    uint32_t mJointSlot = kNoJointSlot;
    uint8_t mDependencyRequest = 0;
    nDraw::Texture* mpJointAttrTex[2] = {};
};
