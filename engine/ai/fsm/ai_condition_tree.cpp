#include "engine/ai/fsm/ai_condition_tree.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"

KX_DTI_DEFINE(cAIConditionTreeNode, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIConditionTree, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIConditionTree::ConstWorkNode, "cAIConditionTree::ConstWorkNode", cAIConditionTreeNode, 0, 0,
                     KxDTIFor<cAIConditionTree::ConstWorkNode>)
KX_DTI_DEFINE_RECORD(cAIConditionTree::ConstEnumWorkNode, "cAIConditionTree::ConstEnumWorkNode", cAIConditionTreeNode,
                     0, 0, KxDTIFor<cAIConditionTree::ConstEnumWorkNode>)
KX_DTI_DEFINE_RECORD(cAIConditionTree::OperationWorkNode, "cAIConditionTree::OperationWorkNode", cAIConditionTreeNode,
                     0, 0, KxDTIFor<cAIConditionTree::OperationWorkNode>)
KX_DTI_DEFINE_RECORD(cAIConditionTree::VariableWorkNode, "cAIConditionTree::VariableWorkNode", cAIConditionTreeNode, 0,
                     0, KxDTIFor<cAIConditionTree::VariableWorkNode>)
KX_DTI_DEFINE_RECORD(cAIConditionTree::TreeInfo, "cAIConditionTree::TreeInfo", cAIObject, 0, 0,
                     KxDTIFor<cAIConditionTree::TreeInfo>)

using namespace nAI;

namespace {

using Node = cAIConditionTreeNode;

// Operator codes.
enum : uint32_t {
    OP_TRUE = 1,
    OP_NOT_TRUE = 2,
    OP_EQUAL = 3,
    OP_NOT_EQUAL = 4,
    OP_LESS = 5,
    OP_NOT_GREATER = 6,
    OP_GREATER = 7,
    OP_NOT_LESS = 8,
    OP_ALL_BITS = 9,
    OP_ANY_BIT = 10,
    OP_AND = 16,
    OP_OR = 17,
};

// Truncation toward zero that saturates at the type's range; false for NaN.
template <class I>
bool truncate(double v, I* out)
{
    if (std::isnan(v))
        return false;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo)
        *out = std::numeric_limits<I>::min();
    else if (v >= hi)
        *out = std::numeric_limits<I>::max();
    else
        *out = static_cast<I>(v);
    return true;
}

// A bool or truth-state operand as an integer: -1 true, 0 false.
int32_t truthAsInt(const Node& n)
{
    if (n.getValueType() == VALUE_BOOL)
        return n.getBool() ? -1 : 0;
    return n.getState() == 1 ? -1 : 0;
}

bool isTrue(const Node& n)
{
    switch (n.getValueType()) {
        case VALUE_BOOL:
            return n.getBool();
        case VALUE_S32:
            return n.getS32() != 0;
        case VALUE_STATE:
            return n.getState() == 1;
        case VALUE_S64:
            return n.getS64() != 0;
        default:
            return false;
    }
}

// Two operands brought to one domain; NONE when they cannot be compared.
struct Pair {
    enum Kind { NONE, INT, REAL, TEXT } kind = NONE;
    int64_t ia = 0, ib = 0;
    double fa = 0, fb = 0;
    const char* sa = nullptr;
    const char* sb = nullptr;
};

Pair ints(int64_t a, int64_t b)
{
    Pair p;
    p.kind = Pair::INT;
    p.ia = a;
    p.ib = b;
    return p;
}

Pair reals(double a, double b)
{
    Pair p;
    p.kind = Pair::REAL;
    p.fa = a;
    p.fb = b;
    return p;
}

Pair texts(const Node& a, const Node& b)
{
    Pair p;
    p.kind = Pair::TEXT;
    p.sa = a.getString() ? a.getString() : "";
    p.sb = b.getString() ? b.getString() : "";
    return p;
}

// The second operand of an integer first operand, read as 32 bits (b's f32
// truncated) or as 64 bits (b's f64 truncated); NONE for a NaN.
bool readIntSecond32(const Node& b, int32_t* out)
{
    return truncate(static_cast<double>(b.getF32()), out);
}

