#include "engine/ai/fsm/ai_condition_tree_resource.h"

#include "engine/ai/fsm/ai_condition_tree.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(rAIConditionTreeNode, cAIResource, 0, 0)
KX_DTI_DEFINE(rAIConditionTree, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIConditionTree::TreeInfo, "rAIConditionTree::TreeInfo", KxObject, 0, 0,
                     KxDTIFor<rAIConditionTree::TreeInfo>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::OperationNode, "rAIConditionTree::OperationNode", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::OperationNode>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::StateNode, "rAIConditionTree::StateNode", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::StateNode>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::VariableNode, "rAIConditionTree::VariableNode", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::VariableNode>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::VariableNode::VariableInfo, "rAIConditionTree::VariableNode::VariableInfo",
                     KxObject, 0, 0, KxDTIFor<rAIConditionTree::VariableNode::VariableInfo>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstS32Node, "rAIConditionTree::ConstS32Node", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstS32Node>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstS64Node, "rAIConditionTree::ConstS64Node", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstS64Node>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstF32Node, "rAIConditionTree::ConstF32Node", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstF32Node>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstF64Node, "rAIConditionTree::ConstF64Node", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstF64Node>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstStringNode, "rAIConditionTree::ConstStringNode", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstStringNode>)
KX_DTI_DEFINE_RECORD(rAIConditionTree::ConstEnumNode, "rAIConditionTree::ConstEnumNode", rAIConditionTreeNode, 0, 0,
                     KxDTIFor<rAIConditionTree::ConstEnumNode>)

using P = KxProperty;

namespace {

// The source as the same kind; null when the classes differ.
template <class T>
const T* sameKind(const rAIConditionTreeNode& source)
{
    return source.isKindOf(&T::DTI()) ? static_cast<const T*>(&source) : nullptr;
}

void copyVariableInfo(rAIConditionTree::VariableNode::VariableInfo& to,
                      const rAIConditionTree::VariableNode::VariableInfo& from)
{
    to.mPropertyName = from.mPropertyName;
    to.mOwnerName = from.mOwnerName;
    to.mIsSingletonOwner = from.mIsSingletonOwner;
}

} // namespace

// ------------------------------------------------------------------ base node

void rAIConditionTreeNode::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &rAIConditionTreeNode::getChildObject, &rAIConditionTreeNode::setChildObject,
                    &rAIConditionTreeNode::getChildCount, &rAIConditionTreeNode::resizeChildren>(this, "mpChildList",
                                                                                                 KX_PROP_ARRAY));
}

bool rAIConditionTreeNode::copyFrom(const rAIConditionTreeNode& source)
{
    const uint32_t n = source.getChildNum();
    if (!mChildList.resize(n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const rAIConditionTreeNode* from = source.getChild(i);
        if (!from)
            continue;
        KxObject* made = from->getDTI()->createInstance();
        if (!made)
            return false;
        auto* child = static_cast<rAIConditionTreeNode*>(made);
        mChildList.set(i, child);
        if (!child->copyFrom(*from))
            return false;
    }
    return true;
}

const KxDTI* rAIConditionTreeNode::getWorkNodeDTI() const
{
    return &cAIConditionTreeNode::DTI();
}

// ------------------------------------------------------------------ kinds

void rAIConditionTree::OperationNode::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mOperator", mOperator));
}

bool rAIConditionTree::OperationNode::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<OperationNode>(source))
        mOperator = from->mOperator;
    return true;
}

const KxDTI* rAIConditionTree::OperationNode::getWorkNodeDTI() const
{
    return &cAIConditionTree::OperationWorkNode::DTI();
}

void rAIConditionTree::StateNode::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "mState", mState));
}

bool rAIConditionTree::StateNode::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<StateNode>(source))
        mState = from->mState;
    return true;
}

const KxDTI* rAIConditionTree::StateNode::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::VariableNode::VariableInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mPropertyName", mPropertyName));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mOwnerName", mOwnerName));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsSingletonOwner", mIsSingletonOwner));
}

void rAIConditionTree::VariableNode::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mVariable", mVariable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBitNo", mIsBitNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsArray", mIsArray));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsDynamicIndex", mIsDynamicIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndex", mIndex));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mIndexVariable", mIndexVariable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseEnumIndex", mUseEnumIndex));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mIndexEnum", mIndexEnum));
}

bool rAIConditionTree::VariableNode::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<VariableNode>(source)) {
        copyVariableInfo(mVariable, from->mVariable);
        mIsBitNo = from->mIsBitNo;
        mIsArray = from->mIsArray;
        mIsDynamicIndex = from->mIsDynamicIndex;
        mIndex = from->mIndex;
        copyVariableInfo(mIndexVariable, from->mIndexVariable);
        mUseEnumIndex = from->mUseEnumIndex;
        mIndexEnum = from->mIndexEnum;
    }
    return true;
}

const KxDTI* rAIConditionTree::VariableNode::getWorkNodeDTI() const
{
    return &cAIConditionTree::VariableWorkNode::DTI();
}

void rAIConditionTree::VariableNode::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::accessor<P::TYPE_CSTRING, &VariableNode::getVariableName>(this, "Variable"));
    if (mIsArray) {
        if (mIsDynamicIndex)
            list->addProperty(
                P::accessor<P::TYPE_CSTRING, &VariableNode::getIndexVariableName>(this, "Index Variable"));
        else
            list->addProperty(P::member<P::TYPE_U32>(this, "mIndex", mIndex));
    }
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBitNo", mIsBitNo));
}

