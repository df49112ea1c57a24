#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/core/property/test_resource_type.h"

namespace {

using P = KxProperty;

// Plain storage for one value of any layout, zeroed.
struct alignas(16) Slot {
    uint8_t bytes[96] = {};
    template <class T>
    T& as()
    {
        return *reinterpret_cast<T*>(bytes);
    }
};

P entry(uint16_t type, Slot& slot)
{
    return P::initMember(nullptr, type, "v", slot.bytes);
}

TEST(KxPropertyCopy, SameTypeCopiesBitForBitAndOtherTypesNothing)
{
    Slot from, to;
    const float negativeZero = -0.0f;
    from.as<float>() = negativeZero;
    to.as<float>() = 5.0f;
    entry(P::TYPE_F32, to).copyValue(entry(P::TYPE_S32, from));
    EXPECT_EQ(to.as<float>(), 5.0f) << "codes differ";
    entry(P::TYPE_F32, to).copyValue(entry(P::TYPE_F32, from));
    EXPECT_EQ(std::memcmp(to.bytes, &negativeZero, 4), 0);

    // Codes that carry nothing to copy.
    const uint16_t nothingToCopy[] = {P::TYPE_UNDEFINED, P::TYPE_CLASSREF, P::TYPE_GROUP,
                                      P::TYPE_ENUMLIST,  P::TYPE_EVENT64,  129};
    for (uint16_t type : nothingToCopy) {
        Slot a, b;
        a.as<uint64_t>() = 0x1122334455667788ull;
        b.as<uint64_t>() = 7;
        entry(type, b).copyValue(entry(type, a));
        EXPECT_EQ(b.as<uint64_t>(), 7u) << type;
    }

    // Plain layouts move their whole stride.
    Slot osc;
    osc.as<KxOscillator>() = KxOscillator();
    osc.as<KxOscillator>().set(KxOscillator::SQUARE, 1.0f, 2.0f, 3.0f);
    Slot oscCopy;
    entry(P::TYPE_OSCILLATOR, oscCopy).copyValue(entry(P::TYPE_OSCILLATOR, osc));
    EXPECT_EQ(std::memcmp(oscCopy.bytes, osc.bytes, sizeof(KxOscillator)), 0);
}

class CountingHost : public KxObject {
public:
    float get() const
    {
        ++mGetCalls;
        return mValue;
    }
    void set(float v) { mValue = v; }
    float mValue = 1.0f;
    mutable int mGetCalls = 0;
};

TEST(KxPropertyCopy, AccessorWithoutSetterIsLeftAloneAndNotRead)
{
    CountingHost dst;
    Slot from;
    from.as<float>() = 9.0f;
    const P readOnly = P::accessor<P::TYPE_F32, &CountingHost::get>(&dst, "v");
    readOnly.copyValue(entry(P::TYPE_F32, from));
    EXPECT_EQ(dst.mValue, 1.0f);
    EXPECT_EQ(dst.mGetCalls, 0);

    const P writable = P::accessor<P::TYPE_F32, &CountingHost::get, &CountingHost::set>(&dst, "v");
    writable.copyValue(entry(P::TYPE_F32, from));
    EXPECT_EQ(dst.mValue, 9.0f);
    EXPECT_EQ(dst.mGetCalls, 0);
}

TEST(KxPropertyCopy, StringCopyHoldsABlockOfItsOwn)
{
    auto* source = new KxString("shared text");
    KxString destination;
    const P from = P::initString(nullptr, "s", source);
    const P to = P::initString(nullptr, "s", &destination);
    to.copyValue(from);
    EXPECT_EQ(source->getReferenceCount(), 1u);
    EXPECT_EQ(destination.getReferenceCount(), 1u);
    delete source;
    EXPECT_STREQ(destination.getText(), "shared text");
}

class ObjectHolder : public KxObject {
public:
    KxObject* getTarget() const { return mpTarget; }
    void setTarget(KxObject* target) { mpTarget = target; }
    KxObject mEmbedded;
    KxObject* mpTarget = nullptr;
};

TEST(KxPropertyCopy, ClassValuesGoOnlyToSetters)
{
    ObjectHolder a, b;
    const P accessorTo = P::accessor<P::TYPE_CLASS, &ObjectHolder::getTarget, &ObjectHolder::setTarget>(&b, "t");
    accessorTo.copyValue(P::member<P::TYPE_CLASS>(&a, "mEmbedded", a.mEmbedded));
    EXPECT_EQ(b.mpTarget, &a.mEmbedded);

    const P embeddedTo = P::member<P::TYPE_CLASS>(&b, "mEmbedded", b.mEmbedded);
    embeddedTo.copyValue(P::member<P::TYPE_CLASS>(&a, "mEmbedded", a.mEmbedded));
    EXPECT_EQ(embeddedTo.getData(), &b.mEmbedded);

    // References are not copied.
    a.mpTarget = &a;
    const P refTo = P::member<P::TYPE_CLASSREF>(&b, "mpTarget", b.mpTarget);
    refTo.copyValue(P::member<P::TYPE_CLASSREF>(&a, "mpTarget", a.mpTarget));
    EXPECT_EQ(b.mpTarget, &a.mEmbedded);
}

TEST(KxPropertyCopy, VectorsKeepZeroFourthFloatsAndMatricesPassThroughTheView)
{
    Slot from, to;
    const float v[4] = {1.0f, 2.0f, 3.0f, 7.0f};
    std::memcpy(from.bytes, v, 16);
    entry(P::TYPE_VECTOR3, to).copyValue(entry(P::TYPE_VECTOR3, from));
    EXPECT_EQ(to.as<KxVector4>().z, 3.0f);
    EXPECT_EQ(to.as<KxVector4>().w, 0.0f);

    Slot m3, m3copy;
    for (int i = 0; i < 12; ++i)
        reinterpret_cast<float*>(m3.bytes)[i] = static_cast<float>(i + 1);
    reinterpret_cast<float*>(m3copy.bytes)[3] = 42.0f;
    entry(P::TYPE_MATRIX33, m3copy).copyValue(entry(P::TYPE_MATRIX33, m3));
    const float* out = reinterpret_cast<const float*>(m3copy.bytes);
    // x axis, y axis and translation survive; the third float of the
    // translation row is 1; the fourth floats of a member are untouched.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 42.0f);
    EXPECT_EQ(out[5], 6.0f);
    EXPECT_EQ(out[8], 9.0f);
    EXPECT_EQ(out[9], 10.0f);
    EXPECT_EQ(out[10], 1.0f);
}

TEST(KxPropertyCopy, CustomValuesTravelAsKeyTextPairs)
{
    test_resource::registered();
    KxObject owner;
    KxObject* from = &test_resource::gTable[1];
    KxObject* to = nullptr;
    const P source(&owner, "mpRes", "resource", &from, 0, 0);
    const P destination(&owner, "mpRes", "resource", &to, 0, 0);
    destination.copyValue(source);
    EXPECT_EQ(to, &test_resource::gTable[1]);

    from = nullptr;
    destination.copyValue(source);
    EXPECT_EQ(to, nullptr) << "\"null\" finds nothing";
}

TEST(KxPropertyView, IntegerView)
{
    struct Case {
        uint16_t type;
        uint64_t stored;
        int32_t expected;
    };
    auto bitsOf = [](auto v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(v));
        return bits;
    };
    const Case cases[] = {
        {P::TYPE_S16, 0xFFFE, -2},
        {P::TYPE_U16, 0xFFFE, 65534},
        {P::TYPE_S8, 0xFD, -3},
        {P::TYPE_U8, 0xFD, 253},
        {P::TYPE_BOOL, 1, 1},
        {P::TYPE_U32, 0xFFFFFFFF, -1},
        {P::TYPE_U64, (1ull << 32) + 5, 5},
        {P::TYPE_S64, 0xFFFFFFFF00000007ull, 7},
        {P::TYPE_F32, bitsOf(-2.7f), -2},
        {P::TYPE_F64, bitsOf(2.9), 2},
        {P::TYPE_F64, bitsOf(1e20), INT32_MAX},
        {P::TYPE_F32, bitsOf(std::numeric_limits<float>::quiet_NaN()), 0},
        {P::TYPE_VECTOR3, 5, 0},
    };
    for (const Case& c : cases) {
        Slot s;
        s.as<uint64_t>() = c.stored;
        EXPECT_EQ(entry(c.type, s).getAsInt(), c.expected) << P::getTypeName(c.type);
    }
}