Pair equalityPair(const Node& a, const Node& b)
{
    const uint32_t tb = b.getValueType();
    switch (a.getValueType()) {
        case VALUE_BOOL:
        case VALUE_STATE: {
            const bool isState = a.getValueType() == VALUE_STATE;
            const int64_t A = isState ? a.getState() : (a.getBool() ? 1 : 0);
            switch (tb) {
                case VALUE_BOOL:
                    return ints(A, b.getBool() ? 1 : 0);
                case VALUE_S32:
                    return ints(A, b.getS32() != 0);
                case VALUE_BIT:
                    return ints(A, b.getBitValue() != 0);
                case VALUE_STATE:
                    return ints(A, isState ? b.getState() : (b.getState() == 1));
                case VALUE_S64:
                    return ints(A, isState ? (b.getS32() != 0) : (b.getS64() != 0));
                default:
                    return {};
            }
        }
        case VALUE_S32:
        case VALUE_BIT: {
            const int32_t A = a.getValueType() == VALUE_S32 ? a.getS32() : a.getBitValue();
            int32_t t = 0;
            switch (tb) {
                case VALUE_BOOL:
                case VALUE_STATE:
                    return ints(A, truthAsInt(b));
                case VALUE_S32:
                case VALUE_S64:
                    return ints(A, b.getS32());
                case VALUE_BIT:
                    return ints(A, b.getBitValue());
                case VALUE_F32:
                case VALUE_F64:
                    return readIntSecond32(b, &t) ? ints(A, t) : Pair{};
                default:
                    return {};
            }
        }
        case VALUE_F32:
        case VALUE_F64: {
            const bool wide = a.getValueType() == VALUE_F64;
            const double A = wide ? a.getF64() : static_cast<double>(a.getF32());
            auto real = [&](auto v) {
                return wide ? static_cast<double>(v) : static_cast<double>(static_cast<float>(v));
            };
            switch (tb) {
                case VALUE_S32:
                    return reals(A, real(b.getS32()));
                case VALUE_BIT:
                    return reals(A, real(b.getBitValue()));
                case VALUE_S64:
                    return reals(A, real(b.getS64()));
                case VALUE_F32:
                    return reals(A, static_cast<double>(b.getF32()));
                case VALUE_F64:
                    return reals(A, wide ? b.getF64() : static_cast<double>(b.getF32()));
                default:
                    return {};
            }
        }
        case VALUE_S64: {
            const int64_t A = a.getS64();
            int64_t t = 0;
            switch (tb) {
                case VALUE_BOOL:
                case VALUE_STATE:
                    return ints(A, truthAsInt(b));
                case VALUE_S32:
                case VALUE_S64:
                    return ints(A, b.getS64());
                case VALUE_BIT:
                    return ints(A, b.getBitValue());
                case VALUE_F32:
                case VALUE_F64:
                    return truncate(b.getF64(), &t) ? ints(A, t) : Pair{};
                default:
                    return {};
            }
        }
        case VALUE_STRING:
            return tb == VALUE_STRING ? texts(a, b) : Pair{};
        default:
            return {};
    }
}

