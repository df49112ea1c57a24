#include "engine/core/base/tree.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxTree, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(KxTree::Node, "KxTree::Node", KxObject, 0, 0, KxDTIFor<KxTree::Node>)

KxTree::~KxTree()
{
    if (mbOwnRoot)
        delete mpRoot;
    mpRoot = nullptr;
}

KxTree::Node::~Node()
{
    if (mbDeleteObject)
        delete mpObject;
    mpObject = nullptr;
    // Owned siblings go one after another rather than each from inside the
    // previous one's destructor: a long sibling list must not exhaust the
    // stack.
    Node* next = mbDeleteNext ? mpNext : nullptr;
    mpNext = nullptr;
    while (next) {
        Node* after = next->mbDeleteNext ? next->mpNext : nullptr;
        next->mpNext = nullptr;
        delete next;
        next = after;
    }
    if (mbDeleteChild)
        delete mpChild;
    mpChild = nullptr;
}

void KxTree::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpRoot", mpRoot));
}

void KxTree::Node::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    // 0x0004 marks an object-reference member for tools.
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpObject", mpObject, 0x0004));
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpParent", mpParent, KX_PROP_REFERENCE));
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpChild", mpChild));
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpBack", mpBack, KX_PROP_REFERENCE));
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpNext", mpNext));
}
