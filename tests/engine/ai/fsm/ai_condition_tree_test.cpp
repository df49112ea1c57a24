#include "engine/ai/fsm/ai_condition_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"
#include "tests/engine/ai/fsm/condition_tree_builder.h"
#include "tests/engine/core/serial/qfs_test_files.h"

using namespace cdt_test;

// The object whose registered members the variables read.
class cTestCdtOwner : public KxObject {
    KX_DTI_DECLARE(cTestCdtOwner)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mYes", mYes));
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mNo", mNo));
        list->addProperty(P::member<P::TYPE_S32>(this, "mInt", mInt));
        list->addProperty(P::member<P::TYPE_U8>(this, "mByte", mByte));
        list->addProperty(P::member<P::TYPE_S64>(this, "mWide", mWide));
        list->addProperty(P::member<P::TYPE_F32>(this, "mReal", mReal));
        list->addProperty(P::member<P::TYPE_F64>(this, "mDouble", mDouble));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mText", mText));
        list->addProperty(P::member<P::TYPE_S32>(this, "mArray", mArray));
        list->addProperty(P::member<P::TYPE_S32>(this, "mIndexInt", mIndexInt));
        list->addProperty(P::member<P::TYPE_F32>(this, "mIndexReal", mIndexReal));
        list->addProperty(P::member<P::TYPE_F64>(this, "mIndexNaN", mIndexNaN));
        list->addProperty(P::member<P::TYPE_F64>(this, "mIndexHuge", mIndexHuge));
        list->addProperty(P::member<P::TYPE_BOOL>(this, "mIndexBool", mYes));
    }

    bool mYes = true;
    bool mNo = false;
    int32_t mInt = 6;
    uint8_t mByte = 200;
    int64_t mWide = int64_t(1) << 40;
    float mReal = 2.5f;
    double mDouble = -1.5;
    KxString mText = "abc";
    int32_t mArray[4] = {10, 11, 12, 13};
    int32_t mIndexInt = 2;
    float mIndexReal = 1.7f;
    double mIndexNaN = std::numeric_limits<double>::quiet_NaN();
    double mIndexHuge = 1e30;
};

// Enumeration used for constants and array indices.
class cTestCdtEnum : public nAI::EnumObject {
    KX_DTI_DECLARE(cTestCdtEnum)

public:
    const Row* getTable(uint32_t* outCount) override
    {
        static const Row kRows[] = {{"One", 1}, {"Three", 3}, {"Five", 5}};
        *outCount = 3;
        return kRows;
    }
};

KX_DTI_DEFINE(cTestCdtOwner, KxObject, 0, 0)
KX_DTI_DEFINE(cTestCdtEnum, nAI::EnumObject, 0, 0)