Pair orderingPair(const Node& a, const Node& b)
{
    const uint32_t tb = b.getValueType();
    switch (a.getValueType()) {
        case VALUE_S32:
        case VALUE_BIT: {
            const int32_t A = a.getValueType() == VALUE_S32 ? a.getS32() : a.getBitValue();
            int32_t t = 0;
            switch (tb) {
                case VALUE_S32:
                case VALUE_S64:
                    return ints(A, b.getS32());
                case VALUE_BIT:
                    return ints(A, b.getBitValue());
                case VALUE_F32:
                case VALUE_F64:
                    return readIntSecond32(b, &t) ? ints(A, t) : Pair{};
                default:
                    return {};
            }
        }
        case VALUE_F32: {
            const double A = a.getF32();
            switch (tb) {
                case VALUE_S32:
                case VALUE_S64:
                    return reals(A, static_cast<float>(b.getS32()));
                case VALUE_BIT:
                    return reals(A, static_cast<float>(b.getBitValue()));
                case VALUE_F32:
                case VALUE_F64:
                    return reals(A, b.getF32());
                default:
                    return {};
            }
        }
        case VALUE_F64: {
            const double A = a.getF64();
            switch (tb) {
                case VALUE_S32:
                case VALUE_S64:
                    return reals(A, static_cast<double>(b.getS64()));
                case VALUE_BIT:
                    return reals(A, b.getBitValue());
                case VALUE_F32:
                case VALUE_F64:
                    return reals(A, b.getF64());
                default:
                    return {};
            }
        }
        case VALUE_S64: {
            const int64_t A = a.getS64();
            int64_t t = 0;
            switch (tb) {
                case VALUE_S32:
                case VALUE_S64:
                    return ints(A, b.getS64());
                case VALUE_BIT:
                    return ints(A, b.getBitValue());
                case VALUE_F32:
                case VALUE_F64:
                    return truncate(b.getF64(), &t) ? ints(A, t) : Pair{};
                default:
                    return {};
            }
        }
        case VALUE_STRING:
            return tb == VALUE_STRING ? texts(a, b) : Pair{};
        default:
            return {};
    }
}

bool pairEqual(const Pair& p)
{
    switch (p.kind) {
        case Pair::INT:
            return p.ia == p.ib;
        case Pair::REAL:
            return p.fa == p.fb;
        case Pair::TEXT:
            return std::strcmp(p.sa, p.sb) == 0;
        default:
            return false;
    }
}

// The shorter text is the smaller; texts of one length order byte-wise.
int textOrder(const char* a, const char* b)
{
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    if (la != lb)
        return la < lb ? -1 : 1;
    return std::memcmp(a, b, la);
}

bool pairLess(const Pair& p)
{
    switch (p.kind) {
        case Pair::INT:
            return p.ia < p.ib;
        case Pair::REAL:
            return p.fa < p.fb;
        case Pair::TEXT:
            return textOrder(p.sa, p.sb) < 0;
        default:
            return false;
    }
}

bool pairGreater(const Pair& p)
{
    switch (p.kind) {
        case Pair::INT:
            return p.ia > p.ib;
        case Pair::REAL:
            return p.fa > p.fb;
        case Pair::TEXT:
            return textOrder(p.sa, p.sb) > 0;
        default:
            return false;
    }
}

bool applyBits(uint32_t code, uint64_t A, uint64_t B)
{
    switch (code) {
        case OP_ALL_BITS:
            return (A & B) == B;
        case OP_ANY_BIT:
        case OP_AND:
            return (A & B) != 0;
        default:
            return A != 0 || B != 0;
    }
}

// Codes 9, 10, 16 and 17.
bool bitOperator(uint32_t code, const Node& a, const Node& b)
{
    const uint32_t ta = a.getValueType();
    const uint32_t tb = b.getValueType();
    if (ta == VALUE_S32 || ta == VALUE_BIT || ta == VALUE_S64) {
        const bool wide = ta == VALUE_S64;
        const int64_t A = wide ? a.getS64() : a.getS32();
        int64_t B = 0;
        switch (tb) {
            case VALUE_BOOL:
            case VALUE_STATE:
                B = truthAsInt(b);
                break;
            case VALUE_S32:
            case VALUE_BIT:
            case VALUE_S64:
                B = wide ? b.getS64() : b.getS32();
                break;
            case VALUE_F32:
            case VALUE_F64:
                if (wide) {
                    if (!truncate(b.getF64(), &B))
                        return false;
                } else {
                    int32_t t = 0;
                    if (!readIntSecond32(b, &t))
                        return false;
                    B = t;
                }
                break;
            default:
                return false;
        }
        if (wide)
            return applyBits(code, static_cast<uint64_t>(A), static_cast<uint64_t>(B));
        return applyBits(code, static_cast<uint32_t>(A), static_cast<uint32_t>(B));
    }
    if ((ta == VALUE_BOOL || ta == VALUE_STATE) && (code == OP_AND || code == OP_OR)) {
        const bool isState = ta == VALUE_STATE;
        const int32_t A = isState ? a.getState() : (a.getBool() ? 1 : 0);
        int32_t B = 0;
        switch (tb) {
            case VALUE_BOOL:
                B = b.getBool() ? 1 : 0;
                break;
            case VALUE_STATE:
                B = isState ? b.getState() : (b.getState() == 1);
                break;
            case VALUE_S64:
                if (isState && code == OP_OR)
                    return false;
                B = b.getS32() != 0;
                break;
            case VALUE_S32:
                B = b.getS32() != 0;
                break;
            case VALUE_BIT:
                B = b.getBitValue() != 0;
                break;
            default:
                return false;
        }
        return code == OP_AND ? (A == 1 && B == 1) : (A == 1 || B == 1);
    }
    return false;
}

} // namespace

