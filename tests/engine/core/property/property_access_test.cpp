#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

namespace {

using P = KxProperty;

// Raw storage of a layout: its bytes, aligned as the engine's values are.
template <uint32_t N>
struct alignas(N % 16 == 0 ? 16 : (N % 8 == 0 ? 8 : (N % 4 == 0 ? 4 : 1))) Blob {
    uint8_t b[N];
};

// An owner whose value, array and accessor functions all hold one layout T.
template <class T>
class Host : public KxObject {
public:
    T get() const
    {
        ++mGetCalls;
        return value;
    }
    void set(const T& v)
    {
        value = v;
        ++mSetCalls;
    }
    T getAt(uint32_t i) const { return values[i]; }
    void setAt(const T& v, uint32_t i) { values[i] = v; }
    uint32_t getCount() const { return mCount; }

    T value{};
    T values[3]{};
    uint32_t mCount = 3;
    mutable int mGetCalls = 0;
    int mSetCalls = 0;
};

// A recognisable value of size bytes: small floats word by word, bytes below.
void fillPattern(void* out, uint32_t size, uint32_t seed)
{
    auto* bytes = static_cast<uint8_t*>(out);
    if (size < 4) {
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(seed * 7 + i + 1);
        return;
    }
    for (uint32_t i = 0; i < size / 4; ++i) {
        const float f = static_cast<float>(seed * 100 + i + 1);
        std::memcpy(bytes + i * 4, &f, 4);
    }
}

template <auto Getter>
std::size_t readWith(const KxProperty& p, void* out)
{
    const auto v = (p.*Getter)();
    std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
    return sizeof(v);
}

template <auto Setter>
void writeWith(const KxProperty& p, const void* in)
{
    using A = typename kx_property_detail::MemberFn<decltype(Setter)>::template Arg<0>;
    A v{};
    std::memcpy(static_cast<void*>(&v), in, sizeof(A));
    (p.*Setter)(v);
}

// Round trip of one type through its family's getter and setter: member
// form, member array element 2, accessor form, accessor array element 1.
template <uint16_t Type, class T, auto Getter, auto Setter>
void checkFamily()
{
    constexpr uint32_t size = P::getStride(Type);
    static_assert(sizeof(T) == size);
    SCOPED_TRACE(P::getTypeName(Type));
    alignas(16) uint8_t a[size];
    alignas(16) uint8_t b[size];
    alignas(16) uint8_t got[160] = {};
    fillPattern(a, size, 1);
    fillPattern(b, size, 2);

    Host<T> h;
    const P member = P::member<Type>(&h, "value", h.value);
    writeWith<Setter>(member, a);
    EXPECT_EQ(std::memcmp(&h.value, a, size), 0) << "member set";
    std::memcpy(static_cast<void*>(&h.value), b, size);
    EXPECT_EQ(readWith<Getter>(member, got), size);
    EXPECT_EQ(std::memcmp(got, b, size), 0) << "member get";

    P array = P::member<Type>(&h, "values", h.values);
    EXPECT_EQ(array.getCount(), 3u);
    array.mIndex = 2;
    writeWith<Setter>(array, a);
    EXPECT_EQ(std::memcmp(&h.values[2], a, size), 0) << "member array set";
    EXPECT_NE(std::memcmp(&h.values[1], a, size), 0) << "member array neighbour";
    std::memcpy(static_cast<void*>(&h.values[2]), b, size);
    readWith<Getter>(array, got);
    EXPECT_EQ(std::memcmp(got, b, size), 0) << "member array get";

    const P accessor = P::accessor<Type, &Host<T>::get, &Host<T>::set>(&h, "value");
    writeWith<Setter>(accessor, a);
    EXPECT_EQ(h.mSetCalls, 1);
    EXPECT_EQ(std::memcmp(&h.value, a, size), 0) << "accessor set";
    std::memcpy(static_cast<void*>(&h.value), b, size);
    readWith<Getter>(accessor, got);
    EXPECT_EQ(h.mGetCalls, 1);
    EXPECT_EQ(std::memcmp(got, b, size), 0) << "accessor get";

    P indexed = P::accessor<Type, &Host<T>::getAt, &Host<T>::setAt, &Host<T>::getCount>(&h, "values", KX_PROP_ARRAY);
    indexed.mIndex = 1;
    writeWith<Setter>(indexed, a);
    EXPECT_EQ(std::memcmp(&h.values[1], a, size), 0) << "accessor array set";
    std::memcpy(static_cast<void*>(&h.values[1]), b, size);
    readWith<Getter>(indexed, got);
    EXPECT_EQ(std::memcmp(got, b, size), 0) << "accessor array get";
}

template <uint16_t Type>
using B = Blob<P::getStride(Type)>;

struct FamilyCase {
    void (*check)();
};

TEST(KxPropertyAccess, EveryPlainFamilyInMemberAndAccessorForm)
{
    using V = KxPropertyValue;
    // Getter and setter as the family table pairs them.
    const FamilyCase cases[] = {
        {&checkFamily<P::TYPE_BOOL, uint8_t, &P::getBool, &P::setBool>},
        {&checkFamily<P::TYPE_U8, uint8_t, &P::getBool, &P::setBool>},
        {&checkFamily<P::TYPE_S8, int8_t, &P::getBool, &P::setBool>},
        {&checkFamily<P::TYPE_U16, uint16_t, &P::getU16, &P::setU16>},
        {&checkFamily<P::TYPE_S16, int16_t, &P::getU16, &P::setU16>},
        {&checkFamily<P::TYPE_U32, uint32_t, &P::getS32, &P::setS32>},
        {&checkFamily<P::TYPE_U32, uint32_t, &P::getU32, &P::setU32>},
        {&checkFamily<P::TYPE_S32, int32_t, &P::getS32, &P::setS32>},
        {&checkFamily<P::TYPE_U64, uint64_t, &P::getU64, &P::setU64>},
        {&checkFamily<P::TYPE_S64, int64_t, &P::getS64, &P::setS64>},
        {&checkFamily<P::TYPE_F32, float, &P::getF32, &P::setF32>},
        {&checkFamily<P::TYPE_F64, double, &P::getF64, &P::setF64>},
        {&checkFamily<P::TYPE_COLOR, KxColor, &P::getColor, &P::setColor>},
        {&checkFamily<P::TYPE_PLANE_XZ, float, &P::getColor, &P::setColor>},
        {&checkFamily<P::TYPE_RANGEU16, V::RangeU16, &P::getRangeU16, &P::setColor>},
        {&checkFamily<P::TYPE_POINT, V::Point, &P::getPoint, &P::setPoint>},
        {&checkFamily<P::TYPE_SIZE, B<P::TYPE_SIZE>, &P::getPoint, &P::setPoint>},
        {&checkFamily<P::TYPE_TIME, int64_t, &P::getPoint, &P::setTime>},
        {&checkFamily<P::TYPE_FLOAT2, V::Float2, &P::getPoint, &P::setTime>},
        {&checkFamily<P::TYPE_EASECURVE, B<P::TYPE_EASECURVE>, &P::getPoint, &P::setTime>},
        {&checkFamily<P::TYPE_VARIABLE, B<P::TYPE_VARIABLE>, &P::getPoint, &P::setTime>},
        {&checkFamily<P::TYPE_RANGE, KxRange, &P::getRange, &P::setTime>},
        {&checkFamily<P::TYPE_RANGEF, V::RangeF, &P::getRangeF, &P::setTime>},
        {&checkFamily<P::TYPE_POINTF, V::Float2, &P::getRangeF, &P::setVector2>},
        {&checkFamily<P::TYPE_SIZEF, V::Float2, &P::getRangeF, &P::setVector2>},
        {&checkFamily<P::TYPE_VECTOR2, V::Float2, &P::getVector2, &P::setVector2>},
        {&checkFamily<P::TYPE_FLOAT2, V::Float2, &P::getVector2, &P::setFloat2>},
        {&checkFamily<P::TYPE_FLOAT3, V::Float3, &P::getFloat3, &P::setFloat3>},
        {&checkFamily<P::TYPE_VECTOR4, KxVector4, &P::getVector4, &P::setRect>},
        {&checkFamily<P::TYPE_QUATERNION, KxQuaternion, &P::getVector4, &P::setRect>},
        {&checkFamily<P::TYPE_RECT, KxRect, &P::getRect, &P::setRect>},
        {&checkFamily<P::TYPE_RECTF, B<P::TYPE_RECTF>, &P::getRect, &P::setRect>},
        {&checkFamily<P::TYPE_FLOAT4, KxVector4, &P::getFloat4, &P::setFloat4>},
        {&checkFamily<P::TYPE_SPHERE, KxSphere, &P::getPlane, &P::setFloat4>},
        {&checkFamily<P::TYPE_PLANE, KxVector4, &P::getPlane, &P::setPlane>},
        {&checkFamily<P::TYPE_RAY_Y, KxRayY, &P::getRayY, &P::setPlane>},
        {&checkFamily<P::TYPE_CONE, V::Float8, &P::getCone, &P::setCone>},
        {&checkFamily<P::TYPE_TORUS, V::Float8, &P::getCone, &P::setCone>},
        {&checkFamily<P::TYPE_RECT3D, V::Float8, &P::getCone, &P::setCone>},
        {&checkFamily<P::TYPE_RECT3D_XZ, KxRectXZ, &P::getRect3dXZ, &P::setRect3dXZ>},
        {&checkFamily<P::TYPE_OSCILLATOR, KxOscillator, &P::getOscillator, &P::setOscillator>},
        {&checkFamily<P::TYPE_HERMITECURVE, KxHermiteCurve, &P::getHermiteCurve, &P::setHermiteCurve>},
        {&checkFamily<P::TYPE_LINESEGMENT4, V::Segment4, &P::getSegment4, &P::setSegment4>},
        {&checkFamily<P::TYPE_AABB4, V::Segment4, &P::getSegment4, &P::setSegment4>},
    };
    for (const FamilyCase& c : cases)
        c.check();
}

// Fourth floats: reads give 0 whatever is stored or returned; member stores
// write 0; a setter gets the value as handed in.
template <class T>
class VectorHost : public KxObject {
public:
    // Raw bytes, so that a fourth float other than 0 reaches the caller.
    T get() const
    {
        T r;
        std::memcpy(static_cast<void*>(&r), &value, sizeof(T));
        return r;
    }
    void set(const T& v) { std::memcpy(static_cast<void*>(&value), &v, sizeof(T)); }
    T value{};
};

// Offsets of the fourth floats of each layout, in bytes.
template <uint16_t Type, class T, auto Getter, auto Setter>
void checkFourthFloats(std::initializer_list<uint32_t> wOffsets)
{
    SCOPED_TRACE(P::getTypeName(Type));
    constexpr uint32_t size = sizeof(T);
    alignas(16) uint8_t pattern[size];
    fillPattern(pattern, size, 3);
    const float seven = 7.0f;
    for (uint32_t off : wOffsets)
        std::memcpy(pattern + off, &seven, 4);

    auto wOf = [](const void* base, uint32_t off) {
        float w;
        std::memcpy(&w, static_cast<const uint8_t*>(base) + off, 4);
        return w;
    };

    VectorHost<T> h;
    const P member = P::member<Type>(&h, "value", h.value);
    std::memcpy(static_cast<void*>(&h.value), pattern, size);
    alignas(16) uint8_t got[size];
    readWith<Getter>(member, got);
    for (uint32_t off : wOffsets)
        EXPECT_EQ(wOf(got, off), 0.0f) << "member read, offset " << off;

    std::memset(static_cast<void*>(&h.value), 0, size);
    writeWith<Setter>(member, pattern);
    for (uint32_t off : wOffsets)
        EXPECT_EQ(wOf(&h.value, off), 0.0f) << "member write, offset " << off;
    EXPECT_EQ(wOf(&h.value, 0), wOf(pattern, 0)) << "first float stored";

    const P accessor = P::accessor<Type, &VectorHost<T>::get, &VectorHost<T>::set>(&h, "value");
    std::memcpy(static_cast<void*>(&h.value), pattern, size);
    readWith<Getter>(accessor, got);
    for (uint32_t off : wOffsets)
        EXPECT_EQ(wOf(got, off), 0.0f) << "accessor read, offset " << off;

    std::memset(static_cast<void*>(&h.value), 0, size);
    writeWith<Setter>(accessor, pattern);
    for (uint32_t off : wOffsets)
        EXPECT_EQ(wOf(&h.value, off), 7.0f) << "setter gets the value unchanged, offset " << off;
}

TEST(KxPropertyAccess, FourthFloatsReadZeroAndMembersStoreZero)
{
    using V = KxPropertyValue;
    checkFourthFloats<P::TYPE_VECTOR3, KxVector3, &P::getVector3, &P::setVector3>({12});
    checkFourthFloats<P::TYPE_LINE, KxLine, &P::getLine, &P::setLine>({12, 28});
    checkFourthFloats<P::TYPE_LINESEGMENT, KxLine, &P::getLine, &P::setLine>({12, 28});
    checkFourthFloats<P::TYPE_RAY, KxLine, &P::getLine, &P::setLine>({12, 28});
    checkFourthFloats<P::TYPE_AABB, KxAABB, &P::getAABB, &P::setLine>({12, 28});
    checkFourthFloats<P::TYPE_ELLPSOID, KxAABB, &P::getAABB, &P::setLine>({12, 28});
    checkFourthFloats<P::TYPE_CAPSULE, KxCapsule, &P::getCapsule, &P::setCapsule>({12, 28});
    checkFourthFloats<P::TYPE_CYLINDER, KxCapsule, &P::getCapsule, &P::setCapsule>({12, 28});
    checkFourthFloats<P::TYPE_TRIANGLE, KxTriangle, &P::getTriangle, &P::setTriangle>({12, 28, 44});
    checkFourthFloats<P::TYPE_OBB, KxOBB, &P::getOBB, &P::setOBB>({76});
    checkFourthFloats<P::TYPE_RECT3D_COLLISION, V::Rect3dCollision, &P::getRect3dCollision, &P::setRect3dCollision>(
        {12, 28, 44, 60, 92, 108, 140, 156});
}

TEST(KxPropertyAccess, Vector3MemberWithSevenInFourthFloat)
{
    VectorHost<KxVector3> h;
    const float stored[4] = {1.0f, 2.0f, 3.0f, 7.0f};
    std::memcpy(static_cast<void*>(&h.value), stored, 16);
    const P p = P::member<P::TYPE_VECTOR3>(&h, "mPos", h.value);
    const KxVector3 v = p.getVector3();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 0.0f);