TEST(KxPropertyView, IntegerViewWrites)
{
    struct Case {
        uint16_t type;
        int32_t value;
        uint64_t expected;
    };
    const Case cases[] = {
        {P::TYPE_U64, -1, ~0ull},      {P::TYPE_S64, -2, 0xFFFFFFFFFFFFFFFEull},
        {P::TYPE_BOOL, 5, 1},          {P::TYPE_BOOL, 0, 0},
        {P::TYPE_U8, 0x1FF, 0xFF},     {P::TYPE_S16, -2, 0xFFFE},
        {P::TYPE_U32, -1, 0xFFFFFFFF}, {P::TYPE_VECTOR3, 5, 0x5A5A5A5A5A5A5A5Aull},
    };
    for (const Case& c : cases) {
        Slot s;
        s.as<uint64_t>() = 0x5A5A5A5A5A5A5A5Aull;
        if (P::getStride(c.type) > 0 && P::getStride(c.type) < 8)
            s.as<uint64_t>() = 0;
        entry(c.type, s).setAsInt(c.value);
        EXPECT_EQ(s.as<uint64_t>(), c.expected) << P::getTypeName(c.type);
    }
    Slot f;
    entry(P::TYPE_F32, f).setAsInt(-3);
    EXPECT_EQ(f.as<float>(), -3.0f);
    entry(P::TYPE_F64, f).setAsInt(7);
    EXPECT_EQ(f.as<double>(), 7.0);
}

