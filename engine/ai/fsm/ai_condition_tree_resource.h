#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/system/ai_enum.h"
#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

// Value type codes that every condition-tree node (stored or working)
// reports its value as.
namespace nAI {
enum ValueType : uint32_t {
    VALUE_NONE = 0,
    VALUE_BOOL = 1,
    VALUE_S32 = 2,
    VALUE_F32 = 3,
    VALUE_BIT = 4,
    VALUE_STRING = 5,
    VALUE_STATE = 6,
    VALUE_S64 = 7,
    VALUE_F64 = 8,
};
} // namespace nAI

// One stored node of a condition tree: its operands are its children. The
// base reports no value.
class rAIConditionTreeNode : public cAIResource {
    KX_DTI_DECLARE(rAIConditionTreeNode)

public:
    void registerProperties(KxPropertyList* list) override;

    virtual uint32_t getValueType() const { return nAI::VALUE_NONE; }
    virtual bool getBool() const { return false; }
    virtual int32_t getS32() const { return 0; }
    virtual int64_t getS64() const { return 0; }
    virtual float getF32() const { return 0.0f; }
    virtual double getF64() const { return 0.0; }
    virtual int32_t getBitValue() const { return 0; }
    virtual const char* getString() const { return nullptr; }
    virtual int32_t getState() const { return 0; }
    // Deep copy of source's children, then the kind's own members; false at
    // the first failed allocation (what was built stays).
    virtual bool copyFrom(const rAIConditionTreeNode& source);
    virtual bool hookA() { return true; }
    virtual bool hookB() { return true; }
    // The class of the work node that mirrors this node at run time.
    virtual const KxDTI* getWorkNodeDTI() const;
    // The editing-form kind and the short list the form shows.
    virtual const char* getFormName() const { return "cAIConditionTreeExpressionFormBase::Component"; }
    virtual void registerFormProperties(KxPropertyList*) {}

    rAIConditionTreeNode* getChild(uint32_t i) const { return mChildList.get(i); }
    uint32_t getChildNum() const { return mChildList.getNum(); }
    nAI::OwnedArray<rAIConditionTreeNode>& children() { return mChildList; }

private:
    KxObject* getChildObject(uint32_t i) { return mChildList.get(i); }
    void setChildObject(KxObject* object, uint32_t i) { mChildList.set(i, object); }
    uint32_t getChildCount() { return mChildList.getNum(); }
    void resizeChildren(uint32_t n) { mChildList.resize(n); }

    nAI::OwnedArray<rAIConditionTreeNode> mChildList;
};

// The "cdt" resource: a list of named condition trees that script links
// name by id.
class rAIConditionTree : public cResource {
    KX_DTI_DECLARE(rAIConditionTree)

public:
    static constexpr uint32_t kFormat = 1;

    // One named tree.
    class TreeInfo : public KxObject {
        KX_DTI_DECLARE(TreeInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        cAIDEnum mName;
        nAI::OwnedPtr<rAIConditionTreeNode> mpRootNode;

    private:
        KxObject* getRoot() { return mpRootNode.get(); }
        void setRoot(KxObject* object) { mpRootNode.set(object); }
    };

    // Operation: the operator code selects the comparison of the operands.
    class OperationNode : public rAIConditionTreeNode {
        KX_DTI_DECLARE(OperationNode)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return nAI::VALUE_STATE; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Expression"; }

        uint32_t mOperator = 0;
    };

    // A truth state, 1 meaning true.
    class StateNode : public rAIConditionTreeNode {
        KX_DTI_DECLARE(StateNode)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return nAI::VALUE_STATE; }
        int32_t getState() const override { return mState; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }

        int32_t mState = 0;
    };

    // Reads a registered property of the owner (or of a singleton owner).
    class VariableNode : public rAIConditionTreeNode {
        KX_DTI_DECLARE(VariableNode)

    public:
        // The property to read.
        class VariableInfo : public KxObject {
            KX_DTI_DECLARE(VariableInfo)

        public:
            void registerProperties(KxPropertyList* list) override;

            KxString mPropertyName;
            KxString mOwnerName;
            bool mIsSingletonOwner = false;
        };