    KxVector3 in(1.0f, 2.0f, 3.0f);
    in.w = 9.0f;
    p.setVector3(in);
    float out[4];
    std::memcpy(out, &h.value, 16);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(KxPropertyAccess, CapsuleMovesThirtySixBytesAndRect3dCollisionSkipsItsUnusedWords)
{
    VectorHost<KxCapsule> capsule;
    std::memset(static_cast<void*>(&capsule.value), 0xAB, sizeof(KxCapsule));
    const P c = P::member<P::TYPE_CAPSULE>(&capsule, "mCapsule", capsule.value);
    c.setCapsule(P::makeCapsuleValue({1, 2, 3}, {4, 5, 6}, 0.5f));
    EXPECT_EQ(capsule.value.p1.y, 5.0f);
    EXPECT_EQ(capsule.value.r, 0.5f);
    const auto* tail = reinterpret_cast<const uint8_t*>(&capsule.value) + 36;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tail[i], 0xAB) << "capsule tail byte " << i;

    VectorHost<KxPropertyValue::Rect3dCollision> rect;
    rect.value.unused[0] = 0x11111111;
    rect.value.unused[1] = 0x22222222;
    const P r = P::member<P::TYPE_RECT3D_COLLISION>(&rect, "mRect", rect.value);
    KxPropertyValue::Rect3dCollision in;
    in.size[0] = 3.0f;
    in.unused[0] = 5;
    in.tail[1] = KxVector3(8.0f, 9.0f, 10.0f);
    r.setRect3dCollision(in);
    EXPECT_EQ(rect.value.size[0], 3.0f);
    EXPECT_EQ(rect.value.tail[1].z, 10.0f);
    EXPECT_EQ(rect.value.unused[0], 0x11111111u);
    EXPECT_EQ(rect.value.unused[1], 0x22222222u);
    EXPECT_EQ(r.getRect3dCollision().unused[0], 0u);
}

