#include "engine/framework/prop_param.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/framework/system.h"

namespace {

// Parameter classes: the version word first (its value and attributes set
// per class), then two values. Instances are counted, so that a test sees
// which objects the resource deletes.
int gLiveParams = 0;

class cPrpParamDesc : public KxObject {
    KX_DTI_DECLARE(cPrpParamDesc)

public:
    cPrpParamDesc() { ++gLiveParams; }
    ~cPrpParamDesc() override { --gLiveParams; }
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        registerVersion(list);
        list->addProperty(P::member<P::TYPE_U32>(this, "mCount", mCount));
        list->addProperty(P::member<P::TYPE_F32>(this, "mScale", mScale));
    }
    virtual void registerVersion(KxPropertyList* list)
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "ver", mVer, KX_PROP_READONLY | 0x2));
    }
    uint16_t mVer = 3;
    uint32_t mCount = 0;
    float mScale = 0.0f;
};

// No version property: format number 0.
class cPrpPlainDesc : public cPrpParamDesc {
    KX_DTI_DECLARE(cPrpPlainDesc)

public:
    void registerVersion(KxPropertyList*) override {}
};

// "ver" without both attribute bits does not count.
class cPrpLooseVerDesc : public cPrpParamDesc {
    KX_DTI_DECLARE(cPrpLooseVerDesc)

public:
    void registerVersion(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "ver", mVer, KX_PROP_READONLY));
    }
};

// "ver" of another width does not count.
class cPrpWideVerDesc : public cPrpParamDesc {
    KX_DTI_DECLARE(cPrpWideVerDesc)

public:
    void registerVersion(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "ver", mWide, KX_PROP_READONLY | 0x2));
    }
    uint32_t mWide = 3;
};

class cPrpAbstractDesc : public KxObject {
    KX_DTI_DECLARE(cPrpAbstractDesc)
};

// A system: a file must never construct one.
class sPrpSystemDesc : public cSystem {
    KX_DTI_DECLARE(sPrpSystemDesc)
};

} // namespace

KX_DTI_DEFINE(cPrpParamDesc, KxObject, 0, 0)
KX_DTI_DEFINE(cPrpPlainDesc, cPrpParamDesc, 0, 0)
KX_DTI_DEFINE(cPrpLooseVerDesc, cPrpParamDesc, 0, 0)
KX_DTI_DEFINE(cPrpWideVerDesc, cPrpParamDesc, 0, 0)
KX_DTI_DEFINE_ABSTRACT(cPrpAbstractDesc, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(sPrpSystemDesc, cSystem, 0, 0)

namespace {

// The QFS header's format field, 12 bytes into a "prp" file.
constexpr size_t kFormatAt = rPropParam::kHeaderSize + 6;

std::string saveBytes(rPropParam& resource)
{
    KxMemoryStream stream;
    EXPECT_TRUE(resource.save(&stream));
    return std::string(static_cast<const char*>(stream.getBuffer()), stream.tell());
}

bool loadBytes(rPropParam& resource, std::string bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + i]);
    return v;
}

void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char(v >> (8 * i));
}

template <class T>
std::string fileOf(uint32_t count, float scale)
{
    rPropParam resource;
    auto* object = new T;
    object->mCount = count;
    object->mScale = scale;
    resource.setEditObject(object);
    return saveBytes(resource);
}

