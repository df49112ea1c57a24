#include "engine/gui/gui_inst_animation.h"

#include <vector>

#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_obj_null.h"
#include "engine/gui/gui_obj_root.h"

namespace {

constexpr uint32_t kLayout3D = 1u << 1;

// An object of the record's class when that is a creatable layout object of
// the right place (a root at the top, no root below it); else the
// fallback of the place.
cGUIObject* createObject(const KxDTI* type, bool top)
{
    const KxDTI& fallback = top ? cGUIObjRoot::DTI() : cGUIObjNull::DTI();
    const bool fits = type && type->isKindOf(&cGUIObject::DTI()) && type->isKindOf(&cGUIObjRoot::DTI()) == top;
    KxObject* object = fits ? type->createInstance() : nullptr;
    if (!object)
        object = fallback.createInstance();
    return static_cast<cGUIObject*>(object);
}

// The record's links, checked: every link stays inside the record's
// objects and the objects form one tree under the first, each reached
// exactly once. link[i] gives (first child, next sibling) as local indices.
bool checkLinks(const rGUI& layout, const rGUI::Animation& animation, std::vector<int32_t>& child,
                std::vector<int32_t>& next)
{
    const uint32_t n = animation.mObjectNum;
    child.assign(n, -1);
    next.assign(n, -1);
    auto local = [&](int32_t absolute, int32_t* out) {
        if (absolute == -1)
            return true;
        const int64_t i = int64_t(absolute) - int64_t(animation.mFirstObject);
        if (i < 0 || i >= int64_t(n))
            return false;
        *out = int32_t(i);
        return true;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Object* record = layout.getObject(animation.mFirstObject + i);
        if (!record || !local(record->mChild, &child[i]) || !local(record->mNext, &next[i]))
            return false;
    }
    if (next[0] != -1)
        return false;
    std::vector<bool> seen(n, false);
    std::vector<int32_t> stack{0};
    uint32_t reached = 0;
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        if (seen[i])
            return false;
        seen[i] = true;
        ++reached;
        if (child[i] != -1)
            stack.push_back(child[i]);
        if (next[i] != -1)
            stack.push_back(next[i]);
    }
    return reached == n;
}

} // namespace

cGUIObjRoot* cGUIInstAnimation::buildTree(uGUI* unit, rGUI* layout, uint32_t animationId)
{
    if (!layout)
        return nullptr;
    uint32_t index = 0;
    const rGUI::Animation* animation = layout->findAnimation(animationId, &index);
    if (!animation || animation->mObjectNum == 0)
        return nullptr;
    std::vector<int32_t> child, next;
    if (!checkLinks(*layout, *animation, child, next))
        return nullptr;

    const uint32_t n = animation->mObjectNum;
    auto* root = static_cast<cGUIObjRoot*>(createObject(layout->getObject(animation->mFirstObject)->mpClass, true));
    if (!root)
        return nullptr;
    auto** objects = static_cast<cGUIObject**>(root->allocWork(n * uint32_t(sizeof(cGUIObject*))));
    if (!objects || !root->setupWork(*animation)) {
        root->freeWork(objects);
        delete root;
        return nullptr;
    }
    objects[0] = root;
    for (uint32_t i = 1; i < n; ++i)
        objects[i] = nullptr;
    root->setObjects(objects, n);
    root->setAnimationId(animation->mId);
    root->setSequenceTable(animation->mFirstSequence, animation->mSequenceNum);

    // Objects not yet linked are deleted here; once linked the root owns them.
    auto fail = [&]() {
        for (uint32_t i = 1; i < n; ++i)
            delete objects[i];
        root->setObjects(objects, 1);
        delete root;
        return nullptr;
    };
    const bool is3D = (layout->getAttributes() & kLayout3D) != 0;
    cGUIObject::Binding* bindings = root->getBindingStorage();
    for (uint32_t i = 0; i < n; ++i) {
        const rGUI::Object* record = layout->getObject(animation->mFirstObject + i);
        cGUIObject* object = i == 0 ? root : createObject(record->mpClass, false);
        if (!object)
            return fail();
        objects[i] = object;
        object->setOwner(unit);
        object->setLayout(layout);
        object->setId(record->mId);
        if (is3D)
            object->setFlags(cGUIObject::FLAG_3D);
        else
            object->clearFlags(cGUIObject::FLAG_3D);
        // The load checked that the slots of all objects fit the storage.
        object->setBindings(record, record->mSlotNum ? bindings : nullptr);
        if (record->mSlotNum)
            bindings += record->mSlotNum;
    }
    // Each object's children are linked as one chain, so every sibling takes
    // the parent of its place.
    for (uint32_t i = 0; i < n; ++i) {
        if (child[i] == -1)
            continue;
        objects[i]->setFirstChild(objects[child[i]]);
        for (int32_t c = child[i]; next[c] != -1; c = next[c])
            objects[c]->setNextSibling(objects[next[c]]);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (const uint8_t* extra = layout->getObject(animation->mFirstObject + i)->mpExtra)
            objects[i]->setExtraData(extra);
    return root;
}