// An owner with a float array reached through accessors, counting calls.
class FloatArrayOwner : public KxObject {
public:
    float getAt(uint32_t i) const
    {
        ++mGetCalls;
        return static_cast<float>(i) + 0.5f;
    }
    uint32_t getCount() const { return mCount; }
    void resize(uint32_t n) { mCount = n; }
    uint32_t mCount = 0;
    mutable int mGetCalls = 0;
    float mArray[4] = {1.0f, 2.0f, 3.0f, 4.0f};
};

TEST(KxPropertyAccess, F32AccessorArrayWithNoElementsReadsZeroWithoutCallingTheGetter)
{
    FloatArrayOwner o;
    P p =
        P::accessor<P::TYPE_F32, &FloatArrayOwner::getAt, nullptr, &FloatArrayOwner::getCount>(&o, "a", KX_PROP_ARRAY);
    p.mIndex = 2;
    EXPECT_EQ(p.getF32(), 0.0f);
    EXPECT_EQ(o.mGetCalls, 0);

    o.mCount = 3;
    EXPECT_EQ(p.getF32(), 2.5f);
    EXPECT_EQ(o.mGetCalls, 1);

    // Without a count getter the guard holds too.
    P noCount = P::accessor<P::TYPE_F32, &FloatArrayOwner::getAt>(&o, "a", KX_PROP_ARRAY);
    EXPECT_EQ(noCount.getF32(), 0.0f);
    EXPECT_EQ(o.mGetCalls, 1);
}