TEST(KxPropertyView, RealView)
{
    Slot s;
    s.as<float>() = 1.5f;
    EXPECT_EQ(entry(P::TYPE_F32, s).getAsReal(), 1.5);
    s.as<double>() = 0.1;
    EXPECT_EQ(entry(P::TYPE_F64, s).getAsReal(), 0.1);
    EXPECT_EQ(entry(P::TYPE_S32, s).getAsReal(), 0.0);

    entry(P::TYPE_F64, s).setAsReal(0.1f);
    EXPECT_EQ(s.as<double>(), static_cast<double>(0.1f));
    entry(P::TYPE_F32, s).setAsReal(2.5f);
    EXPECT_EQ(s.as<float>(), 2.5f);
    s.as<int32_t>() = 4;
    entry(P::TYPE_S32, s).setAsReal(9.0f);
    EXPECT_EQ(s.as<int32_t>(), 4);
}

void expectVector(const KxVector4& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    EXPECT_FLOAT_EQ(v.w, w) << what;
}

TEST(KxPropertyView, FourFloatViewReads)
{
    struct Case {
        uint16_t type;
        float stored[4];
        KxVector4 expected;
    };
    const Case cases[] = {
        {P::TYPE_FLOAT2, {1, 2, 3, 4}, {1, 2, 0, 0}},
        {P::TYPE_VECTOR2, {1, 2, 3, 4}, {1, 2, 0, 0}},
        {P::TYPE_EASECURVE, {0.25f, 0.75f, 3, 4}, {0.25f, 0.75f, 0, 0}},
        {P::TYPE_FLOAT3, {1, 2, 3, 4}, {1, 2, 3, 0}},
        {P::TYPE_VECTOR3, {1, 2, 3, 4}, {1, 2, 3, 0}},
        {P::TYPE_FLOAT4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {P::TYPE_VECTOR4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {P::TYPE_SPHERE, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {P::TYPE_RANGEF, {2, 3, 0, 0}, {2, 5, 0, 0}},
        {P::TYPE_QUATERNION, {1, 2, 3, 4}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Slot s;
        std::memcpy(s.bytes, c.stored, 16);
        const KxVector4& e = c.expected;
        expectVector(entry(c.type, s).getAsVector4(), e.x, e.y, e.z, e.w, P::getTypeName(c.type));
    }

    Slot range;
    range.as<KxRange>() = KxRange(5, 2);
    expectVector(entry(P::TYPE_RANGE, range).getAsVector4(), 2, 5, 0, 0, "range");
    Slot range16;
    range16.as<KxPropertyValue::RangeU16>() = P::makeRangeU16(5, 2);
    expectVector(entry(P::TYPE_RANGEU16, range16).getAsVector4(), 2, 5, 0, 0, "rangeu16");

    Slot color;
    color.as<KxColor>() = KxColor{255, 0, 51, 128};
    const KxVector4 c = entry(P::TYPE_COLOR, color).getAsVector4();
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_FLOAT_EQ(c.z, 0.2f);
    EXPECT_NEAR(c.w, 0.50196f, 1e-5f);
}

TEST(KxPropertyView, FourFloatViewWrites)
{
    const KxVector4 in(5.7f, 2.2f, 3.0f, 9.0f);
    struct Case {
        uint16_t type;
        float expected[4];
    };
    // Slots start as 8 so that untouched floats show.
    const Case cases[] = {
        {P::TYPE_FLOAT2, {5.7f, 2.2f, 8, 8}}, {P::TYPE_EASECURVE, {5.7f, 2.2f, 8, 8}},
        {P::TYPE_FLOAT3, {5.7f, 2.2f, 3, 8}}, {P::TYPE_VECTOR3, {5.7f, 2.2f, 3, 0}},
        {P::TYPE_FLOAT4, {5.7f, 2.2f, 3, 9}}, {P::TYPE_SPHERE, {5.7f, 2.2f, 3, 9}},
        {P::TYPE_RANGEF, {2.2f, 3.5f, 8, 8}}, {P::TYPE_QUATERNION, {8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        Slot s;
        for (int i = 0; i < 4; ++i)
            reinterpret_cast<float*>(s.bytes)[i] = 8.0f;
        entry(c.type, s).setFromVector4(in);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(reinterpret_cast<float*>(s.bytes)[i], c.expected[i]) << P::getTypeName(c.type) << " " << i;
    }

    // Ranges from (5, 2): start 2, length 3, after truncation toward zero.
    Slot range;
    entry(P::TYPE_RANGE, range).setFromVector4({5.9f, 2.1f, 0, 0});
    EXPECT_EQ(range.as<KxRange>(), KxRange(2, 5));
    EXPECT_EQ(range.as<KxRange>().length, 3);
    Slot range16;
    entry(P::TYPE_RANGEU16, range16).setFromVector4({5, 2, 0, 0});
    EXPECT_EQ(range16.as<KxPropertyValue::RangeU16>().start, 2);
    EXPECT_EQ(range16.as<KxPropertyValue::RangeU16>().length, 3);

    Slot color;
    entry(P::TYPE_COLOR, color).setFromVector4({1.5f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(color.as<KxColor>(), (KxColor{255, 127, 0, 255}));
    entry(P::TYPE_COLOR, color).setFromVector4({-0.5f, 0.2f, 0.0f, 1.0f});
    EXPECT_EQ(color.as<KxColor>().r, 0) << "negative components clamp at 0";
}

class Vector3Host : public KxObject {
public:
    KxVector3 get() const { return mValue; }
    void set(const KxVector3& v) { mW = v.w; }
    KxVector3 mValue;
    float mW = -1.0f;
};

TEST(KxPropertyView, Vector3SetterSeesTheGivenFourthFloat)
{
    Vector3Host h;
    const P p = P::accessor<P::TYPE_VECTOR3, &Vector3Host::get, &Vector3Host::set>(&h, "v");
    p.setFromVector4({1, 2, 3, 4});
    EXPECT_EQ(h.mW, 4.0f);
}

TEST(KxPropertyView, MatrixViewReads)
{
    Slot s;
    float* a = reinterpret_cast<float*>(s.bytes);
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<float>(i);
    struct Case {
        uint16_t type;
        float rows[4][4];
    };
    const Case cases[] = {
        {P::TYPE_FLOAT4X3, {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {9, 10, 11, 1}}},
        {P::TYPE_FLOAT3X3, {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {0, 0, 0, 1}}},
        {P::TYPE_FLOAT3X4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {0, 0, 0, 1}}},
        {P::TYPE_MATRIX33, {{0, 1, 0, 0}, {4, 5, 0, 0}, {0, 0, 1, 0}, {8, 9, 0, 1}}},
        {P::TYPE_MATRIX44, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        {P::TYPE_FLOAT4X4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        {P::TYPE_HERMITECURVE, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}},
        {P::TYPE_VECTOR3, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        const KxMatrix44 m = entry(c.type, s).getMatrix44();
        EXPECT_EQ(std::memcmp(m.m, c.rows, 64), 0) << P::getTypeName(c.type);
    }
}

TEST(KxPropertyView, MatrixViewWrites)
{
    KxMatrix44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = static_cast<float>(r * 4 + c + 1);
    struct Case {
        uint16_t type;
        uint32_t count;
        float expected[16];
    };
    // Slots start as -1 so that untouched floats show.
    const Case cases[] = {
        {P::TYPE_FLOAT3X3, 10, {1, 2, 3, 5, 6, 7, 9, 10, 11, -1}},
        {P::TYPE_FLOAT4X3, 13, {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1}},
        {P::TYPE_FLOAT3X4, 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1}},
        {P::TYPE_MATRIX33, 12, {1, 2, 0, -1, 5, 6, 0, -1, 13, 14, 1, -1}},
        {P::TYPE_MATRIX44, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {P::TYPE_VECTOR4, 4, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Slot s;
        float* a = reinterpret_cast<float*>(s.bytes);
        for (int i = 0; i < 16; ++i)
            a[i] = -1.0f;
        entry(c.type, s).setMatrix44(m);
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(a[i], c.expected[i]) << P::getTypeName(c.type) << " " << i;
    }
}

// Three rows of four floats, as a matrix33 accessor hands them over.
struct Rows3 {
    float f[12];
};

class Matrix33Host : public KxObject {
public:
    Rows3 get() const { return mLast; }
    void set(const Rows3& v) { mLast = v; }
    Rows3 mLast{};
};

TEST(KxPropertyView, Matrix33SetterGetsZeroFourthFloats)
{
    Matrix33Host h;
    for (float& f : h.mLast.f)
        f = -1.0f;
    KxMatrix44 m;
    m.m[0][0] = 2.0f;
    m.m[3][1] = 5.0f;
    P::accessor<P::TYPE_MATRIX33, &Matrix33Host::get, &Matrix33Host::set>(&h, "m").setMatrix44(m);
    const float expected[12] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0};
    EXPECT_EQ(std::memcmp(h.mLast.f, expected, sizeof(expected)), 0);
}

// A reflected part embedded in the object below.
class CopyPart : public KxObject {
    KX_DTI_DECLARE(CopyPart)

public:
    void registerProperties(KxPropertyList* list) override
    {
        KxObject::registerProperties(list);
        list->addProperty(P::member<P::TYPE_F32>(this, "mScale", mScale));
    }
    float mScale = 1.0f;
};
KX_DTI_DEFINE(CopyPart, KxObject, 0, 0)

class CopySubject : public KxObject {
    KX_DTI_DECLARE(CopySubject)

public:
    void registerProperties(KxPropertyList* list) override
    {
        KxObject::registerProperties(list);
        list->addProperty(P::member<P::TYPE_F32>(this, "mSpeed", mSpeed));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
        list->addProperty(P::member<P::TYPE_S32>(this, "mSlots", mSlots));
        list->addProperty(P::member<P::TYPE_CLASS>(this, "mPart", mPart));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpLink", mpLink, KX_PROP_REFERENCE));
        list->addProperty(P::member<P::TYPE_U32>(this, "mCache", mCache, KX_PROP_TRANSIENT));
        list->addProperty(
            P::accessor<P::TYPE_F32, &CopySubject::getLevel, &CopySubject::setLevel, &CopySubject::getLevelCount,
                        &CopySubject::setLevelCount>(this, "Levels", KX_PROP_ARRAY));
    }
    float getLevel(uint32_t i) const { return mLevels[i]; }
    void setLevel(float v, uint32_t i) { mLevels[i] = v; }
    uint32_t getLevelCount() const { return mLevelCount; }
    void setLevelCount(uint32_t n) { mLevelCount = n < 4 ? n : 4; }

    float mSpeed = 0.0f;
    KxString mName;
    int32_t mSlots[3] = {};
    CopyPart mPart;
    KxObject* mpLink = nullptr;
    uint32_t mCache = 0;
    float mLevels[4] = {};
    uint32_t mLevelCount = 0;
};
KX_DTI_DEFINE(CopySubject, KxObject, 0, 0)

class CopyAbstract : public KxObject {
    KX_DTI_DECLARE(CopyAbstract)
};
KX_DTI_DEFINE_ABSTRACT(CopyAbstract, KxObject, 0, KxDTI::FLAG_ABSTRACT)

CopySubject makeSource()
{
    CopySubject s;
    s.mSpeed = 2.5f;
    s.mName = "walker";
    s.mSlots[0] = 4;
    s.mSlots[2] = -9;
    s.mPart.mScale = 3.0f;
    s.mpLink = &s.mPart;
    s.mCache = 77;
    s.mLevelCount = 2;
    s.mLevels[0] = 0.5f;
    s.mLevels[1] = 0.75f;
    return s;
}

TEST(KxObjectCopy, CloneCopiesEveryMemberAndEmbeddedObjectsMemberByMember)
{
    CopySubject source = makeSource();
    KxObject* object = source.clone();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->getDTI()->isSameClass(&CopySubject::DTI()));
    auto* copy = static_cast<CopySubject*>(object);
    EXPECT_EQ(copy->mSpeed, 2.5f);
    EXPECT_STREQ(copy->mName.getText(), "walker");
    EXPECT_EQ(copy->mName.getReferenceCount(), 1u);
    EXPECT_EQ(copy->mSlots[0], 4);
    EXPECT_EQ(copy->mSlots[2], -9);
    EXPECT_EQ(copy->mPart.mScale, 3.0f);
    EXPECT_EQ(copy->mpLink, nullptr) << "references are not copied";
    EXPECT_EQ(copy->mCache, 77u);
    EXPECT_EQ(copy->mLevelCount, 2u) << "accessor arrays are resized through their hook";
    EXPECT_EQ(copy->mLevels[1], 0.75f);
    delete copy;
}

TEST(KxObjectCopy, SkipMaskLeavesMatchingMembersAlone)
{
    CopySubject source = makeSource();
    CopySubject destination;
    ASSERT_TRUE(destination.copyProperties(source, KX_PROP_TRANSIENT));
    EXPECT_EQ(destination.mSpeed, 2.5f);
    EXPECT_EQ(destination.mCache, 0u);
}

TEST(KxObjectCopy, DifferentClassesAndUncreatableClassesCopyNothing)
{
    CopySubject source = makeSource();
    CopyPart other;
    EXPECT_FALSE(other.copyProperties(source));
    EXPECT_EQ(other.mScale, 1.0f);
    CopyAbstract abstractObject;
    EXPECT_EQ(abstractObject.clone(), nullptr);
}

TEST(KxPropertyListCopy, CopyValuesPairsEntriesInRegistrationOrder)
{
    CopySubject source = makeSource();
    CopySubject destination;
    KxPropertyList from;
    KxPropertyList to;
    source.registerProperties(&from);
    destination.registerProperties(&to);
    to.copyValues(from);
    EXPECT_EQ(destination.mSpeed, 2.5f);
    EXPECT_EQ(destination.mSlots[2], -9);
    EXPECT_EQ(destination.mPart.mScale, 3.0f);
}

} // namespace
