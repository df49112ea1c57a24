#include "engine/collision/object_copy.h"

#include <gtest/gtest.h>

#include "engine/core/base/array.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/collision/collision_fixture.h"

namespace {

// A reflected leaf object with one value.
class CopyLeaf : public KxObject {
    KX_DTI_DECLARE(CopyLeaf)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "value", value));
    }
    uint32_t value = 0;
};

// The same layout under another class.
class OtherLeaf : public CopyLeaf {
    KX_DTI_DECLARE(OtherLeaf)
};

// A versioned object with an owned object, a reference, an embedded array
// and a resource.
class CopyHolder : public KxObject {
    KX_DTI_DECLARE(CopyHolder)

public:
    ~CopyHolder() override
    {
        delete owned;
        if (resource)
            resource->release();
    }
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_U16>(this, "ver", ver));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "owned", owned));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", reference, KX_PROP_REFERENCE));
        list->addProperty(P::member<P::TYPE_CLASS>(this, "items", items));
        list->addProperty(KxProperty(this, "resource", "resource", &resource, 0, 0));
        list->addProperty(P::member<P::TYPE_U32>(this, "skipped", skipped, KX_PROP_CONFIG));
    }
    uint16_t ver = 0;
    KxObject* owned = nullptr;
    KxObject* reference = nullptr;
    KxArray items;
    cResource* resource = nullptr;
    uint32_t skipped = 0;
};

KX_DTI_DEFINE(CopyLeaf, KxObject, 0, 0)
KX_DTI_DEFINE(OtherLeaf, CopyLeaf, 0, 0)
KX_DTI_DEFINE(CopyHolder, KxObject, 0, 0)

CopyLeaf* leaf(uint32_t value)
{
    auto* l = new CopyLeaf;
    l->value = value;
    return l;
}

using ObjectCopy = CollisionWorld;

TEST_F(ObjectCopy, DifferentClassesAreRefused)
{
    CopyLeaf base;
    OtherLeaf derived;
    derived.value = 7;
    EXPECT_EQ(nCollisionUtil::copyObject(&derived, &base, false, 0), nullptr);
    EXPECT_EQ(nCollisionUtil::copyObject(&base, &derived, false, 0), nullptr);
    EXPECT_EQ(derived.value, 7u);
    EXPECT_EQ(nCollisionUtil::copyObject(nullptr, &base, false, 0), nullptr);
    EXPECT_EQ(nCollisionUtil::cloneObject(nullptr, false, 0), nullptr);
}

TEST_F(ObjectCopy, ArraysOwnedOrShared)
{
    KxArray owning;
    owning.setAutoDelete(true);
    owning.push(leaf(1));
    owning.push(nullptr);
    owning.push(leaf(3));
    KxArray longer;
    longer.setAutoDelete(true);
    for (uint32_t i = 0; i < 5; ++i)
        longer.push(leaf(10 + i));
    KxObject* kept = longer.get(0);
    ASSERT_EQ(nCollisionUtil::copyObject(&owning, &longer, true, 0), &longer);
    ASSERT_EQ(longer.getLength(), 3u) << "surplus elements deleted";
    EXPECT_EQ(longer.get(0), kept) << "same class: copied into";
    EXPECT_EQ(static_cast<CopyLeaf*>(longer.get(0))->value, 1u);
    EXPECT_EQ(longer.get(1), nullptr);
    EXPECT_EQ(static_cast<CopyLeaf*>(longer.get(2))->value, 3u);
    EXPECT_NE(longer.get(2), owning.get(2)) << "own copies";

    KxArray shared;
    shared.push(owning.get(0));
    KxArray target;
    target.setAutoDelete(true);
    target.push(leaf(9));
    ASSERT_EQ(nCollisionUtil::copyObject(&shared, &target, true, 0), &target);
    EXPECT_FALSE(target.isAutoDelete());
    EXPECT_EQ(target.getLength(), 1u);
    EXPECT_EQ(target.getCapacity(), 1u);
    EXPECT_EQ(target.get(0), owning.get(0)) << "the elements are shared";
}

TEST_F(ObjectCopy, MembersReferencesAndResources)
{
    rCollision* first = newResource();
    rCollision* second = newResource();
    CopyLeaf owner;
    CopyHolder source;
    source.ver = 4;
    source.owned = leaf(5);
    source.reference = &owner;
    source.items.setAutoDelete(true);
    source.items.push(leaf(6));
    source.resource = first;
    first->addRef();
    source.skipped = 8;

    CopyHolder destination;
    destination.resource = second;
    second->addRef();
    ASSERT_EQ(nCollisionUtil::copyObject(&source, &destination, false, KX_PROP_CONFIG), &destination);
    EXPECT_EQ(destination.ver, 4u);
    ASSERT_NE(destination.owned, nullptr);
    EXPECT_NE(destination.owned, source.owned) << "an owned member is cloned";
    EXPECT_EQ(static_cast<CopyLeaf*>(destination.owned)->value, 5u);
    EXPECT_EQ(destination.reference, &owner) << "a reference is copied as a pointer";
    ASSERT_EQ(destination.items.getLength(), 1u);
    EXPECT_EQ(static_cast<CopyLeaf*>(destination.items.get(0))->value, 6u);
    EXPECT_EQ(destination.resource, first);
    EXPECT_EQ(first->getRefCount(), 3) << "test, source and destination";
    EXPECT_EQ(second->getRefCount(), 1) << "the destination let go";
    EXPECT_EQ(destination.skipped, 0u) << "skipped by the mask";

    std::unique_ptr<KxObject> clone(nCollisionUtil::cloneObject(&source, false, 0));
    ASSERT_NE(clone, nullptr);
    auto* c = static_cast<CopyHolder*>(clone.get());
    EXPECT_EQ(c->skipped, 8u);
    EXPECT_EQ(c->reference, &owner);
    EXPECT_EQ(first->getRefCount(), 4);

    EXPECT_EQ(nCollisionUtil::getVersion(&source), 4u);
    EXPECT_EQ(nCollisionUtil::getVersion(source.owned), 0u) << "the first member is not \"ver\"";
    EXPECT_EQ(nCollisionUtil::getVersion(nullptr), 0u);
    clone.reset();
    first->release();
    second->release();
}

} // namespace
