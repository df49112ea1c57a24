#include "engine/core/property/dti_array.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxDtiArray, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(KxDtiArray::DtiSave, "KxDtiArray::DtiSave", KxObject, 0, 0, KxDTIFor<KxDtiArray::DtiSave>)
KX_DTI_DEFINE_RECORD(KxDtiArray::DtiSearchParam, "KxDtiArray::DtiSearchParam", KxObject, 0, 0,
                     KxDTIFor<KxDtiArray::DtiSearchParam>)

namespace {

// Property names in the engine's Shift-JIS text.
// "DTI名称ネストスペースON/OFF": nesting spaces before class names on/off.
constexpr const char kNestSpaceName[] = "DTI\x96\xBC\x8F\xCC\x83\x6C\x83\x58\x83\x67\x83\x58\x83\x79\x81\x5B\x83\x58"
                                        "ON/OFF";
// "DTI名称ソートON/OFF": sort class names on/off.
constexpr const char kSortName[] = "DTI\x96\xBC\x8F\xCC\x83\x5C\x81\x5B\x83\x67"
                                   "ON/OFF";
// "DTI検索ネスト": search nesting.
constexpr const char kSearchDepthName[] = "DTI\x8C\x9F\x8D\xF5\x83\x6C\x83\x58\x83\x67";
// "抽象クラスを対象に含める": include abstract classes.
constexpr const char kIncludeAbstractName[] =
    "\x92\x8A\x8F\xDB\x83\x4E\x83\x89\x83\x58\x82\xF0\x91\xCE\x8F\xDB\x82\xC9\x8A\xDC\x82\xDF\x82\xE9";
// "隠しクラスも対象に含める": include hidden classes as well.
constexpr const char kIncludeHiddenName[] =
    "\x89\x42\x82\xB5\x83\x4E\x83\x89\x83\x58\x82\xE0\x91\xCE\x8F\xDB\x82\xC9\x8A\xDC\x82\xDF\x82\xE9";

struct Pending {
    KxDTI* record;
    int32_t depth;
};

struct SortContext {
    KxDtiArray::SortComparator comparator;
    KxObject* sortObject;
    uint32_t sortData;
};

// The array's sort moves an entry down while this is false.
bool keepAfter(KxObject* x, KxObject* y, void* user)
{
    const auto* context = static_cast<const SortContext*>(user);
    return !context->comparator(context->sortObject, static_cast<KxDtiArray::DtiSave*>(x),
                                static_cast<KxDtiArray::DtiSave*>(y), context->sortData);
}

} // namespace

void KxDtiArray::DtiSave::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_STRING, &DtiSave::getName, &DtiSave::setName>(
        this, "Name", KX_PROP_READONLY));
}

const char* KxDtiArray::DtiSave::getName() const
{
    return mpDti && mpDti->getName() ? mpDti->getName() : "";
}

KxDtiArray::DtiSearchParam::DtiSearchParam() : mpSaveType(&DtiSave::DTI()) {}

void KxDtiArray::DtiSearchParam::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, kNestSpaceName, mbNestSpace));
    list->addProperty(P::member<P::TYPE_BOOL>(this, kSortName, mbSort));
    list->addProperty(P::member<P::TYPE_S32>(this, kSearchDepthName, mSearchDepth));
    list->addProperty(P::member<P::TYPE_BOOL>(this, kIncludeAbstractName, mbIncludeAbstract));
    list->addProperty(P::member<P::TYPE_BOOL>(this, kIncludeHiddenName, mbIncludeHidden));
}

KxDtiArray::KxDtiArray() : KxDtiArray(&DTI(), nullptr, nullptr, nullptr) {}

KxDtiArray::KxDtiArray(KxDTI* root, KxObject* filterObject, Filter filter, const DtiSearchParam* param)
    : mpFilterObject(filterObject), mpFilter(filter)
{
    mDtiArray.setAutoDelete(true);
    if (param)
        mDtiSearchParam = *param;
    for (const KxDTI* r = root; r; r = r->getParent())
        if (r->isSameClass(&DTI()))
            return;
    build(root);
}

