#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_condition_tree_resource.h"
#include "engine/ai/system/ai_enum.h"
#include "engine/core/property/property_list.h"

class cAIConditionTree;

// A run-time work node mirroring one stored condition-tree node; owns its
// children. The base (mirroring the base stored class) reports no value.
class cAIConditionTreeNode : public cAIObject {
    KX_DTI_DECLARE(cAIConditionTreeNode)

public:
    cAIConditionTreeNode() = default;
    ~cAIConditionTreeNode() override;
    cAIConditionTreeNode(const cAIConditionTreeNode&) = delete;
    cAIConditionTreeNode& operator=(const cAIConditionTreeNode&) = delete;

    // Once, when the tree is built.
    virtual void init() {}
    // True when a value could be produced.
    virtual bool evaluate(cAIConditionTree& context);
    virtual uint32_t getValueType() const { return nAI::VALUE_NONE; }
    virtual bool getBool() const { return false; }
    virtual int32_t getS32() const { return 0; }
    virtual int64_t getS64() const { return 0; }
    virtual float getF32() const { return 0.0f; }
    virtual double getF64() const { return 0.0; }
    virtual int32_t getBitValue() const { return 0; }
    virtual const char* getString() const { return nullptr; }
    virtual int32_t getState() const { return 0; }

    cAIConditionTreeNode* getChild(uint32_t i) const { return i < mChildNum ? mpChildList[i] : nullptr; }
    uint32_t getChildNum() const { return mChildNum; }

    const rAIConditionTreeNode* mpResourceNode = nullptr;

protected:
    bool evaluateChildren(cAIConditionTree& context);

private:
    friend class cAIConditionTree;

    uint32_t mChildNum = 0;
    cAIConditionTreeNode** mpChildList = nullptr;
};

// The evaluator of a condition-tree resource that every interpreter core
// embeds: mirrors the resource's trees as work nodes, reads variables from
// the owner's registered properties and evaluates a tree by id.
class cAIConditionTree : public cAIObject {
    KX_DTI_DECLARE(cAIConditionTree)

public:
    // Mirrors state nodes and the s32, s64, f32, f64 and string constants.
    class ConstWorkNode : public cAIConditionTreeNode {
        KX_DTI_DECLARE(ConstWorkNode)

    public:
        bool evaluate(cAIConditionTree&) override { return true; }
        uint32_t getValueType() const override { return mpResourceNode->getValueType(); }
        bool getBool() const override { return mpResourceNode->getBool(); }
        int32_t getS32() const override { return mpResourceNode->getS32(); }
        int64_t getS64() const override { return mpResourceNode->getS64(); }
        float getF32() const override { return mpResourceNode->getF32(); }
        double getF64() const override { return mpResourceNode->getF64(); }
        int32_t getBitValue() const override { return mpResourceNode->getBitValue(); }
        const char* getString() const override;
        int32_t getState() const override { return mpResourceNode->getState(); }
    };

    // An enumeration constant, resolved when the tree is built.
    class ConstEnumWorkNode : public cAIConditionTreeNode {
        KX_DTI_DECLARE(ConstEnumWorkNode)

    public:
        void init() override;
        bool evaluate(cAIConditionTree&) override { return true; }
        uint32_t getValueType() const override { return mpResourceNode->getValueType(); }
        int32_t getS32() const override { return mValue; }

        int32_t mValue = 0;
    };

    // Applies the operator to adjacent operand pairs; a truth state.
    class OperationWorkNode : public cAIConditionTreeNode {
        KX_DTI_DECLARE(OperationWorkNode)

    public:
        bool evaluate(cAIConditionTree& context) override;
        uint32_t getValueType() const override { return nAI::VALUE_STATE; }
        int32_t getState() const override { return mResult; }

        int32_t mResult = 0;
    };

    // Reads a registered property of the owner or of a singleton owner.
    class VariableWorkNode : public cAIConditionTreeNode {
        KX_DTI_DECLARE(VariableWorkNode)

    public:
        void init() override;
        bool evaluate(cAIConditionTree& context) override;
        uint32_t getValueType() const override { return mValueType; }
        bool getBool() const override { return mBoolValue; }
        int32_t getS32() const override;
        int64_t getS64() const override;
        float getF32() const override { return mF32Value; }
        double getF64() const override { return mF64Value; }
        int32_t getBitValue() const override { return mS32Value; }
        const char* getString() const override { return mStringValue.getText(); }
        int32_t getState() const override { return mS32Value; }

        uint32_t mValueType = nAI::VALUE_NONE;
        bool mBoolValue = false;
        int32_t mS32Value = 0;
        float mF32Value = 0.0f;
        int64_t mS64Value = 0;
        double mF64Value = 0.0;
        KxString mStringValue;
        KxProperty mProperty;
        bool mIsResolved = false;
        int32_t mEnumIndex = 0;

    private:
        const rAIConditionTree::VariableNode& node() const
        {
            return *static_cast<const rAIConditionTree::VariableNode*>(mpResourceNode);
        }
    };

    // One mirrored tree.
    class TreeInfo : public cAIObject {
        KX_DTI_DECLARE(TreeInfo)

    public:
        TreeInfo() = default;
        ~TreeInfo() override { delete mpRootNode; }
        TreeInfo(const TreeInfo&) = delete;
        TreeInfo& operator=(const TreeInfo&) = delete;

        cAIDEnum mName;
        cAIConditionTreeNode* mpRootNode = nullptr;
    };

    cAIConditionTree() = default;
    ~cAIConditionTree() override;
    cAIConditionTree(const cAIConditionTree&) = delete;
    cAIConditionTree& operator=(const cAIConditionTree&) = delete;

    // Mirrors resource's trees (null: none); false when a work node cannot
    // be built.
    bool setResource(rAIConditionTree* resource);
    // The object whose registered properties variables read.
    void setOwner(KxObject* object);
    // Evaluates the first tree with that id and keeps its result; false when
    // there is none, it has no root, it cannot be evaluated or its value
    // has no type.
    bool select(uint32_t id);
    // Whether the kept result counts as true.
    bool getResult() const;

    // The entry that a variable names: in the owner's list, or in the list
    // of the singleton owner bound to its class. Null when missing;
    // outFailed tells a singleton lookup that must be retried.
    KxProperty* findVariable(const rAIConditionTree::VariableNode::VariableInfo& info, bool* outFailed);

    uint32_t getTreeNum() const { return mTreeNum; }
    TreeInfo* getTree(uint32_t i) const { return i < mTreeNum ? &mpTreeList[i] : nullptr; }

    rAIConditionTree* mpResource = nullptr;
    uint32_t mResultType = nAI::VALUE_NONE;
    bool mResultBool = false;
    int32_t mResultS32 = 0;
    int64_t mResultS64 = 0;
    float mResultF32 = 0.0f;
    double mResultF64 = 0.0;
    KxString mResultString;
    KxObject* mpOwner = nullptr;
    KxPropertyList mOwnerPropertyList;

    // Builds the work node mirroring node (and its children); null on
    // failure.
    static cAIConditionTreeNode* buildWorkNode(const rAIConditionTreeNode* node);

private:
    void clearTrees();

    uint32_t mTreeNum = 0;
    TreeInfo* mpTreeList = nullptr;
};

namespace nAI {
// Whether the operator holds for a (and b, null when absent).
bool applyConditionOperator(uint32_t code, const cAIConditionTreeNode& a, const cAIConditionTreeNode* b);
} // namespace nAI