TEST(KxPropertyAccess, MemberArrayElementIsAtAddressPlusIndexTimesStride)
{
    FloatArrayOwner o;
    P p = P::member<P::TYPE_F32>(&o, "mArray", o.mArray);
    EXPECT_TRUE(p.isArray());
    EXPECT_EQ(p.getCount(), 4u);
    p.mIndex = 3;
    EXPECT_EQ(p.getF32(), 4.0f);
    // Indices come from files: one past the end reads 0 and writes nothing.
    p.mIndex = 4;
    EXPECT_EQ(p.getF32(), 0.0f);
    p.setF32(9.0f);
    EXPECT_EQ(o.mArray[3], 4.0f);
}

TEST(KxPropertyAccess, SetCountShrinksMemberArraysAndSetsEventArguments)
{
    FloatArrayOwner o;
    struct Case {
        uint16_t type;
        uint32_t registered;
        uint32_t set;
        uint32_t expected;
    };
    const Case cases[] = {
        {P::TYPE_F32, 4, 5, 4},                                 // a member array cannot grow
        {P::TYPE_F32, 4, 2, 2},   {P::TYPE_EVENT32, 7, 99, 99}, // the argument, whatever it was
        {P::TYPE_EVENT, 0, 3, 3}, {P::TYPE_EVENT64, 0, 3, 3},
    };
    for (const Case& c : cases) {
        P p = P::initMember(&o, c.type, "x", o.mArray, KX_PROP_ARRAY, c.registered);
        p.setCount(c.set);
        EXPECT_EQ(p.getCount(), c.expected) << P::getTypeName(c.type);
    }

    // Accessor form: the resize hook, or nothing without one.
    P hooked = P::accessor<P::TYPE_F32, &FloatArrayOwner::getAt, nullptr, &FloatArrayOwner::getCount,
                           &FloatArrayOwner::resize>(&o, "a", KX_PROP_ARRAY);
    hooked.setCount(6);
    EXPECT_EQ(hooked.getCount(), 6u);
    P unhooked =
        P::accessor<P::TYPE_F32, &FloatArrayOwner::getAt, nullptr, &FloatArrayOwner::getCount>(&o, "a", KX_PROP_ARRAY);
    unhooked.setCount(1);
    EXPECT_EQ(unhooked.getCount(), 6u);
    P noCountGetter = P::accessor<P::TYPE_F32, &FloatArrayOwner::getAt>(&o, "a", KX_PROP_ARRAY);
    EXPECT_EQ(noCountGetter.getCount(), 0u);
}

