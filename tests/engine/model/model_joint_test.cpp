#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/model/model.h"

namespace {

using Joint = uModel::Joint;

KxQuaternion axisAngle(float x, float y, float z, float angle)
{
    const float n = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle * 0.5f) / n;
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

KxVector4 rowOf(const KxMatrix44& m, int i)
{
    return {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]};
}

void expectMatrixNear(const KxMatrix44& a, const KxMatrix44& b, float tolerance, const std::string& what)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
    }
}

// A model whose joints are set by hand: parents as given, poses with
// rotations, non-uniform scales and translations, a rotated, scaled and
// moved model matrix.
class HandModel : public uModel {
public:
    explicit HandModel(const std::vector<uint8_t>& parents, KxVector3 scale = {2.0f, 3.0f, 0.5f})
    {
        mJoints.resize(parents.size());
        for (uint32_t i = 0; i < parents.size(); ++i) {
            Joint& j = mJoints[i];
            j.mParent = parents[i];
            j.mNo = uint8_t(20 + i);
            j.mpOwner = this;
            j.mQuat = axisAngle(1.0f + float(i), 2.0f, -1.0f, 0.3f + 0.4f * float(i));
            j.mScale = {1.0f + 0.5f * float(i), 0.75f, 1.25f + 0.25f * float(i)};
            j.mTrans = {1.0f, -2.0f + float(i), 0.5f * float(i)};
            mJointNumberTable[20 + i] = uint8_t(i);
        }
        mScale = scale;
        const KxQuaternion q = axisAngle(0.0f, 1.0f, 1.0f, 0.7f);
        Joint frame;
        frame.mQuat = q;
        frame.mTrans = {5.0f, 6.0f, 7.0f};
        const KxMatrix44 r = quatTransToMatrix(frame);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 4; ++k)
                mWorldMatrix.m[i][k] = r.m[i][k] * mScale[i];
        }
        for (int k = 0; k < 4; ++k)
            mWorldMatrix.m[3][k] = r.m[3][k];
        updateJointOrder();
    }

    void evaluate(uint32_t flags = 0) { updateJointMatrices(getCalcOrder(), getJointNum(), flags); }
    const KxMatrix44& world() const { return mWorldMatrix; }
};

enum class Ref { FULL, UNSCALED, MODEL_SCALED, PARENT_SCALED };

// World matrices computed again with whole-matrix products: the joint's
// local matrix (axes scaled) times its parent's matrix, whose axes are first
// normalised for the two scaled forms.
std::vector<KxMatrix44> reference(const HandModel& model, Ref kind)
{
    std::vector<KxMatrix44> out(model.mJoints.size());
    for (uint32_t i = 0; i < model.mJoints.size(); ++i) {
        const Joint& j = model.mJoints[i];
        const KxMatrix44& p = j.mParent == uModel::kNoJoint ? model.world() : out[j.mParent];
        const KxMatrix44 r = uModel::quatTransToMatrix(j);
        KxMatrix44 local = r;
        KxMatrix44 parent = p;
        const bool scaledForm = (kind == Ref::MODEL_SCALED || kind == Ref::PARENT_SCALED) && j.mParent != 0xFF;
        for (int a = 0; a < 3; ++a) {
            const float l = rowOf(p, a).length();
            float factor = kind == Ref::UNSCALED ? 1.0f : j.mScale[a];
            if (scaledForm) {
                factor *= kind == Ref::MODEL_SCALED ? model.mScale[a] : l;
                local.m[3][a] = j.mTrans[a] * l;
                for (int k = 0; k < 4; ++k)
                    parent.m[a][k] = p.m[a][k] / l;
            }
            for (int k = 0; k < 3; ++k)
                local.m[a][k] = r.m[a][k] * factor;
        }
        out[i] = local * parent;
    }
    return out;
}