KxDtiArray::~KxDtiArray() = default;

void KxDtiArray::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mDtiSearchParam", mDtiSearchParam));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "DtiArray", mDtiArray));
}

void KxDtiArray::search(KxDTI* root, KxObject* filterObject, Filter filter, const DtiSearchParam* param)
{
    mDtiArray.clear(true);
    mpFilterObject = filterObject;
    mpFilter = filter;
    if (param)
        mDtiSearchParam = *param;
    build(root);
}

KxDTI* KxDtiArray::getDti(uint32_t i) const
{
    const DtiSave* save = getAt(i);
    return save ? save->mpDti : nullptr;
}

uint32_t KxDtiArray::countNodes(const KxDTI* first, int32_t level, int32_t maxDepth)
{
    if (maxDepth >= 0 && level >= maxDepth)
        return 0;
    uint32_t n = 0;
    for (const KxDTI* r = first; r; r = r->getNext()) {
        ++n;
        if (r->getChild())
            n += countNodes(r->getChild(), level + 1, maxDepth);
    }
    return n;
}

void KxDtiArray::build(KxDTI* root)
{
    if (!root)
        return;
    const DtiSearchParam& param = mDtiSearchParam;
    const bool useFilter = mpFilterObject && mpFilter;
    const int32_t maxDepth = param.mSearchDepth;
    // The root itself is always visited, even when the depth counts none.
    uint32_t n = countNodes(root, 0, maxDepth);
    if (n == 0)
        n = 1;

    KxAllocator* allocator = DTI().getAllocator();
    auto* stack = static_cast<Pending*>(allocator->allocate(n * sizeof(Pending), 16));
    auto* children = static_cast<KxDTI**>(allocator->allocate(n * sizeof(KxDTI*), 16));
    if (stack && children) {
        uint32_t top = 0;
        stack[top++] = {root, 0};
        while (top > 0) {
            const Pending p = stack[--top];
            bool keep = true;
            if (p.record->isAbstract())
                keep = param.mbIncludeAbstract;
            else if (p.record->isHidden())
                keep = param.mbIncludeHidden;
            if (keep && (!useFilter || mpFilter(mpFilterObject, p.record)))
                addEntry(p.record, p.depth);
            if (maxDepth >= 0 && p.depth + 1 >= maxDepth)
                continue;
            // Pushed in reverse so that they come off in sibling order.
            uint32_t count = 0;
            for (KxDTI* c = p.record->getChild(); c && count < n; c = c->getNext())
                children[count++] = c;
            while (count > 0 && top < n)
                stack[top++] = {children[--count], p.depth + 1};
        }
    }
    allocator->free(stack);
    allocator->free(children);

    if (param.mbSort) {
        if (param.mpSortObject && param.mpSortComparator)
            sort(param.mpSortComparator, param.mpSortObject, param.mSortData);
        else
            sort(&lessByName, nullptr, 0);
    }
}

void KxDtiArray::addEntry(KxDTI* record, int32_t depth)
{
    const KxDTI* saveType = mDtiSearchParam.mpSaveType;
    KxObject* object = saveType ? saveType->createInstance() : nullptr;
    if (!object)
        return;
    if (!object->isKindOf(&DtiSave::DTI())) {
        delete object;
        return;
    }
    auto* save = static_cast<DtiSave*>(object);
    if (!mDtiArray.push(save)) {
        delete save;
        return;
    }
    save->mpDti = record;
    save->mDepth = depth;
    save->onFound();
}

void KxDtiArray::sort(SortComparator comparator, KxObject* sortObject, uint32_t sortData)
{
    SortContext context{comparator, sortObject, sortData};
    mDtiArray.sort(&keepAfter, &context);
}

bool KxDtiArray::lessByName(KxObject*, DtiSave* a, DtiSave* b, uint32_t)
{
    // strcmp compares as unsigned bytes.
    return std::strcmp(a ? a->getName() : "", b ? b->getName() : "") < 0;
}