class EventOwner : public KxObject {
public:
    void fire() { ++mFired; }
    void fireWith(uint32_t argument) { mArgument = argument; }
    int mFired = 0;
    uint32_t mArgument = 0;
};

TEST(KxPropertyAccess, CallEventRunsEventAndEvent32ButNotEvent64)
{
    EventOwner o;
    P event = P::initEvent(&o, P::TYPE_EVENT, "Fire", P::eventFunction<&EventOwner::fire>());
    event.callEvent();
    EXPECT_EQ(o.mFired, 1);
    EXPECT_EQ(event.mAttr, KX_PROP_TRANSIENT | 0x0008);

    P event32 = P::initEvent(&o, P::TYPE_EVENT32, "FireWith", P::eventFunction<&EventOwner::fireWith>(), 5);
    event32.setCount(42);
    event32.callEvent();
    EXPECT_EQ(o.mArgument, 42u);

    P event64 = P::initEvent(&o, P::TYPE_EVENT64, "Fire64", P::eventFunction<&EventOwner::fire>());
    event64.callEvent();
    P group = P::initEvent(&o, P::TYPE_GROUP, "Group", P::eventFunction<&EventOwner::fire>());
    group.callEvent();
    EXPECT_EQ(o.mFired, 1);
}

class TextOwner : public KxObject {
public:
    const char* getName() const { return mName.getText(); }
    void setName(const KxString& name) { mName = name; }
    const char* getLabel() const { return mLabel; }
    void setLabel(const char* label) { mLabel = label; }
    const char* getNothing() const { return nullptr; }

