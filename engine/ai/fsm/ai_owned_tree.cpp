#include "engine/ai/fsm/ai_owned_tree.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/framework/resource.h"

namespace nAI {

namespace {

// Objects given up while a load runs on this thread.
thread_local std::vector<KxObject*>* tGivenUp = nullptr;
// While a refused load is torn down: objects already gone (or kept), so
// that shared and cyclic references give each object up once.
thread_local std::unordered_set<KxObject*>* tGone = nullptr;

void giveUpNow(KxObject* object)
{
    if (auto* resource = static_cast<cResource*>(object->castTo(&cResource::DTI())))
        resource->release();
    else
        delete object;
}

// Calls visit(child) for every object that object's classref entries hold,
// including those of its embedded class members.
template <class Visit>
void forEachOwned(KxObject* object, Visit&& visit, uint32_t embedDepth = 0)
{
    KxPropertyList list;
    object->registerProperties(&list);
    for (KxProperty* p = list.getTail(); p; p = p->mpPrev) {
        if (p->mType != KxProperty::TYPE_CLASSREF && p->mType != KxProperty::TYPE_CLASS)
            continue;
        const uint32_t count = p->isArray() ? p->getCount() : 1;
        for (uint32_t i = 0; i < count; ++i) {
            p->mIndex = i;
            KxObject* child = p->getData();
            if (!child)
                continue;
            if (p->mType == KxProperty::TYPE_CLASSREF)
                visit(child);
            else if (embedDepth < kMaxOwnedDepth)
                forEachOwned(child, visit, embedDepth + 1);
        }
    }
}

// Every object owned below root, each once; false when one is reached twice
// or the nesting passes the cap.
bool collectTree(KxObject* root, std::unordered_set<KxObject*>& seen)
{
    std::vector<std::pair<KxObject*, uint32_t>> stack{{root, 0}};
    seen.insert(root);
    bool ok = true;
    while (!stack.empty()) {
        const auto entry = stack.back();
        KxObject* const object = entry.first;
        const uint32_t depth = entry.second;
        stack.pop_back();
        forEachOwned(object, [&](KxObject* child) {
            if (!seen.insert(child).second) {
                ok = false;
                return;
            }
            if (depth + 1 > kMaxOwnedDepth)
                ok = false;
            else
                stack.emplace_back(child, depth + 1);
        });
    }
    return ok;
}

} // namespace

void releaseOwned(KxObject* object)
{
    if (!object)
        return;
    if (tGone) {
        if (!tGone->insert(object).second)
            return;
        giveUpNow(object);
        return;
    }
    if (tGivenUp) {
        tGivenUp->push_back(object);
        return;
    }
    giveUpNow(object);
}

void** allocPointerArray(uint32_t n)
{
    auto** items = static_cast<void**>(allocArray(cAIResource::DTI(), std::size_t(n) * sizeof(void*)));
    if (items)
        std::fill_n(items, n, nullptr);
    return items;
}

void freePointerArray(void* p)
{
    freeArray(cAIResource::DTI(), p);
}

bool loadOwnedTree(KxStream* stream, uint32_t format, KxObject* root, void (*clear)(KxObject* root))
{
    clear(root);
    std::vector<KxObject*> givenUp;
    tGivenUp = &givenUp;
    bool ok = false;
    {
        KxQfs qfs(kScriptObjectTable);
        ok = qfs.load(stream, format, root) == root;
    }
    tGivenUp = nullptr;

    std::unordered_set<KxObject*> gone;
    ok = collectTree(root, gone) && ok;
    if (!ok) {
        // Refused: everything the tree holds goes, each object once.
        gone.clear();
        gone.insert(root);
        tGone = &gone;
        clear(root);
        tGone = nullptr;
    }
    // What the load gave up and the tree no longer holds goes now; the
    // given-up objects may still name held ones or each other.
    tGone = &gone;
    for (KxObject* object : givenUp)
        releaseOwned(object);
    tGone = nullptr;
    return ok;
}

} // namespace nAI