namespace nAI {

bool applyConditionOperator(uint32_t code, const Node& a, const Node* b)
{
    switch (code) {
        case OP_TRUE:
            return isTrue(a);
        case OP_NOT_TRUE:
            return !isTrue(a);
        case OP_EQUAL:
            return b && pairEqual(equalityPair(a, *b));
        case OP_NOT_EQUAL:
            return !(b && pairEqual(equalityPair(a, *b)));
        case OP_LESS:
            return b && pairLess(orderingPair(a, *b));
        case OP_NOT_GREATER:
            return !(b && pairGreater(orderingPair(a, *b)));
        case OP_GREATER:
            return b && pairGreater(orderingPair(a, *b));
        case OP_NOT_LESS:
            return !(b && pairLess(orderingPair(a, *b)));
        case OP_ALL_BITS:
        case OP_ANY_BIT:
        case OP_AND:
        case OP_OR:
            return b && bitOperator(code, a, *b);
        default:
            return false;
    }
}

} // namespace nAI

// ------------------------------------------------------------------ work nodes

cAIConditionTreeNode::~cAIConditionTreeNode()
{
    for (uint32_t i = 0; i < mChildNum; ++i)
        delete mpChildList[i];
    freeArray(cAIConditionTreeNode::DTI(), mpChildList);
    mpChildList = nullptr;
    mChildNum = 0;
}

bool cAIConditionTreeNode::evaluateChildren(cAIConditionTree& context)
{
    for (uint32_t i = 0; i < mChildNum; ++i)
        if (mpChildList[i] && !mpChildList[i]->evaluate(context))
            return false;
    return true;
}

bool cAIConditionTreeNode::evaluate(cAIConditionTree& context)
{
    return evaluateChildren(context);
}

const char* cAIConditionTree::ConstWorkNode::getString() const
{
    return mpResourceNode->getString();
}

void cAIConditionTree::ConstEnumWorkNode::init()
{
    EnumProp value = static_cast<const rAIConditionTree::ConstEnumNode*>(mpResourceNode)->mValue;
    value.resolve();
    mValue = value.mValue;
}

bool cAIConditionTree::OperationWorkNode::evaluate(cAIConditionTree& context)
{
    if (!evaluateChildren(context))
        return false;
    const uint32_t code = static_cast<const rAIConditionTree::OperationNode*>(mpResourceNode)->mOperator;
    const uint32_t n = getChildNum();
    if (n == 0) {
        mResult = 1;
        return true;
    }
    // An absent child counts as an operand that cannot be compared.
    static const cAIConditionTreeNode kNoValue;
    auto operand = [&](uint32_t i) -> const cAIConditionTreeNode& {
        const cAIConditionTreeNode* child = getChild(i);
        return child ? *child : kNoValue;
    };
    bool holds = true;
    if (n == 1) {
        holds = applyConditionOperator(code, operand(0), nullptr);
    } else {
        for (uint32_t i = 1; i < n; ++i)
            holds = applyConditionOperator(code, operand(i - 1), &operand(i)) && holds;
    }
    mResult = holds ? 1 : 0;
    return true;
}

void cAIConditionTree::VariableWorkNode::init()
{
    if (!node().mUseEnumIndex)
        return;
    EnumProp index = node().mIndexEnum;
    index.resolve();
    mEnumIndex = index.mValue;
}

int32_t cAIConditionTree::VariableWorkNode::getS32() const
{
    return node().mIsBitNo ? bitOf32(mS32Value) : mS32Value;
}