namespace {

// -1 when the tree cannot be selected, else its result.
int evaluate(rAIConditionTreeNode* root, KxObject* owner)
{
    rAIConditionTree resource;
    addTree(resource, 1, root);
    cAIConditionTree tree;
    EXPECT_TRUE(tree.setResource(&resource));
    tree.setOwner(owner);
    if (!tree.select(1))
        return -1;
    return tree.getResult() ? 1 : 0;
}

R::VariableNode* arrayVar(uint32_t index)
{
    R::VariableNode* v = var("mArray");
    v->mIsArray = true;
    v->mIndex = index;
    return v;
}

R::VariableNode* dynamicVar(const char* indexName)
{
    R::VariableNode* v = var("mArray");
    v->mIsArray = true;
    v->mIsDynamicIndex = true;
    v->mIndexVariable.mPropertyName = indexName;
    return v;
}

R::VariableNode* enumIndexVar(const char* name)
{
    R::VariableNode* v = var("mArray");
    v->mIsArray = true;
    v->mUseEnumIndex = true;
    v->mIndex = 0;
    v->mIndexEnum.mEnumName = "cTestCdtEnum";
    v->mIndexEnum.mName = name;
    return v;
}

TEST(AIConditionTreeNodes, GettersPerKind)
{
    struct Case {
        const char* name;
        rAIConditionTreeNode* node;
        uint32_t type;
        int32_t s32;
        int64_t s64;
        int32_t bit;
        double real;
        const char* form;
        const KxDTI* work;
    };
    const char* param = "cAIConditionTreeExpressionFormBase::Parameter";
    const Case cases[] = {
        {"base", new rAIConditionTreeNode, 0, 0, 0, 0, 0, "cAIConditionTreeExpressionFormBase::Component",
         &cAIConditionTreeNode::DTI()},
        {"operation", op(3, {}), 6, 0, 0, 0, 0, "cAIConditionTreeExpressionFormBase::Expression",
         &cAIConditionTree::OperationWorkNode::DTI()},
        {"state", state(1), 6, 0, 0, 0, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"variable", var("mInt"), 0, 0, 0, 0, 0, param, &cAIConditionTree::VariableWorkNode::DTI()},
        {"s32", s32(-7), 2, -7, -7, -7, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"s32 bit 3", s32(3, true), 4, 8, 8, 3, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"s32 bit 40", s32(40, true), 4, 256, int64_t(1) << 40, 40, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"s64", s64(0x1'0000'0005), 7, 5, 0x1'0000'0005, 5, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"s64 bit 70", s64(70, true), 4, 64, 0, 70, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"f32", f32(1.5f), 3, 0, 0, 0, 1.5, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"f64", f64(-2.25), 8, 0, 0, 0, -2.25, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"string", str(""), 5, 0, 0, 0, 0, param, &cAIConditionTree::ConstWorkNode::DTI()},
        {"enum", enumConst("cTestCdtEnum", "Three"), 2, 0, 0, 0, 0, param, &cAIConditionTree::ConstEnumWorkNode::DTI()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->getValueType(), c.type);
        EXPECT_EQ(c.node->getS32(), c.s32);
        EXPECT_EQ(c.node->getS64(), c.s64);
        EXPECT_EQ(c.node->getBitValue(), c.bit);
        EXPECT_EQ(c.node->getF64(), c.real);
        EXPECT_FALSE(c.node->getBool());
        EXPECT_STREQ(c.node->getFormName(), c.form);
        EXPECT_EQ(c.node->getWorkNodeDTI(), c.work);
        delete c.node;
    }
    R::ConstStringNode empty;
    ASSERT_NE(empty.getString(), nullptr);
    EXPECT_STREQ(empty.getString(), "");

    // Form lists: a variable shows its index only as an array.
    auto formNames = [](rAIConditionTreeNode& node) {
        KxPropertyList list;
        node.registerFormProperties(&list);
        std::string names;
        for (KxProperty* p = list.getTail(); p; p = p->mpPrev)
            names += std::string(p->mName) + ";";
        return names;
    };
    R::VariableNode* v = dynamicVar("mIndexInt");
    EXPECT_EQ(formNames(*v), "Variable;Index Variable;mIsBitNo;");
    v->mIsDynamicIndex = false;
    EXPECT_EQ(formNames(*v), "Variable;mIndex;mIsBitNo;");
    v->mIsArray = false;
    EXPECT_EQ(formNames(*v), "Variable;mIsBitNo;");
    delete v;
    R::StateNode st;
    EXPECT_EQ(formNames(st), "");
    R::ConstF32Node fc;
    EXPECT_EQ(formNames(fc), "mValue;");
}

TEST(AIConditionTreeResource, CopyIsDeepAndMoveEmptiesTheSource)
{
    rAIConditionTree source;
    addTree(source, 4, op(5, {s32(1), var("mInt", true), enumConst("cTestCdtEnum", "Five", true)}), "less");
    addTree(source, 9, nullptr, "empty");
    rAIConditionTree copy;
    ASSERT_TRUE(copy.copyFrom(source));
    ASSERT_EQ(copy.getTreeNum(), 2u);
    EXPECT_STREQ(copy.getTree(0)->mName.mElementName.getText(), "less");
    EXPECT_EQ(copy.getTree(1)->mName.mId, 9u);
    EXPECT_EQ(copy.getTree(1)->mpRootNode.get(), nullptr);
    rAIConditionTreeNode* root = copy.getTree(0)->mpRootNode.get();
    ASSERT_NE(root, source.getTree(0)->mpRootNode.get());
    ASSERT_EQ(root->getChildNum(), 3u);
    EXPECT_EQ(static_cast<R::OperationNode*>(root)->mOperator, 5u);
    EXPECT_EQ(root->getChild(0)->getS32(), 1);
    auto* variable = static_cast<R::VariableNode*>(root->getChild(1));
    EXPECT_STREQ(variable->mVariable.mPropertyName.getText(), "mInt");
    EXPECT_TRUE(variable->mIsBitNo);
    auto* enumeration = static_cast<R::ConstEnumNode*>(root->getChild(2));
    EXPECT_STREQ(enumeration->mValue.mName.getText(), "Five");
    EXPECT_TRUE(enumeration->mIsBitNo);
    static_cast<R::ConstS32Node*>(source.getTree(0)->mpRootNode->getChild(0))->mValue = 99;
    EXPECT_EQ(root->getChild(0)->getS32(), 1);

    rAIConditionTree moved;
    addTree(moved, 1, s32(1));
    moved.moveFrom(copy);
    EXPECT_EQ(copy.getTreeNum(), 0u);
    ASSERT_EQ(moved.getTreeNum(), 2u);
    EXPECT_EQ(moved.getTree(0)->mpRootNode.get(), root);
    EXPECT_FALSE(moved.save(nullptr));
    EXPECT_STREQ(moved.getExtension(), "cdt");
    EXPECT_EQ(moved.getAttr(), 18u);
}

TEST(AIConditionTreeResource, LoadsWhatTheObjectWriterWroteAndRefusesSharedNodes)
{
    rAIConditionTree source;
    addTree(source, 2, op(3, {str("abc"), var("mText")}), "text");
    addTree(source, 3, op(10, {s64(5), f64(4.0)}), "bits");
    const qfs_test::Bytes bytes = qfs_test::saveBytes(&source, rAIConditionTree::kFormat);
    ASSERT_FALSE(bytes.empty());
    rAIConditionTree loaded;
    qfs_test::ByteStream stream(bytes);
    ASSERT_TRUE(loaded.load(stream.stream()));
    ASSERT_EQ(loaded.getTreeNum(), 2u);
    cTestCdtOwner owner;
    cAIConditionTree tree;
    ASSERT_TRUE(tree.setResource(&loaded));
    tree.setOwner(&owner);
    EXPECT_TRUE(tree.select(2) && tree.getResult());
    EXPECT_TRUE(tree.select(3) && tree.getResult());
    EXPECT_FALSE(tree.select(4));

    // One node under two operations: written once, reached twice.
    R::ConstS32Node* shared = s32(1);
    R::OperationNode* left = op(3, {shared});
    R::OperationNode* right = op(3, {shared});
    rAIConditionTree bad;
    addTree(bad, 1, op(17, {left, right}));
    const qfs_test::Bytes badBytes = qfs_test::saveBytes(&bad, rAIConditionTree::kFormat);
    right->children().take(0); // one owner again before bad is destroyed
    ASSERT_FALSE(badBytes.empty());
    rAIConditionTree refused;
    qfs_test::ByteStream badStream(badBytes);
    EXPECT_FALSE(refused.load(badStream.stream()));
    EXPECT_EQ(refused.getTreeNum(), 0u);

    // A tree that contains itself.
    rAIConditionTree cyclic;
    R::OperationNode* loop = op(1, {nullptr});
    loop->children().set(0, loop);
    addTree(cyclic, 1, loop);
    const qfs_test::Bytes cycleBytes = qfs_test::saveBytes(&cyclic, rAIConditionTree::kFormat);
    loop->children().take(0);
    rAIConditionTree refusedCycle;
    qfs_test::ByteStream cycleStream(cycleBytes);
    EXPECT_FALSE(refusedCycle.load(cycleStream.stream()));
    EXPECT_EQ(refusedCycle.getTreeNum(), 0u);
}

TEST(AIConditionTreeEvaluation, OperatorsFollowTheReadRulesOfBothOperandTypes)
{
    // Operands: bool (mYes true, mNo false), state, s32, bit, s64, f32, f64,
    // string. Each row: operator, operands, result (-1: cannot select).
    struct Case {
        const char* name;
        rAIConditionTreeNode* root;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // Arity.
        {"no operands holds", op(3, {}), 1},
        {"equality with one operand fails", op(3, {s32(1)}), 0},
        {"inequality with one operand holds", op(4, {s32(1)}), 1},
        {"less over 1 2 3", op(5, {s32(1), s32(2), s32(3)}), 1},
        {"less over 1 3 2", op(5, {s32(1), s32(3), s32(2)}), 0},
        {"not-true tests all but the last", op(2, {var("mNo"), var("mYes")}), 1},
        {"not-true of a true first", op(2, {var("mYes"), var("mNo")}), 0},
        {"truth of one s64", op(1, {s64(int64_t(1) << 40)}), 1},
        {"truth of a bit operand is false", op(1, {s32(3, true)}), 0},
        {"truth of a state 2", op(1, {state(2)}), 0},
        // Equality: integer first reads truth as -1, truth first reads truth.
        {"s32 1 == bool true", op(3, {s32(1), var("mYes")}), 0},
        {"s32 -1 == bool true", op(3, {s32(-1), var("mYes")}), 1},
        {"bool true == s32 1", op(3, {var("mYes"), s32(1)}), 1},
        {"bool true == s64 2^40", op(3, {var("mYes"), s64(int64_t(1) << 40)}), 1},
        {"bool false == state 0", op(3, {var("mNo"), state(0)}), 1},
        {"bool == f32 cannot compare", op(3, {var("mYes"), f32(1)}), 0},
        {"bool != f32 holds", op(4, {var("mYes"), f32(1)}), 1},
        {"state 1 == s32 5", op(3, {state(1), s32(5)}), 1},
        {"state 2 == s32 5", op(3, {state(2), s32(5)}), 0},
        {"state 2 == state 2 (raw)", op(3, {state(2), state(2)}), 1},
        {"state 1 == s64 2^40 reads its low word", op(3, {state(1), s64(int64_t(1) << 40)}), 0},
        {"s32 -1 == state 1", op(3, {s32(-1), state(1)}), 1},
        {"s32 1 == f32 1.9 truncates", op(3, {s32(1), f32(1.9f)}), 1},
        {"f32 1.9 == s32 1 converts", op(3, {f32(1.9f), s32(1)}), 0},
        {"s32 == f32 NaN cannot compare", op(3, {s32(0), f32(nan)}), 0},
        {"bit 3 == s32 3 reads the number", op(3, {s32(3, true), s32(3)}), 1},
        {"s32 8 == bit 3 reads the number", op(3, {s32(8), s32(3, true)}), 0},
        {"s64 2^40+5 == s32 5 reads 64 bits", op(3, {s64((int64_t(1) << 40) + 5), s32(5)}), 0},
        {"s32 5 == s64 2^40+5 reads the low word", op(3, {s32(5), s64((int64_t(1) << 40) + 5)}), 1},
        {"s64 -1 == bool true", op(3, {s64(-1), var("mYes")}), 1},
        {"f64 0.1 == f32 0.1 reads f64 both", op(3, {f64(0.1), f32(0.1f)}), 0},
        {"f32 0.1 == f64 0.1 reads f32 both", op(3, {f32(0.1f), f64(0.1)}), 1},
        {"string == string", op(3, {str("abc"), var("mText")}), 1},
        {"string == s32 cannot compare", op(3, {str("1"), s32(1)}), 0},
        {"f64 == state cannot compare", op(4, {f64(1), state(1)}), 1},
        // Ordering.
        {"abc < abcd", op(5, {str("abc"), str("abcd")}), 1},
        {"zzz < aaaa: shorter first", op(5, {str("zzz"), str("aaaa")}), 1},
        {"abc < abd", op(5, {str("abc"), str("abd")}), 1},
        {"equal texts are not less", op(5, {str("abc"), str("abc")}), 0},
        {"empty text is smallest", op(7, {str("a"), str("")}), 1},
        {"bool cannot be ordered", op(5, {var("mNo"), var("mYes")}), 0},
        {"bool not-greater holds", op(6, {var("mYes"), var("mNo")}), 1},
        {"string < s32 cannot order", op(5, {str("a"), s32(9)}), 0},
        {"string not-less s32 holds", op(8, {str("a"), s32(9)}), 1},
        {"f32 NaN < 1 is false", op(5, {f32(nan), s32(1)}), 0},
        {"f32 NaN not-greater holds", op(6, {f32(nan), s32(1)}), 1},
        {"s64 3 < f64 3.9 truncates", op(5, {s64(3), f64(3.9)}), 0},
        {"f64 2.5 > s64 2", op(7, {f64(2.5), s64(2)}), 1},
        {"s32 -2 < u8 200 variable", op(5, {s32(-2), var("mByte")}), 1},
        {"f32 2.5 variable >= f64 2.5", op(8, {var("mReal"), f64(2.5)}), 1},
        {"f64 -1.5 variable < s32 -1", op(5, {var("mDouble"), s32(-1)}), 1},
        {"s32 1 < s64 2^40 reads the low word", op(5, {s32(1), s64(int64_t(1) << 40)}), 0},
        {"state cannot be ordered", op(7, {state(1), state(0)}), 0},
        // Bits and logic.
        {"s32 8 has all bits of bit 3", op(9, {s32(8), s32(3, true)}), 1},
        {"s32 12 has all bits of 6", op(9, {s32(12), s32(6)}), 0},
        {"s32 12 shares a bit with 6", op(10, {s32(12), s32(6)}), 1},
        {"and 1 2 shares no bit", op(16, {s32(1), s32(2)}), 0},
        {"or 0 2", op(17, {s32(0), s32(2)}), 1},
        {"or 0 0", op(17, {s32(0), s32(0)}), 0},
        {"s32 any-bit bool true (-1)", op(10, {s32(4), var("mYes")}), 1},
        {"s32 all-bits f32 5.9 truncates", op(9, {s32(7), f32(5.9f)}), 1},
        {"s64 2^40 any-bit s64 bit 40", op(10, {var("mWide"), s64(40, true)}), 1},
        {"s32 any-bit string cannot", op(10, {s32(1), str("x")}), 0},
        {"bool and s32 2", op(16, {var("mYes"), s32(2)}), 1},
        {"bool and state 2", op(16, {var("mYes"), state(2)}), 0},
        {"state 1 and state 1", op(16, {state(1), state(1)}), 1},
        {"bool any-bit is never", op(10, {var("mYes"), s32(1)}), 0},
        {"bool or f32 cannot", op(17, {var("mNo"), f32(1)}), 0},
        {"bool or s64", op(17, {var("mNo"), s64(5)}), 1},
        {"state or s64 cannot", op(17, {state(0), s64(5)}), 0},
        {"state and s64 reads the low word", op(16, {state(1), s64(int64_t(1) << 40)}), 0},
        {"f32 first never for bits", op(10, {f32(1), s32(1)}), 0},
        {"string or is never", op(17, {str("a"), s32(1)}), 0},
        {"operator 0 never", op(0, {s32(1), s32(1)}), 0},
        {"operator 11 never", op(11, {s32(1), s32(1)}), 0},
        {"operator 18 never", op(18, {s32(1), s32(1)}), 0},
        // Enumeration constants: resolved, no shift for bit numbers.
        {"enum Three == 3", op(3, {enumConst("cTestCdtEnum", "Three"), s32(3)}), 1},
        {"enum bit Three reads 3 unshifted", op(3, {s32(3), enumConst("cTestCdtEnum", "Three", true)}), 0},
        {"unknown enumerator is 0", op(3, {enumConst("cTestCdtEnum", "Two"), s32(0)}), 1},
        // Variables.
        {"missing property is not true", op(1, {var("mNothing")}), 0},
        {"missing property is unequal to anything", op(4, {var("mNothing"), s32(0)}), 1},
        {"bit variable reads its mask", op(3, {var("mInt", true), s32(64)}), 1},
        {"array index 3", op(3, {arrayVar(3), s32(13)}), 1},
        {"array index 4 fails", op(3, {arrayVar(4), s32(13)}), -1},
        {"dynamic index from s32", op(3, {dynamicVar("mIndexInt"), s32(12)}), 1},
        {"dynamic index from f32 truncates", op(3, {dynamicVar("mIndexReal"), s32(11)}), 1},
        {"dynamic index from NaN fails", op(3, {dynamicVar("mIndexNaN"), s32(10)}), -1},
        {"dynamic index saturates past the count", op(3, {dynamicVar("mIndexHuge"), s32(10)}), -1},
        {"dynamic index from bool fails", op(3, {dynamicVar("mIndexBool"), s32(10)}), -1},
        {"dynamic index missing fails", op(3, {dynamicVar("mNothing"), s32(10)}), -1},
        {"enumeration index", op(3, {enumIndexVar("Three"), s32(13)}), 1},
        {"enumeration index past the count fails", op(3, {enumIndexVar("Five"), s32(13)}), -1},
        {"root of no value cannot be selected", var("mNothing"), -1},
        {"s32 root holds when not 0", s32(2), 1},
    };
    cTestCdtOwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(evaluate(c.root, &owner), c.expected);
    }
}