        void registerProperties(KxPropertyList* list) override;
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        VariableInfo mVariable;
        bool mIsBitNo = false;
        bool mIsArray = false;
        bool mIsDynamicIndex = false;
        uint32_t mIndex = 0;
        VariableInfo mIndexVariable;
        bool mUseEnumIndex = false;
        nAI::EnumProp mIndexEnum;

    private:
        const char* getVariableName() { return mVariable.mPropertyName.getText(); }
        const char* getIndexVariableName() { return mIndexVariable.mPropertyName.getText(); }
    };

    class ConstS32Node : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstS32Node)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return mIsBitNo ? nAI::VALUE_BIT : nAI::VALUE_S32; }
        int32_t getS32() const override;
        int64_t getS64() const override;
        int32_t getBitValue() const override { return mValue; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        int32_t mValue = 0;
        bool mIsBitNo = false;
    };

    class ConstS64Node : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstS64Node)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return mIsBitNo ? nAI::VALUE_BIT : nAI::VALUE_S64; }
        int32_t getS32() const override;
        int64_t getS64() const override;
        int32_t getBitValue() const override { return static_cast<int32_t>(mValue); }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        int64_t mValue = 0;
        bool mIsBitNo = false;
    };

    class ConstF32Node : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstF32Node)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return nAI::VALUE_F32; }
        float getF32() const override { return mValue; }
        double getF64() const override { return mValue; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        float mValue = 0.0f;
    };

    class ConstF64Node : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstF64Node)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return nAI::VALUE_F64; }
        float getF32() const override { return static_cast<float>(mValue); }
        double getF64() const override { return mValue; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        double mValue = 0.0;
    };

    class ConstStringNode : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstStringNode)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return nAI::VALUE_STRING; }
        const char* getString() const override { return mValue.getText(); }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        KxString mValue;
    };

    class ConstEnumNode : public rAIConditionTreeNode {
        KX_DTI_DECLARE(ConstEnumNode)

    public:
        void registerProperties(KxPropertyList* list) override;
        uint32_t getValueType() const override { return mIsBitNo ? nAI::VALUE_BIT : nAI::VALUE_S32; }
        int32_t getS32() const override;
        int32_t getBitValue() const override { return mValue.mValue; }
        bool copyFrom(const rAIConditionTreeNode& source) override;
        const KxDTI* getWorkNodeDTI() const override;
        const char* getFormName() const override { return "cAIConditionTreeExpressionFormBase::Parameter"; }
        void registerFormProperties(KxPropertyList* list) override;

        nAI::EnumProp mValue;
        bool mIsBitNo = false;
    };

    rAIConditionTree();
    ~rAIConditionTree() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "cdt"; }
    // Reads the file (nothing is resolved); false for an unreadable file or
    // one whose trees share or nest past the cap (the list is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override { mTreeList.clear(); }

    // Deep copy of other's trees; false at the first failed allocation.
    virtual bool copyFrom(const rAIConditionTree& other);
    // Takes over other's trees, leaving it empty.
    virtual void moveFrom(rAIConditionTree& other);

    TreeInfo* getTree(uint32_t i) const { return mTreeList.get(i); }
    uint32_t getTreeNum() const { return mTreeList.getNum(); }
    nAI::OwnedArray<TreeInfo>& trees() { return mTreeList; }

private:
    KxObject* getTreeObject(uint32_t i) { return mTreeList.get(i); }
    void setTreeObject(KxObject* object, uint32_t i) { mTreeList.set(i, object); }
    uint32_t getTreeCount() { return mTreeList.getNum(); }
    void resizeTrees(uint32_t n) { mTreeList.resize(n); }

    nAI::OwnedArray<TreeInfo> mTreeList;
};

namespace nAI {
// The 64-bit value with bit n set; 0 from bit 64 on.
inline int64_t bitOf64(uint32_t n)
{
    return n < 64 ? static_cast<int64_t>(uint64_t(1) << n) : 0;
}
inline int32_t bitOf32(int32_t n)
{
    return static_cast<int32_t>(uint32_t(1) << (static_cast<uint32_t>(n) % 32));
}
} // namespace nAI