int64_t cAIConditionTree::VariableWorkNode::getS64() const
{
    return node().mIsBitNo ? bitOf64(static_cast<uint32_t>(mS64Value)) : mS64Value;
}

bool cAIConditionTree::VariableWorkNode::evaluate(cAIConditionTree& context)
{
    if (!evaluateChildren(context))
        return false;
    const rAIConditionTree::VariableNode& source = node();
    if (!mIsResolved) {
        bool failed = false;
        const KxProperty* entry = context.findVariable(source.mVariable, &failed);
        if (failed)
            return false;
        mProperty = entry ? *entry : KxProperty();
        mIsResolved = true;
    }
    uint32_t index = 0;
    if (mProperty.isArray()) {
        index = source.mUseEnumIndex ? static_cast<uint32_t>(mEnumIndex) : source.mIndex;
        if (source.mIsDynamicIndex) {
            bool failed = false;
            const KxProperty* found = context.findVariable(source.mIndexVariable, &failed);
            if (!found || found->mType < KxProperty::TYPE_U8 || found->mType > KxProperty::TYPE_F64)
                return false;
            KxProperty entry = *found;
            entry.mIndex = 0;
            int32_t value = 0;
            switch (entry.mType) {
                case KxProperty::TYPE_U64:
                case KxProperty::TYPE_S64:
                    value = static_cast<int32_t>(entry.getS64());
                    break;
                case KxProperty::TYPE_F32:
                    if (!truncate(static_cast<double>(entry.getF32()), &value))
                        return false;
                    break;
                case KxProperty::TYPE_F64:
                    if (!truncate(entry.getF64(), &value))
                        return false;
                    break;
                default:
                    value = entry.getAsInt();
                    break;
            }
            index = static_cast<uint32_t>(value);
        }
        if (index >= mProperty.getCount())
            return false;
    }
    mProperty.mIndex = index;
    switch (mProperty.mType) {
        case KxProperty::TYPE_BOOL:
            mValueType = VALUE_BOOL;
            mBoolValue = mProperty.getBool() != 0;
            break;
        case KxProperty::TYPE_U8:
        case KxProperty::TYPE_U16:
        case KxProperty::TYPE_U32:
        case KxProperty::TYPE_S8:
        case KxProperty::TYPE_S16:
        case KxProperty::TYPE_S32:
            mValueType = VALUE_S32;
            mS32Value = mProperty.getAsInt();
            break;
        case KxProperty::TYPE_U64:
        case KxProperty::TYPE_S64:
            mValueType = VALUE_S64;
            mS64Value = mProperty.getS64();
            break;
        case KxProperty::TYPE_F32:
            mValueType = VALUE_F32;
            mF32Value = mProperty.getF32();
            break;
        case KxProperty::TYPE_F64:
            mValueType = VALUE_F64;
            mF64Value = mProperty.getF64();
            break;
        case KxProperty::TYPE_STRING: {
            mValueType = VALUE_STRING;
            const char* text = mProperty.getString();
            if (mStringValue.compareText(text) != 0)
                mStringValue.assign(text);
            break;
        }
        default:
            mValueType = VALUE_NONE;
            break;
    }
    return true;
}

// ------------------------------------------------------------------ evaluator

cAIConditionTree::~cAIConditionTree()
{
    clearTrees();
    mOwnerPropertyList.clear();
}

void cAIConditionTree::clearTrees()
{
    deleteArray(cAIConditionTree::DTI(), mpTreeList, mTreeNum);
    mTreeNum = 0;
}

