#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "game/utility/qo_object.h"

namespace {

class Leaf : public KxObject {
    KX_DTI_DECLARE(Leaf)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mValue", mValue));
    }
    int32_t mValue = 0;
};
KX_DTI_DEFINE(Leaf, KxObject, 0, 0)

// Owns its objects: the setters take what they are given.
class Holder : public KxObject {
    KX_DTI_DECLARE(Holder)

public:
    ~Holder() override
    {
        delete mpChild;
        if (mpResource)
            mpResource->release();
        for (KxObject* leaf : mLeaves)
            delete leaf;
    }
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCount", mCount));
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mTransient", mTransient, KX_PROP_TRANSIENT));
        list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
        list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mValues", mValues));
        list->addProperty(KxProperty::member<KxProperty::TYPE_CLASS>(this, "Embedded", mEmbedded));
        list->addProperty(
            KxProperty::accessor<KxProperty::TYPE_CLASS, &Holder::getChild, &Holder::setChild>(this, "Child"));
        list->addProperty(
            KxProperty::accessor<KxProperty::TYPE_CLASS, &Holder::getResource, &Holder::setResource>(this, "Resource"));
        list->addProperty(
            KxProperty::accessor<KxProperty::TYPE_CLASS, &Holder::getLeaf, &Holder::setLeaf, &Holder::getLeafCount,
                                 &Holder::setLeafCount>(this, "Leaves", KX_PROP_ARRAY));
    }
    KxObject* getChild() const { return mpChild; }
    void setChild(KxObject* child)
    {
        delete mpChild;
        mpChild = child;
    }
    KxObject* getResource() const { return mpResource; }
    void setResource(KxObject* resource)
    {
        if (mpResource)
            mpResource->release();
        mpResource = static_cast<cResource*>(resource);
    }
    KxObject* getLeaf(uint32_t i) const { return i < mLeaves.size() ? mLeaves[i] : nullptr; }
    void setLeaf(KxObject* leaf, uint32_t i)
    {
        if (i < mLeaves.size()) {
            delete mLeaves[i];
            mLeaves[i] = leaf;
        }
    }
    uint32_t getLeafCount() const { return static_cast<uint32_t>(mLeaves.size()); }
    void setLeafCount(uint32_t n)
    {
        while (mLeaves.size() > n) {
            delete mLeaves.back();
            mLeaves.pop_back();
        }
        mLeaves.resize(n, nullptr);
    }

    uint32_t mCount = 0;
    uint32_t mTransient = 0;
    KxString mName;
    float mValues[3] = {};
    Leaf mEmbedded;
    KxObject* mpChild = nullptr;
    cResource* mpResource = nullptr;
    std::vector<KxObject*> mLeaves;
};
KX_DTI_DEFINE(Holder, KxObject, 0, 0)

// Another class with some of the same names.
class OtherHolder : public KxObject {
    KX_DTI_DECLARE(OtherHolder)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mCount", mCount));
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mTransient", mTransient));
    }
    KxString mName;
    int32_t mCount = 0;
    uint32_t mTransient = 0;
};
KX_DTI_DEFINE(OtherHolder, KxObject, 0, 0)

Leaf* leaf(int32_t value)
{
    auto* l = new Leaf;
    l->mValue = value;
    return l;
}

TEST(QoObject, CopiesByNameAcrossClassesAndSkipsByMask)
{
    Holder source;
    source.mCount = 4;
    source.mTransient = 9;
    source.mName = "crate";
    OtherHolder other;
    other.mCount = -1;
    qoObject::copyProperties(other, source, KX_PROP_TRANSIENT);
    EXPECT_STREQ(other.mName.getText(), "crate");
    EXPECT_EQ(other.mCount, -1) << "same name, other type: left alone";
    EXPECT_EQ(other.mTransient, 0u) << "the source entry's attribute meets the mask";
    qoObject::copyProperties(other, source, 0);
    EXPECT_EQ(other.mTransient, 9u);
    Holder back;
    back.mTransient = 5;
    qoObject::copyProperties(back, other, KX_PROP_TRANSIENT);
    EXPECT_EQ(back.mTransient, 5u) << "the destination entry's attribute meets the mask";
    EXPECT_STREQ(back.mName.getText(), "crate");
}

TEST(QoObject, ObjectsAreDeepCopiesAndResourcesAreShared)
{
    auto* resource = new cResource;
    Holder source;
    source.mValues[2] = 1.5f;
    source.mEmbedded.mValue = 3;
    source.setChild(leaf(11));
    source.setResource(resource); // the source holds the one reference
    source.setLeafCount(2);
    source.setLeaf(leaf(21), 0);
    source.setLeaf(leaf(22), 1);

    auto* oldResource = new cResource;
    oldResource->addRef(); // the test keeps one to see it given back
    {
        Holder copy;
        copy.setResource(oldResource);
        copy.setLeafCount(3);
        copy.setLeaf(leaf(99), 0);
        qoObject::copyProperties(copy, source, 0);
        EXPECT_EQ(copy.mValues[2], 1.5f);
        EXPECT_EQ(copy.mEmbedded.mValue, 3);
        ASSERT_NE(copy.mpChild, nullptr);
        EXPECT_NE(copy.mpChild, source.mpChild) << "a new instance";
        EXPECT_EQ(static_cast<Leaf*>(copy.mpChild)->mValue, 11);
        EXPECT_EQ(copy.mpResource, resource);
        EXPECT_EQ(resource->getRefCount(), 2) << "shared with one more reference";
        EXPECT_EQ(oldResource->getRefCount(), 1) << "the replaced resource was given back";
        ASSERT_EQ(copy.mLeaves.size(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_NE(copy.mLeaves[i], source.mLeaves[i]);
            EXPECT_EQ(static_cast<Leaf*>(copy.mLeaves[i])->mValue, static_cast<Leaf*>(source.mLeaves[i])->mValue);
        }
    }
    EXPECT_EQ(resource->getRefCount(), 1);
    oldResource->release();
}

} // namespace