class RecordingHook : public uModel::Constraint {
public:
    RecordingHook(std::vector<uint32_t>* log, uint32_t id, std::vector<Joint*> sources = {})
        : mpLog(log), mId(id), mSources(std::move(sources))
    {}
    void apply(Joint& joint, uModel&) override
    {
        mpLog->push_back(mId);
        joint.mWmat.m[3][1] += 100.0f;
    }
    uint32_t getSourceNum() const override { return uint32_t(mSources.size()); }
    Joint* getSource(uint32_t i) const override { return mSources[i]; }

private:
    std::vector<uint32_t>* mpLog;
    uint32_t mId;
    std::vector<Joint*> mSources;
};

// Joint 0 root; 1 and 3 children of 0; 2 child of 1.
const std::vector<uint8_t> kTree = {0xFF, 0, 1, 0};

} // namespace

TEST(ModelJoints, FormulasFollowTheCalculationFlags)
{
    struct Case {
        const char* what;
        uint32_t flags;
        Ref kind;
        bool scaledJoints;
    };
    const Case cases[] = {
        {"no flags: full product", 0, Ref::FULL, false},
        {"unscaled wins over scaled", uModel::CALC_UNSCALED | uModel::CALC_SCALED, Ref::UNSCALED, false},
        {"scaled with full product", uModel::CALC_SCALED | uModel::CALC_FULL_PRODUCT, Ref::FULL, true},
        {"scaled by the model", uModel::CALC_SCALED | uModel::CALC_MODEL_SCALED, Ref::MODEL_SCALED, true},
        {"scaled by the parents", uModel::CALC_SCALED, Ref::PARENT_SCALED, true},
    };
    for (const Case& c : cases) {
        HandModel model(kTree);
        model.mMotionCalcFlag = c.flags;
        model.evaluate();
        const std::vector<KxMatrix44> expected = reference(model, c.kind);
        for (uint32_t i = 0; i < model.getJointNum(); ++i)
            expectMatrixNear(model.mJoints[i].mWmat, expected[i], 2e-4f,
                             std::string(c.what) + " joint " + std::to_string(i));
        EXPECT_EQ((model.getDrawFlag() & uBaseModel::DRAW_SCALED_JOINTS) != 0, c.scaledJoints) << c.what;
    }
    // Under a uniformly scaled model the parent-scaled form keeps each axis
    // as long as its parent's times the joint's own scale, and the axes at
    // right angles.
    HandModel model(kTree, {2.0f, 2.0f, 2.0f});
    model.mMotionCalcFlag = uModel::CALC_SCALED;
    model.evaluate();
    const KxMatrix44& w = model.mJoints[2].mWmat;
    EXPECT_NEAR(rowOf(w, 0).dot(rowOf(w, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(rowOf(w, 0).length(), rowOf(model.mJoints[1].mWmat, 0).length() * model.mJoints[2].mScale.x, 1e-4f);
}

// A parent axis too short to divide by stays as it is: the child's axes
// then take (almost) nothing along it, where a normalised axis would give
// them their full share.
TEST(ModelJoints, ScaledFormsUseAShortParentRowAsItIs)
{
    HandModel model({0xFF, 0});
    model.mJoints[0].mScale = {1e-8f, 1.0f, 1.0f};
    model.mJoints[0].mQuat = KxQuaternion::IDENTITY;
    model.mMotionCalcFlag = uModel::CALC_SCALED;
    model.evaluate();
    const KxVector4 axis0 = rowOf(model.world(), 0) * (1.0f / rowOf(model.world(), 0).length());
    ASSERT_LT(rowOf(model.mJoints[0].mWmat, 0).length(), 1.1920929e-7f);
    const KxMatrix44& child = model.mJoints[1].mWmat;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rowOf(child, i).dot(axis0), 0.0f, 1e-6f) << i;
        EXPECT_TRUE(std::isfinite(child.m[3][i])) << i;
    }
}

TEST(ModelJoints, UpdateSkipsAndHooksFollowTheirFlags)
{
    std::vector<uint32_t> log;
    RecordingHook hook1(&log, 1), hook2(&log, 2);
    HandModel model(kTree);
    model.mJoints[1].mpConstraint = &hook1;
    model.mJoints[3].mpConstraint = &hook2;
    model.updateJointOrder();
    EXPECT_TRUE(model.mJoints[0].mbPath && model.mJoints[1].mbPath && model.mJoints[3].mbPath);
    EXPECT_FALSE(model.mJoints[2].mbPath) << "below the hook, not above it";

    model.evaluate();
    EXPECT_TRUE(log.empty()) << "hooks run only with the constraints bit";
    model.mMotionCalcFlag = uModel::CALC_CONSTRAINTS;
    model.evaluate();
    EXPECT_EQ(log, (std::vector<uint32_t>{1, 2}));
    const float moved = model.mJoints[1].mWmat.m[3][1];
    EXPECT_NEAR(model.mJoints[2].mWmat.m[3][1] - moved,
                reference(model, Ref::FULL)[2].m[3][1] - reference(model, Ref::FULL)[1].m[3][1], 1e-3f)
        << "a child follows its parent's hooked matrix";

    struct Case {
        const char* what;
        uint32_t calcFlags;
        uint32_t updateFlags;
        uint8_t attr2;
        bool joint2Recomputed;
        size_t hooks;
    };
    const Case cases[] = {
        {"no matrices: hooks still run", uModel::CALC_CONSTRAINTS | uModel::CALC_NO_MATRICES, 0, 0, false, 2},
        {"joint left out of the update", uModel::CALC_CONSTRAINTS, 0, Joint::ATTR_NO_UPDATE, false, 2},
        {"path only", uModel::CALC_CONSTRAINTS, uModel::UPDATE_PATH_ONLY, 0, false, 2},
        {"no hooks", uModel::CALC_CONSTRAINTS, uModel::UPDATE_NO_HOOKS, 0, true, 0},
    };
    for (const Case& c : cases) {
        model.mJoints[2].mWmat = KxMatrix44::IDENTITY;
        model.mJoints[2].mAttr = c.attr2;
        model.mMotionCalcFlag = c.calcFlags;
        log.clear();
        model.evaluate(c.updateFlags);
        EXPECT_EQ(model.mJoints[2].mWmat.m[3][3] == 1.0f && model.mJoints[2].mWmat.m[3][0] != 0.0f, c.joint2Recomputed)
            << c.what;
        EXPECT_EQ(log.size(), c.hooks) << c.what;
    }
}

TEST(ModelJoints, OrderSortsByDepthWithTheExchangeSort)
{
    // Depths 1, 0, 1, 0: joints 0 and 2 hang on 1 and 3.
    HandModel model({1, 0xFF, 3, 0xFF});
    const uint8_t* order = model.getCalcOrder();
    EXPECT_EQ(std::vector<uint8_t>(order, order + 4), (std::vector<uint8_t>{1, 3, 2, 0}));
    EXPECT_EQ(model.mJoints[0].getCalcNo(), 3u);
    EXPECT_EQ(model.mJoints[3].getCalcNo(), 1u);
    Joint loose;
    EXPECT_EQ(loose.getCalcNo(), 255u) << "no owner";
}

// Joint 1 (under 0) reads joint 3 (under 2): the dependency update puts it
// after its source, and a cycle or another model's joint is no source.
TEST(ModelJoints, DependencyDepthsCountConstraintSources)
{
    std::vector<uint32_t> log;
    HandModel model({0xFF, 0, 0xFF, 2});
    HandModel other({0xFF});
    struct Case {
        const char* what;
        std::vector<Joint*> sources1;
        std::vector<Joint*> sources3;
        std::vector<uint32_t> depths;
    };
    const std::vector<Case> cases = {
        {"no sources", {}, {}, {0, 1, 0, 1}},
        {"joint 1 reads joint 3", {&model.mJoints[3]}, {}, {0, 2, 0, 1}},
        {"each reads the other", {&model.mJoints[3]}, {&model.mJoints[1]}, {0, 2, 0, 1}},
        {"another model's joint", {&other.mJoints[0]}, {}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        RecordingHook hook1(&log, 1, c.sources1), hook3(&log, 3, c.sources3);
        model.mJoints[1].mpConstraint = &hook1;
        model.mJoints[3].mpConstraint = c.sources3.empty() ? nullptr : &hook3;
        model.requestJointDependency();
        model.evaluate();
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(model.mJoints[i].mDepth, c.depths[i]) << c.what << " joint " << i;
        const uint8_t* order = model.getCalcOrder();
        EXPECT_EQ(order[3] == 1, c.depths[1] == 2) << c.what << ": the reader last";
        EXPECT_TRUE(model.mJoints[0].mbPath) << c.what;
        EXPECT_EQ(model.mJoints[2].mbPath, c.sources1.size() == 1 && c.sources1[0] != &other.mJoints[0]) << c.what;
        EXPECT_FALSE(other.mJoints[0].mbPath) << c.what;
    }
}

TEST(ModelJoints, TraceMethodTakesBothBranches)
{
    struct Case {
        const char* what;
        KxMatrix44 m;
        KxQuaternion q;
    };
    const float c = 0.6123724f;
    const Case cases[] = {
        {"positive trace: 90 degrees about z", KxMatrix44({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
         axisAngle(0, 0, 1, float(M_PI) / 2)},
        {"half turn about x", KxMatrix44({1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}), {1, 0, 0, 0}},
        {"half turn about y", KxMatrix44({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}), {0, 1, 0, 0}},
        {"half turn about z", KxMatrix44({-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}), {0, 0, 1, 0}},
        // Trace exactly 0 with m00 = m11 above m22: index 0.
        {"trace 0, 120 degrees about (1, 1, 0)",
         KxMatrix44({0.25f, 0.75f, -c, 0}, {0.75f, 0.25f, c, 0}, {c, -c, -0.5f, 0}, {0, 0, 0, 1}),
         {c, c, 0, 0.5f}},
    };
    for (const Case& k : cases) {
        const KxQuaternion q = uModel::matrixToQuat(k.m);
        EXPECT_NEAR(q.x, k.q.x, 1e-5f) << k.what;
        EXPECT_NEAR(q.y, k.q.y, 1e-5f) << k.what;
        EXPECT_NEAR(q.z, k.q.z, 1e-5f) << k.what;
        EXPECT_NEAR(q.w, k.q.w, 1e-5f) << k.what;
        Joint j;
        j.mQuat = q;
        expectMatrixNear(uModel::quatTransToMatrix(j), k.m, 1e-5f, k.what);
    }
    Joint j;
    j.mScale = {2, 3, 4};
    uModel::matrixToQuatTrans(j, KxMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 8, 9, 1}));
    EXPECT_EQ(j.mTrans.x, 7.0f);
    EXPECT_EQ(j.mTrans.z, 9.0f);
    EXPECT_EQ(j.mScale.y, 3.0f) << "the scale is kept";
}

// World matrices made by the parent-scaled form give back the local poses
// they came from.
TEST(ModelJoints, LocalPosesComeBackFromWorldMatrices)
{
    // A uniformly scaled model keeps every joint's axes at right angles.
    HandModel model(kTree, {2.0f, 2.0f, 2.0f});
    model.mMotionCalcFlag = uModel::CALC_SCALED;
    model.evaluate();
    const std::vector<Joint> posed = model.mJoints;
    for (Joint& j : model.mJoints) {
        j.mQuat = KxQuaternion::IDENTITY;
        j.mScale = {9, 9, 9};
        j.mTrans = {};
    }
    model.updateJointLocals();
    for (uint32_t i = 0; i < posed.size(); ++i) {
        const Joint& a = model.mJoints[i];
        const Joint& b = posed[i];
        const float sign = a.mQuat.w * b.mQuat.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(a.mQuat.x * sign, b.mQuat.x, 1e-4f) << i;
        EXPECT_NEAR(a.mQuat.w * sign, b.mQuat.w, 1e-4f) << i;
        EXPECT_NEAR(a.mScale.x, b.mScale.x, 1e-4f) << i;
        EXPECT_NEAR(a.mScale.z, b.mScale.z, 1e-4f) << i;
        EXPECT_NEAR(a.mTrans.y, b.mTrans.y, 1e-4f) << i;
    }
    // Without scale the parent is taken as a pure rotation.
    HandModel plain({0xFF, 0}, {1.0f, 1.0f, 1.0f});
    plain.mMotionCalcFlag = uModel::CALC_UNSCALED;
    plain.evaluate();
    const Joint child = plain.mJoints[1];
    plain.mJoints[1].mQuat = KxQuaternion::IDENTITY;
    plain.calcJointLocal(plain.mJoints[1], false);
    EXPECT_NEAR(plain.mJoints[1].mQuat.y, child.mQuat.y, 1e-4f);
    EXPECT_NEAR(plain.mJoints[1].mTrans.x, child.mTrans.x, 1e-4f);
    EXPECT_EQ(plain.mJoints[1].mScale.x, child.mScale.x) << "kept";
}

TEST(ModelJoints, LookUpsByNumber)
{
    HandModel model(kTree);
    model.evaluate();
    const KxVector4 own = model.world().getRow(3);
    struct Case {
        int32_t number;
        int32_t joint; // -1: the model's own
    };
    const Case cases[] = {{20, 0}, {23, 3}, {20 + 256, 0}, {-1, -1}, {24, -1}, {255, -1}};
    for (const Case& c : cases) {
        const KxVector4 pos = model.getJointPos(c.number);
        const KxVector4 expected = c.joint < 0 ? own : model.mJoints[uint32_t(c.joint)].mWmat.getRow(3);
        EXPECT_EQ(pos.x, expected.x) << c.number;
        EXPECT_EQ(pos.y, expected.y) << c.number;
        const KxMatrix44* m = model.getJointMatrix(c.number);
        const bool ownMatrix = c.joint < 0 || c.number >= 256;
        EXPECT_EQ(m == &model.world(), ownMatrix) << c.number;
    }
    EXPECT_EQ(model.getJointFromNo(20 + 256 + 1), &model.mJoints[1]) << "the low byte counts";
    EXPECT_EQ(model.getJointFromNo(24), nullptr);
    EXPECT_EQ(model.mJoints[2].getParentJoint(), &model.mJoints[1]);
    EXPECT_EQ(model.mJoints[0].getParentJoint(), nullptr);
}

TEST(ModelJoints, SetConstraintMarksThePathOnAnActiveModel)
{
    std::vector<uint32_t> log;
    RecordingHook hook(&log, 1);
    HandModel idle(kTree);
    idle.setState(cUnit::STATE_DYING);
    idle.mJoints[2].setConstraint(&hook);
    EXPECT_EQ(idle.mJoints[2].mpConstraint, &hook);
    EXPECT_EQ(idle.mMotionCalcFlag & uModel::CALC_CONSTRAINTS, 0u);
    HandModel active(kTree);
    active.setState(cUnit::STATE_ACTIVE);
    active.mJoints[2].setConstraint(&hook);
    EXPECT_NE(active.mMotionCalcFlag & uModel::CALC_CONSTRAINTS, 0u);
    EXPECT_TRUE(active.mJoints[2].mbPath && active.mJoints[1].mbPath && active.mJoints[0].mbPath);
    EXPECT_FALSE(active.mJoints[3].mbPath);
}