cAIConditionTreeNode* cAIConditionTree::buildWorkNode(const rAIConditionTreeNode* node)
{
    if (!node)
        return nullptr;
    const KxDTI* type = node->getWorkNodeDTI();
    if (!type || !type->isKindOf(&cAIConditionTreeNode::DTI()))
        return nullptr;
    auto* work = static_cast<cAIConditionTreeNode*>(type->createInstance());
    if (!work)
        return nullptr;
    work->mpResourceNode = node;
    const uint32_t n = node->getChildNum();
    if (n > 0) {
        auto** children = static_cast<cAIConditionTreeNode**>(
            allocArray(cAIConditionTreeNode::DTI(), std::size_t(n) * sizeof(void*)));
        if (!children) {
            delete work;
            return nullptr;
        }
        std::memset(children, 0, std::size_t(n) * sizeof(void*));
        work->mpChildList = children;
        work->mChildNum = n;
        for (uint32_t i = 0; i < n; ++i) {
            const rAIConditionTreeNode* child = node->getChild(i);
            if (!child)
                continue;
            if (!(children[i] = buildWorkNode(child))) {
                delete work;
                return nullptr;
            }
        }
    }
    work->init();
    return work;
}

bool cAIConditionTree::setResource(rAIConditionTree* resource)
{
    mpResource = resource;
    clearTrees();
    if (!resource || resource->getTreeNum() == 0)
        return true;
    const uint32_t n = resource->getTreeNum();
    mpTreeList = newArray<TreeInfo>(cAIConditionTree::DTI(), n);
    if (!mpTreeList)
        return false;
    mTreeNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const rAIConditionTree::TreeInfo* tree = resource->getTree(i);
        if (!tree)
            continue;
        mpTreeList[i].mName.mElementName = tree->mName.mElementName;
        mpTreeList[i].mName.mId = tree->mName.mId;
        if (!tree->mpRootNode)
            continue;
        if (!(mpTreeList[i].mpRootNode = buildWorkNode(tree->mpRootNode.get())))
            return false;
    }
    return true;
}

void cAIConditionTree::setOwner(KxObject* object)
{
    mOwnerPropertyList.clear();
    mpOwner = object;
    if (object)
        object->registerProperties(&mOwnerPropertyList);
}

KxProperty* cAIConditionTree::findVariable(const rAIConditionTree::VariableNode::VariableInfo& info, bool* outFailed)
{
    *outFailed = false;
    if (!info.mIsSingletonOwner)
        return mOwnerPropertyList.find(info.mPropertyName.getText());
    auto* service = sAI::mpInstance ? sAI::mpInstance->findService<cAISvUserProcess>() : nullptr;
    cAISvUserProcess::UserObjectInfo* record =
        service ? service->findUserObjectInfo(info.mOwnerName.getText()) : nullptr;
    if (!record || !record->mpObject) {
        *outFailed = true;
        return nullptr;
    }
    return record->mPropertyList.find(info.mPropertyName.getText());
}

bool cAIConditionTree::select(uint32_t id)
{
    TreeInfo* tree = nullptr;
    for (uint32_t i = 0; i < mTreeNum && !tree; ++i)
        if (mpTreeList[i].mName.mId == id)
            tree = &mpTreeList[i];
    if (!tree || !tree->mpRootNode)
        return false;
    cAIConditionTreeNode& root = *tree->mpRootNode;
    if (!root.evaluate(*this))
        return false;
    mResultType = root.getValueType();
    switch (mResultType) {
        case VALUE_BOOL:
            mResultBool = root.getBool();
            break;
        case VALUE_S32:
            mResultS32 = root.getS32();
            break;
        case VALUE_BIT:
            mResultS32 = root.getBitValue();
            break;
        case VALUE_STATE:
            mResultS32 = root.getState();
            break;
        case VALUE_S64:
            mResultS64 = root.getS64();
            break;
        case VALUE_F32:
            mResultF32 = root.getF32();
            break;
        case VALUE_F64:
            mResultF64 = root.getF64();
            break;
        case VALUE_STRING: {
            const char* text = root.getString();
            if (mResultString.compareText(text) != 0)
                mResultString.assign(text);
            break;
        }
        default:
            mResultType = VALUE_NONE;
            return false;
    }
    return true;
}

bool cAIConditionTree::getResult() const
{
    switch (mResultType) {
        case VALUE_BOOL:
            return mResultBool;
        case VALUE_S32:
        case VALUE_BIT:
            return mResultS32 != 0;
        case VALUE_STATE:
            return mResultS32 == 1;
        case VALUE_S64:
            return mResultS64 != 0;
        default:
            return false;
    }
}
