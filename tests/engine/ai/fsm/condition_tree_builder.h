#pragma once
// Builders of condition trees in code, shared by the condition-tree and
// interpreter tests.
#include <cstdint>
#include <initializer_list>

#include "engine/ai/fsm/ai_condition_tree_resource.h"

namespace cdt_test {

using R = rAIConditionTree;

inline R::ConstS32Node* s32(int32_t v, bool bit = false)
{
    auto* n = new R::ConstS32Node;
    n->mValue = v;
    n->mIsBitNo = bit;
    return n;
}
inline R::ConstS64Node* s64(int64_t v, bool bit = false)
{
    auto* n = new R::ConstS64Node;
    n->mValue = v;
    n->mIsBitNo = bit;
    return n;
}
inline R::ConstF32Node* f32(float v)
{
    auto* n = new R::ConstF32Node;
    n->mValue = v;
    return n;
}
inline R::ConstF64Node* f64(double v)
{
    auto* n = new R::ConstF64Node;
    n->mValue = v;
    return n;
}
inline R::ConstStringNode* str(const char* v)
{
    auto* n = new R::ConstStringNode;
    n->mValue = v;
    return n;
}
inline R::StateNode* state(int32_t v)
{
    auto* n = new R::StateNode;
    n->mState = v;
    return n;
}
inline R::ConstEnumNode* enumConst(const char* enumName, const char* name, bool bit = false)
{
    auto* n = new R::ConstEnumNode;
    n->mValue.mEnumName = enumName;
    n->mValue.mName = name;
    n->mIsBitNo = bit;
    return n;
}
inline R::VariableNode* var(const char* property, bool bit = false)
{
    auto* n = new R::VariableNode;
    n->mVariable.mPropertyName = property;
    n->mIsBitNo = bit;
    return n;
}
inline R::OperationNode* op(uint32_t code, std::initializer_list<rAIConditionTreeNode*> children)
{
    auto* n = new R::OperationNode;
    n->mOperator = code;
    n->children().resize(static_cast<uint32_t>(children.size()));
    uint32_t i = 0;
    for (rAIConditionTreeNode* child : children)
        n->children().set(i++, child);
    return n;
}
// Appends a tree named name with id and root to resource.
inline void addTree(R& resource, uint32_t id, rAIConditionTreeNode* root, const char* name = "tree")
{
    const uint32_t n = resource.getTreeNum();
    nAI::OwnedArray<R::TreeInfo> kept;
    kept.swap(resource.trees());
    resource.trees().resize(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        resource.trees().set(i, kept.take(i));
    }
    auto* tree = new R::TreeInfo;
    tree->mName.mId = id;
    tree->mName.mElementName = name;
    tree->mpRootNode.set(root);
    resource.trees().set(n, tree);
}

} // namespace cdt_test