    KxString mName;
    KxString mNames[2];
    const char* mLabel = nullptr;
};

TEST(KxPropertyAccess, StringsInMemberAndAccessorForm)
{
    TextOwner o;
    const P member = P::member<P::TYPE_STRING>(&o, "mName", o.mName);
    EXPECT_STREQ(member.getString(), "") << "null handle";
    member.setString(KxString("alpha"));
    EXPECT_STREQ(o.mName.getText(), "alpha");
    EXPECT_STREQ(member.getString(), "alpha");

    // Assigning the string it already shares keeps one block.
    const KxString shared = o.mName;
    member.setString(shared);
    EXPECT_EQ(shared.getReferenceCount(), 2u);

    P array = P::member<P::TYPE_STRING>(&o, "mNames", o.mNames);
    array.mIndex = 1;
    array.setString(KxString("second"));
    EXPECT_STREQ(o.mNames[1].getText(), "second");
    EXPECT_TRUE(o.mNames[0].isEmpty());

    const P accessor = P::accessor<P::TYPE_STRING, &TextOwner::getName, &TextOwner::setName>(&o, "Name");
    accessor.setString(KxString("beta"));
    EXPECT_STREQ(accessor.getString(), "beta");

    const P nothing = P::accessor<P::TYPE_STRING, &TextOwner::getNothing>(&o, "Nothing");
    EXPECT_STREQ(nothing.getString(), "");
}

TEST(KxPropertyAccess, CStringIsWritableOnlyThroughASetter)
{
    TextOwner o;
    const P member = P::member<P::TYPE_CSTRING>(&o, "mLabel", o.mLabel, KX_PROP_READONLY | KX_PROP_TRANSIENT);
    EXPECT_STREQ(member.getString(), "");
    static const char kText[] = "static text";
    o.mLabel = kText;
    EXPECT_EQ(member.getString(), kText);
    member.setCString(KxString("other"));
    member.setString(KxString("other"));
    EXPECT_EQ(o.mLabel, kText);

    static const char kKept[] = "kept";
    const P accessor = P::accessor<P::TYPE_CSTRING, &TextOwner::getLabel, &TextOwner::setLabel>(&o, "Label");
    const KxString text(kKept);
    accessor.setCString(text);
    EXPECT_EQ(o.mLabel, text.getText());
    EXPECT_STREQ(accessor.getString(), "kept");
}