TEST(AIConditionTreeEvaluation, SingletonOwnersReadOnlyOnceBound)
{
    cTestCdtOwner owner;
    auto singletonVar = [] {
        R::VariableNode* v = var("mInt");
        v->mVariable.mIsSingletonOwner = true;
        v->mVariable.mOwnerName = "cTestCdtOwner";
        return v;
    };
    {
        // No AI system: every evaluation fails.
        EXPECT_EQ(evaluate(op(3, {singletonVar(), s32(6)}), &owner), -1);
    }
    sAI ai;
    auto* service = ai.findService<cAISvUserProcess>();
    service->addUserObjectInfo(&cTestCdtOwner::DTI());
    rAIConditionTree resource;
    addTree(resource, 1, op(3, {singletonVar(), s32(9)}));
    cAIConditionTree tree;
    ASSERT_TRUE(tree.setResource(&resource));
    tree.setOwner(nullptr);
    EXPECT_FALSE(tree.select(1));
    EXPECT_FALSE(tree.select(1)); // retried, still unbound
    cTestCdtOwner singleton;
    singleton.mInt = 9;
    ASSERT_TRUE(service->bindUserObject(&singleton));
    EXPECT_TRUE(tree.select(1));
    EXPECT_TRUE(tree.getResult());
    singleton.mInt = 8;
    EXPECT_TRUE(tree.select(1));
    EXPECT_FALSE(tree.getResult());
}

TEST(AIConditionTreeEvaluation, ResultTypesAndMissingTrees)
{
    rAIConditionTree resource;
    addTree(resource, 1, f32(2.0f));
    addTree(resource, 2, str("x"));
    addTree(resource, 3, s64(4));
    addTree(resource, 3, s64(0)); // the first of an id wins
    addTree(resource, 4, nullptr);
    cAIConditionTree tree;
    ASSERT_TRUE(tree.setResource(&resource));
    EXPECT_TRUE(tree.select(1));
    EXPECT_EQ(tree.mResultType, 3u);
    EXPECT_EQ(tree.mResultF32, 2.0f);
    EXPECT_FALSE(tree.getResult());
    EXPECT_TRUE(tree.select(2));
    EXPECT_STREQ(tree.mResultString.getText(), "x");
    EXPECT_FALSE(tree.getResult());
    EXPECT_TRUE(tree.select(3));
    EXPECT_TRUE(tree.getResult());
    EXPECT_FALSE(tree.select(4));
    EXPECT_FALSE(tree.select(5));
    ASSERT_TRUE(tree.setResource(nullptr));
    EXPECT_EQ(tree.getTreeNum(), 0u);
    EXPECT_FALSE(tree.select(1));
}

} // namespace