void rAIConditionTree::ConstS32Node::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "mValue", mValue));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBitNo", mIsBitNo));
}

int32_t rAIConditionTree::ConstS32Node::getS32() const
{
    return mIsBitNo ? nAI::bitOf32(mValue) : mValue;
}

int64_t rAIConditionTree::ConstS32Node::getS64() const
{
    return mIsBitNo ? nAI::bitOf64(static_cast<uint32_t>(mValue)) : mValue;
}

bool rAIConditionTree::ConstS32Node::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstS32Node>(source)) {
        mValue = from->mValue;
        mIsBitNo = from->mIsBitNo;
    }
    return true;
}

const KxDTI* rAIConditionTree::ConstS32Node::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::ConstS32Node::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_S32>(this, "mValue", mValue));
}

void rAIConditionTree::ConstS64Node::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S64>(this, "mValue", mValue));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBitNo", mIsBitNo));
}

int32_t rAIConditionTree::ConstS64Node::getS32() const
{
    const auto low = static_cast<int32_t>(mValue);
    return mIsBitNo ? nAI::bitOf32(low) : low;
}

int64_t rAIConditionTree::ConstS64Node::getS64() const
{
    return mIsBitNo ? nAI::bitOf64(static_cast<uint32_t>(mValue)) : mValue;
}

bool rAIConditionTree::ConstS64Node::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstS64Node>(source)) {
        mValue = from->mValue;
        mIsBitNo = from->mIsBitNo;
    }
    return true;
}

const KxDTI* rAIConditionTree::ConstS64Node::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::ConstS64Node::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_S64>(this, "mValue", mValue));
}

void rAIConditionTree::ConstF32Node::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mValue", mValue));
}

bool rAIConditionTree::ConstF32Node::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstF32Node>(source))
        mValue = from->mValue;
    return true;
}

const KxDTI* rAIConditionTree::ConstF32Node::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::ConstF32Node::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_F32>(this, "mValue", mValue));
}

void rAIConditionTree::ConstF64Node::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F64>(this, "mValue", mValue));
}

bool rAIConditionTree::ConstF64Node::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstF64Node>(source))
        mValue = from->mValue;
    return true;
}

const KxDTI* rAIConditionTree::ConstF64Node::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::ConstF64Node::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_F64>(this, "mValue", mValue));
}

void rAIConditionTree::ConstStringNode::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mValue", mValue));
}

bool rAIConditionTree::ConstStringNode::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstStringNode>(source))
        mValue = from->mValue;
    return true;
}

const KxDTI* rAIConditionTree::ConstStringNode::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstWorkNode::DTI();
}

void rAIConditionTree::ConstStringNode::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_STRING>(this, "mValue", mValue));
}

void rAIConditionTree::ConstEnumNode::registerProperties(KxPropertyList* list)
{
    rAIConditionTreeNode::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mValue", mValue));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBitNo", mIsBitNo));
}

int32_t rAIConditionTree::ConstEnumNode::getS32() const
{
    return mIsBitNo ? nAI::bitOf32(mValue.mValue) : mValue.mValue;
}

bool rAIConditionTree::ConstEnumNode::copyFrom(const rAIConditionTreeNode& source)
{
    if (!rAIConditionTreeNode::copyFrom(source))
        return false;
    if (const auto* from = sameKind<ConstEnumNode>(source)) {
        mValue = from->mValue;
        mIsBitNo = from->mIsBitNo;
    }
    return true;
}

const KxDTI* rAIConditionTree::ConstEnumNode::getWorkNodeDTI() const
{
    return &cAIConditionTree::ConstEnumWorkNode::DTI();
}

void rAIConditionTree::ConstEnumNode::registerFormProperties(KxPropertyList* list)
{
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mValue", mValue));
}

// ------------------------------------------------------------------ resource

void rAIConditionTree::TreeInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mName", mName));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &TreeInfo::getRoot, &TreeInfo::setRoot>(this, "mpRootNode"));
}

rAIConditionTree::rAIConditionTree()
{
    setAttr(18);
}

rAIConditionTree::~rAIConditionTree()
{
    mTreeList.clear();
}

void rAIConditionTree::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &rAIConditionTree::getTreeObject, &rAIConditionTree::setTreeObject,
                                  &rAIConditionTree::getTreeCount, &rAIConditionTree::resizeTrees>(this, "mpTreeList",
                                                                                                   KX_PROP_ARRAY));
}

bool rAIConditionTree::load(KxStream* stream)
{
    return nAI::loadOwnedTree(stream, kFormat, this,
                              [](KxObject* root) { static_cast<rAIConditionTree*>(root)->unload(); });
}

bool rAIConditionTree::copyFrom(const rAIConditionTree& other)
{
    const uint32_t n = other.getTreeNum();
    if (!mTreeList.resize(n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const TreeInfo* from = other.getTree(i);
        if (!from)
            continue;
        auto* tree = new TreeInfo;
        if (!tree)
            return false;
        mTreeList.set(i, tree);
        tree->mName.mElementName = from->mName.mElementName;
        tree->mName.mId = from->mName.mId;
        const rAIConditionTreeNode* root = from->mpRootNode.get();
        if (!root)
            continue;
        KxObject* made = root->getDTI()->createInstance();
        if (!made)
            return false;
        tree->mpRootNode.set(made);
        if (!tree->mpRootNode->copyFrom(*root))
            return false;
    }
    return true;
}

void rAIConditionTree::moveFrom(rAIConditionTree& other)
{
    if (&other == this)
        return;
    mTreeList.clear();
    mTreeList.swap(other.mTreeList);
}