class PropAccessInner : public KxObject {
    KX_DTI_DECLARE(PropAccessInner)

public:
    int32_t mValue = 0;
    char mPad[20] = {};
};
KX_DTI_DEFINE(PropAccessInner, KxObject, 0, 0)

class ObjectOwner : public KxObject {
public:
    KxObject* getRef() const { return mpRef; }
    void setRef(PropAccessInner* ref) { mpRef = ref; }
    KxObject* getAt(uint32_t i) const { return i == 0 ? mpRef : nullptr; }
    uint32_t getCount() const { return mCount; }

    PropAccessInner mEmbedded;
    PropAccessInner mEmbeddedArray[3];
    PropAccessInner* mpRef = nullptr;
    PropAccessInner* mRefs[2] = {};
    uint32_t mCount = 0;
};

TEST(KxPropertyAccess, GetDataOfEmbeddedReferencedAndAccessorObjects)
{
    ObjectOwner o;
    const P embedded = P::member<P::TYPE_CLASS>(&o, "mEmbedded", o.mEmbedded);
    EXPECT_EQ(embedded.getData(), &o.mEmbedded);
    embedded.setData(nullptr);
    EXPECT_EQ(embedded.getData(), &o.mEmbedded) << "an embedded object is not replaced";

    P elements = P::member<P::TYPE_CLASS>(&o, "mEmbeddedArray", o.mEmbeddedArray);
    elements.mIndex = 2;
    EXPECT_EQ(elements.getData(), &o.mEmbeddedArray[2]) << "stride is the instance size of the record";
    P empty = P::initMember(&o, P::TYPE_CLASS, "none", &o.mEmbeddedArray[0], KX_PROP_ARRAY, 0);
    EXPECT_EQ(empty.getData(), nullptr);

    const P ref = P::member<P::TYPE_CLASSREF>(&o, "mpRef", o.mpRef, KX_PROP_REFERENCE);
    EXPECT_EQ(ref.getData(), nullptr);
    PropAccessInner target;
    ref.setData(&target);
    EXPECT_EQ(o.mpRef, &target);
    EXPECT_EQ(ref.getData(), &target);

    P refs = P::member<P::TYPE_CLASSREF>(&o, "mRefs", o.mRefs);
    refs.mIndex = 1;
    refs.setData(&target);
    EXPECT_EQ(o.mRefs[1], &target);
    EXPECT_EQ(o.mRefs[0], nullptr);

    const P accessor = P::accessor<P::TYPE_CLASSREF, &ObjectOwner::getRef, &ObjectOwner::setRef>(&o, "Ref");
    accessor.setData(&o.mEmbedded);
    EXPECT_EQ(o.mpRef, &o.mEmbedded);
    EXPECT_EQ(accessor.getData(), &o.mEmbedded);

    // An accessor array reads null while it reports no elements.
    P indexed =
        P::accessor<P::TYPE_CLASSREF, &ObjectOwner::getAt, nullptr, &ObjectOwner::getCount>(&o, "Refs", KX_PROP_ARRAY);
    EXPECT_EQ(indexed.getData(), nullptr);
    o.mCount = 1;
    EXPECT_EQ(indexed.getData(), &o.mEmbedded);

    // Other kinds of values are not objects.
    float f = 1.0f;
    EXPECT_EQ(P::member<P::TYPE_F32>(&o, "f", f).getData(), nullptr);
}

// The class an object entry holds, as registration records it: what a
// loader may store there.
TEST(KxPropertyAccess, ObjectEntriesRecordTheClassTheyHold)
{
    ObjectOwner o;
    KxObject* untyped = nullptr;
    struct Case {
        const char* what;
        P entry;
        const KxDTI* held;
    };
    const Case cases[] = {
        {"classref member", P::member<P::TYPE_CLASSREF>(&o, "mpRef", o.mpRef), &PropAccessInner::DTI()},
        {"classref member array", P::member<P::TYPE_CLASSREF>(&o, "mRefs", o.mRefs), &PropAccessInner::DTI()},
        {"classref accessor", P::accessor<P::TYPE_CLASSREF, &ObjectOwner::getRef, &ObjectOwner::setRef>(&o, "Ref"),
         &PropAccessInner::DTI()},
        {"accessor without a setter", P::accessor<P::TYPE_CLASSREF, &ObjectOwner::getRef>(&o, "Get"), nullptr},
        {"member of any object", P::member<P::TYPE_CLASSREF>(&o, "untyped", untyped), &KxObject::DTI()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.mpClass, c.held) << c.what;
        EXPECT_TRUE(c.entry.acceptsClass(&PropAccessInner::DTI())) << c.what;
        EXPECT_EQ(c.entry.acceptsClass(&KxObject::DTI()), c.held == nullptr || c.held == &KxObject::DTI()) << c.what;
    }
}