TEST(PropParam, RoundTripsWithTheVersionAsFormatNumber)
{
    struct Case {
        const char* name;
        std::string bytes;
        const KxDTI* type;
        uint16_t version;
    };
    const Case cases[] = {
        {"ver", fileOf<cPrpParamDesc>(7, 2.5f), &cPrpParamDesc::DTI(), 3},
        {"no ver", fileOf<cPrpPlainDesc>(7, 2.5f), &cPrpPlainDesc::DTI(), 0},
        {"ver without both bits", fileOf<cPrpLooseVerDesc>(7, 2.5f), &cPrpLooseVerDesc::DTI(), 0},
        {"ver of 32 bits", fileOf<cPrpWideVerDesc>(7, 2.5f), &cPrpWideVerDesc::DTI(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), kFormatAt + 2);
        EXPECT_EQ(c.bytes.substr(0, 4), "PRPZ");
        EXPECT_EQ(le32(c.bytes, 4), 0x77CED14Cu);
        EXPECT_EQ(le32(c.bytes, 8), c.type->getID());
        EXPECT_EQ(c.bytes.substr(12, 4), std::string("QFS\0", 4));
        EXPECT_EQ(uint8_t(c.bytes[kFormatAt]) | uint8_t(c.bytes[kFormatAt + 1]) << 8, c.version);

        rPropParam loaded;
        ASSERT_TRUE(loadBytes(loaded, c.bytes));
        auto* object = static_cast<cPrpParamDesc*>(loaded.getEditObject());
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->getDTI()->isSameClass(c.type));
        EXPECT_EQ(object->mCount, 7u);
        EXPECT_EQ(object->mScale, 2.5f);
        EXPECT_EQ(loaded.getVersion(), c.version);
        // Saved again, the same bytes.
        EXPECT_EQ(saveBytes(loaded), c.bytes);
    }
    EXPECT_EQ(gLiveParams, 0);
}

TEST(PropParam, RefusedFilesLeaveNoObject)
{
    const std::string good = fileOf<cPrpParamDesc>(1, 1.0f);
    auto patched = [&](size_t at, uint32_t v) {
        std::string s = good;
        put32(s, at, v);
        return s;
    };
    std::string otherFormat = good;
    otherFormat[kFormatAt] = 2; // written for an older layout
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"magic", patched(0, 0x5A505251)},
        {"tag", patched(4, 0x77CED14D)},
        {"unknown class", patched(8, 0x12345678)},
        {"abstract class", patched(8, cPrpAbstractDesc::DTI().getID())},
        {"system class", patched(8, sPrpSystemDesc::DTI().getID())},
        {"class of another layout", patched(8, cPrpPlainDesc::DTI().getID())},
        {"format number", otherFormat},
    };
    rPropParam resource;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loadBytes(resource, good));
        EXPECT_FALSE(loadBytes(resource, c.bytes));
        EXPECT_EQ(resource.getEditObject(), nullptr);
        EXPECT_EQ(gLiveParams, 0);
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(loadBytes(resource, good.substr(0, cut))) << cut;
        EXPECT_EQ(resource.getEditObject(), nullptr) << cut;
    }
    EXPECT_EQ(gLiveParams, 0);
}

TEST(PropParam, ReloadReplacesTheObjectAndUnloadDeletesIt)
{
    rPropParam resource;
    ASSERT_TRUE(loadBytes(resource, fileOf<cPrpParamDesc>(1, 1.0f)));
    KxObject* first = resource.getEditObject();
    ASSERT_TRUE(loadBytes(resource, fileOf<cPrpPlainDesc>(2, 2.0f)));
    EXPECT_NE(resource.getEditObject(), first);
    EXPECT_EQ(gLiveParams, 1); // the first object is gone
    EXPECT_EQ(static_cast<cPrpParamDesc*>(resource.getEditObject())->mCount, 2u);
    resource.unload();
    EXPECT_EQ(resource.getEditObject(), nullptr);
    EXPECT_EQ(gLiveParams, 0);
}

TEST(PropParam, FailedSaveKeepsTheObject)
{
    rPropParam resource;
    KxMemoryStream empty;
    EXPECT_FALSE(resource.save(&empty)); // nothing to save
    EXPECT_EQ(resource.getVersion(), 0u);

    auto* object = new cPrpParamDesc;
    resource.setEditObject(object);
    char block[8] = {};
    KxMemoryStream readOnly(block, sizeof block, KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(resource.save(&readOnly));
    KxMemoryStream tooSmall(block, sizeof block, KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(resource.save(&tooSmall));
    EXPECT_EQ(resource.getEditObject(), object);
    EXPECT_EQ(gLiveParams, 1);
}

TEST(PropParam, RegistersTheObjectAfterTheResourceMembers)
{
    rPropParam resource;
    KxPropertyList list;
    resource.registerProperties(&list);
    const KxProperty* last = list.getHead();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->mName, "mpEditObject");
    EXPECT_EQ(last->mType, KxProperty::TYPE_CLASSREF);
    EXPECT_STREQ(resource.getExtension(), "prp");
}

} // namespace