TEST(KxPropertyAccess, TypedAccessOfAnotherKindOfValueChangesNothing)
{
    TextOwner o;
    o.mName = "text";
    const P text = P::member<P::TYPE_STRING>(&o, "mName", o.mName);
    text.setS32(0x12345678);
    text.setU64(~0ull);
    EXPECT_STREQ(o.mName.getText(), "text");
    EXPECT_EQ(text.getS32(), 0);

    float f = 2.0f;
    const P number = P::member<P::TYPE_F32>(&o, "f", f);
    number.setString(KxString("x"));
    EXPECT_STREQ(number.getString(), "");
    EXPECT_EQ(f, 2.0f);

    // A narrower member is never written past its own bytes.
    struct {
        uint8_t value = 0;
        uint8_t guard[7] = {1, 2, 3, 4, 5, 6, 7};
    } bytes;
    const P narrow = P::initMember(&o, P::TYPE_U8, "b", &bytes.value);
    narrow.setU64(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(bytes.value, 0xFF);
    EXPECT_EQ(bytes.guard[0], 1);
    EXPECT_EQ(narrow.getS32(), 0xFF);
}

TEST(KxPropertyAccess, AccessorWithoutSetterOrGetterIgnoresAccess)
{
    Host<float> h;
    h.value = 3.0f;
    const P readOnly = P::accessor<P::TYPE_F32, &Host<float>::get>(&h, "v", KX_PROP_READONLY);
    readOnly.setF32(5.0f);
    EXPECT_EQ(h.value, 3.0f);
    const P writeOnly = P::initAccessor(&h, P::TYPE_F32, "v", nullptr, P::setter<P::TYPE_F32, &Host<float>::set>());
    EXPECT_EQ(writeOnly.getF32(), 0.0f);
    writeOnly.setF32(6.0f);
    EXPECT_EQ(h.value, 6.0f);
}

class PropertyOwner : public KxObject {
public:
    KxProperty mTarget;
    KxProperty mTargets[2];
    KxPropertyList mList;
};

TEST(KxPropertyAccess, PropertyAndPropertyListValues)
{
    PropertyOwner o;
    float a = 1.0f;
    float b = 2.0f;
    const P valueA = P::initF32(&o, "a", &a);
    const P valueB = P::initF32(&o, "b", &b);

    const P single = P::member<P::TYPE_PROPERTY>(&o, "mTarget", o.mTarget);
    single.setProperty(valueA);
    EXPECT_STREQ(o.mTarget.mName, "a");
    EXPECT_EQ(single.getProperty().mpValue, &a);
    P pair = P::member<P::TYPE_PROPERTY>(&o, "mTargets", o.mTargets);
    pair.mIndex = 1;
    pair.setProperty(valueB);
    EXPECT_STREQ(o.mTargets[1].mName, "b");

    P list = P::member<P::TYPE_PROPERTYLIST>(&o, "mList", o.mList);
    EXPECT_EQ(list.getProperty().mName, nullptr) << "zeroed past the end";
    list.setProperty(valueA);
    list.mIndex = 1;
    list.setProperty(valueB);
    ASSERT_EQ(o.mList.getCount(), 2u);
    EXPECT_STREQ(list.getProperty().mName, "b");

    // Overwriting entry 0 keeps its place in the list.
    list.mIndex = 0;
    list.setProperty(valueB);
    EXPECT_EQ(o.mList.getCount(), 2u);
    EXPECT_STREQ(o.mList.getAt(0)->mName, "b");
    EXPECT_EQ(o.mList.getAt(0)->mpPrev, o.mList.getAt(1));
}

} // namespace
