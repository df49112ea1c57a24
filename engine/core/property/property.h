#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "engine/core/base/color.h"
#include "engine/core/base/range.h"
#include "engine/core/base/rect.h"
#include "engine/core/base/string.h"
#include "engine/core/object/object.h"
#include "engine/core/property/property_value.h"
#include "engine/core/serial/oscillator.h"
#include "engine/math/hermite_curve.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"

class KxPropertyList;
class KxPropertyCustomType;

// Attribute bits of a property entry; they decide what the object formats,
// clones and tools do with the entry.
inline constexpr uint16_t KX_PROP_READONLY = 0x0001;
inline constexpr uint16_t KX_PROP_TRANSIENT = 0x0002;
inline constexpr uint16_t KX_PROP_REFERENCE = 0x0010;
inline constexpr uint16_t KX_PROP_ARRAY = 0x0020;
inline constexpr uint16_t KX_PROP_ACCESSOR = 0x0080;
inline constexpr uint16_t KX_PROP_CONFIG = 0x0100;
inline constexpr uint16_t KX_PROP_SCENE = 0x0400;
inline constexpr uint16_t KX_PROP_NOBINARY = 0x2000;

namespace kx_property_detail {

// Shape of a member function used as an accessor.
template <class F>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
    using Class = C;
    static constexpr std::size_t kArity = sizeof...(A);
    template <std::size_t I>
    using Arg = std::remove_cvref_t<std::tuple_element_t<I, std::tuple<A...>>>;
};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) noexcept> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const noexcept> : MemberFn<R (C::*)(A...)> {};

// The class of the first member function among Fns; void when every one is
// null. Templates keyed by member-function pointers take it as a type
// parameter too: GCC gives an instantiation keyed only by a pointer to a
// member of a class in an anonymous namespace a weak symbol, so two files
// holding classes of one name there would share one copy of it.
template <auto... Fns>
struct OwnerOfFns {
    using Type = void;
};
template <auto Fn, auto... Rest>
struct OwnerOfFns<Fn, Rest...> {
    template <class F, class = void>
    struct Pick {
        using Type = typename MemberFn<F>::Class;
    };
    template <class Unused>
    struct Pick<std::nullptr_t, Unused> {
        using Type = typename OwnerOfFns<Rest...>::Type;
    };
    using Type = typename Pick<decltype(Fn)>::Type;
};
template <auto... Fns>
using OwnerOf = typename OwnerOfFns<Fns...>::Type;

// The type record of the class a pointer type points to, when the class
// has one; null for anything else.
template <class T>
const KxDTI* classOfPointer()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<U>) {
        using C = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (requires { C::DTI(); })
            return &C::DTI();
    }
    return nullptr;
}

// The class a setter's value argument points to.
template <auto Fn, class Owner = OwnerOf<Fn>>
const KxDTI* classOfSetter()
{
    if constexpr (std::is_null_pointer_v<decltype(Fn)>)
        return nullptr;
    else
        return classOfPointer<typename MemberFn<decltype(Fn)>::template Arg<0>>();
}

} // namespace kx_property_detail

// One reflected member of one object: its name, type code, attributes, and
// either the member's address (member form) or the owner's accessor
// functions (accessor form). Entries are fixed-size records copied by value;
// registration code builds a descriptor on its stack and hands it to
// KxPropertyList::addProperty, which copies it into a pooled entry. The entry
// names but does not own its owner, name text or functions.
//
// Accessor functions are stored type-erased. The thunks made by getter,
// setter, countGetter, resizeHook and eventFunction (or KxProperty::accessor)
// call a member function of the owner's class; values cross them as the
// bytes of the entry's value layout, so a typed function of the same layout
// size reaches any type of that family, as it does in member form.
class KxProperty {
public:
    // Type codes, as stored in files. 128 + i is custom type slot i.
    enum Type : uint16_t {
        TYPE_UNDEFINED = 0,
        TYPE_CLASS = 1,
        TYPE_CLASSREF = 2,
        TYPE_BOOL = 3,
        TYPE_U8 = 4,
        TYPE_U16 = 5,
        TYPE_U32 = 6,
        TYPE_U64 = 7,
        TYPE_S8 = 8,
        TYPE_S16 = 9,
        TYPE_S32 = 10,
        TYPE_S64 = 11,
        TYPE_F32 = 12,
        TYPE_F64 = 13,
        TYPE_STRING = 14,
        TYPE_COLOR = 15,
        TYPE_POINT = 16,
        TYPE_SIZE = 17,
        TYPE_RECT = 18,
        TYPE_MATRIX44 = 19,
        TYPE_VECTOR3 = 20,
        TYPE_VECTOR4 = 21,
        TYPE_QUATERNION = 22,
        TYPE_PROPERTY = 23,
        TYPE_EVENT = 24,
        TYPE_GROUP = 25,
        TYPE_PAGEBEGIN = 26,
        TYPE_PAGEEND = 27,
        TYPE_EVENT32 = 28,
        TYPE_ARRAY = 29,
        TYPE_PROPERTYLIST = 30,
        TYPE_GROUPEND = 31,
        TYPE_CSTRING = 32,
        TYPE_TIME = 33,
        TYPE_FLOAT2 = 34,
        TYPE_FLOAT3 = 35,
        TYPE_FLOAT4 = 36,
        TYPE_FLOAT3X3 = 37,
        TYPE_FLOAT4X3 = 38,
        TYPE_FLOAT4X4 = 39,
        TYPE_EASECURVE = 40,
        TYPE_LINE = 41,
        TYPE_LINESEGMENT = 42,
        TYPE_RAY = 43,
        TYPE_PLANE = 44,
        TYPE_SPHERE = 45,
        TYPE_CAPSULE = 46,
        TYPE_AABB = 47,
        TYPE_OBB = 48,
        TYPE_CYLINDER = 49,
        TYPE_TRIANGLE = 50,
        TYPE_CONE = 51,
        TYPE_TORUS = 52,
        TYPE_ELLPSOID = 53,
        TYPE_RANGE = 54,
        TYPE_RANGEF = 55,
        TYPE_RANGEU16 = 56,
        TYPE_HERMITECURVE = 57,
        TYPE_ENUMLIST = 58,
        TYPE_FLOAT3X4 = 59,
        TYPE_LINESEGMENT4 = 60,
        TYPE_AABB4 = 61,
        TYPE_OSCILLATOR = 62,
        TYPE_VARIABLE = 63,
        TYPE_VECTOR2 = 64,
        TYPE_MATRIX33 = 65,
        TYPE_RECT3D_XZ = 66,
        TYPE_RECT3D = 67,
        TYPE_RECT3D_COLLISION = 68,
        TYPE_PLANE_XZ = 69,
        TYPE_RAY_Y = 70,
        TYPE_POINTF = 71,
        TYPE_SIZEF = 72,
        TYPE_RECTF = 73,
        TYPE_EVENT64 = 74,
        TYPE_CUSTOM = 128,
    };
    static constexpr uint32_t kNamedTypeCount = 75;
    static constexpr uint32_t kCustomTypeSlots = 16;

    // Type-erased accessor functions. index is the element for array
    // entries and 0 otherwise; values travel as size bytes of the layout.
    using GetFn = void (*)(KxObject* owner, uint32_t index, void* out, uint32_t size);
    using SetFn = void (*)(KxObject* owner, uint32_t index, const void* in, uint32_t size);
    using CountFn = uint32_t (*)(KxObject* owner);
    using ResizeFn = void (*)(KxObject* owner, uint32_t count);
    // event: argument 0; event32: the entry's count.
    using EventFn = void (*)(KxObject* owner, uint32_t argument);

    // How values of a type code are held.
    enum class Kind : uint8_t {
        NONE,          // no value: markers, events, unassigned codes
        OBJECT,        // class, classref, custom: an object pointer
        SCALAR,        // bool to f64: converted to the member's own type
        STRING,        // KxString
        CSTRING,       // zero-terminated text pointer
        PROPERTY,      // a KxProperty value
        PROPERTY_LIST, // the member is a KxPropertyList
        RAW,           // a plain layout copied byte for byte
    };

    KxProperty() = default;
    // Custom-typed entries: the type becomes 128 + the first occupied slot
    // whose name is typeName, 128 when none matches.
    KxProperty(KxObject* owner, const char* name, const char* typeName, void* address, uint16_t attr, uint32_t count);
    KxProperty(KxObject* owner, const char* name, const char* typeName, GetFn getter, SetFn setter, uint16_t attr,
               CountFn countGetter, ResizeFn resize);

    // Member-form descriptors.
    static KxProperty initMember(KxObject* owner, uint16_t type, const char* name, void* address, uint16_t attr = 0,
                                 uint32_t count = 0);
    static KxProperty initBool(KxObject* owner, const char* name, bool* address, uint16_t attr = 0, uint32_t count = 0);
    static KxProperty initU32(KxObject* owner, const char* name, uint32_t* address, uint16_t attr = 0,
                              uint32_t count = 0);
    static KxProperty initS32(KxObject* owner, const char* name, int32_t* address, uint16_t attr = 0,
                              uint32_t count = 0);
    static KxProperty initF32(KxObject* owner, const char* name, float* address, uint16_t attr = 0, uint32_t count = 0);
    static KxProperty initString(KxObject* owner, const char* name, KxString* address, uint16_t attr = 0,
                                 uint32_t count = 0);
    // Accessor-form descriptor; KX_PROP_ACCESSOR is added to attr.
    static KxProperty initAccessor(KxObject* owner, uint16_t type, const char* name, GetFn getter, SetFn setter,
                                   uint16_t attr = 0, CountFn countGetter = nullptr, ResizeFn resize = nullptr);
    // Event, event32 or event64 descriptor; the argument is the count word.
    static KxProperty initEvent(KxObject* owner, uint16_t type, const char* name, EventFn function,
                                uint32_t argument = 0, uint16_t attr = KX_PROP_TRANSIENT | 0x0008);

    // Member form checked at compile time against the type's layout; an
    // array member T[N] becomes an array entry of count N.
    template <uint16_t Type, class T>
    static KxProperty member(KxObject* owner, const char* name, T& field, uint16_t attr = 0);
    // Accessor form over member functions of the owner's class; pass nullptr
    // for a missing setter, count getter or resize hook. Getters return the
    // value (and take a u32 index for array entries); setters take it (and
    // the index); string getters return const char* or a const KxString&.
    template <uint16_t Type, auto Get, auto Set = nullptr, auto Count = nullptr, auto Resize = nullptr,
              class Owner = kx_property_detail::OwnerOf<Get, Set, Count, Resize>>
    static KxProperty accessor(KxObject* owner, const char* name, uint16_t attr = 0);

    template <uint16_t Type, auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
    static GetFn getter();
    template <uint16_t Type, auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
    static SetFn setter();
    template <auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
    static CountFn countGetter();
    template <auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
    static ResizeFn resizeHook();
    template <auto Fn, class Owner = kx_property_detail::OwnerOf<Fn>>
    static EventFn eventFunction();

    // Type table: names as used in files, sizes as recorded in class
    // definitions (4 for pointers and handles whatever their width here).
    static const char* getTypeName(uint32_t type);
    static uint32_t typeFromName(const char* name);
    static uint32_t getTypeSize(uint32_t type);
    // Bytes from one element to the next in member form; 0 for types without
    // a value and for class (the embedded class's instance size).
    static constexpr uint32_t getStride(uint32_t type);
    static constexpr Kind getKind(uint32_t type);

    // Custom types: 16 process-wide slots, filled during start-up only.
    // A seventeenth registration is ignored.
    static void registerCustomType(KxPropertyCustomType* type);
    static KxPropertyCustomType* findCustomType(const char* name);
    static KxPropertyCustomType* getCustomType(uint32_t type);

    bool isAccessor() const { return (mAttr & KX_PROP_ACCESSOR) != 0; }
    // Whether an object of the class may be stored in this class or
    // classref entry: any class when the registering code did not say
    // which one the entry holds.
    bool acceptsClass(const KxDTI* type) const { return !mpClass || (type && type->isKindOf(mpClass)); }
    bool isArray() const { return (mAttr & KX_PROP_ARRAY) != 0; }

    // Typed access to element mIndex. Each reads or writes the layout of its
    // family; on an entry whose type holds another kind of value (a text, an
    // object, nothing) getters give zero values and setters do nothing.
    // Class, classref and custom entries: the object.
    KxObject* getData() const;
    // The object pointer for classref and custom entries; class entries take
    // one only through a setter (an embedded object is not replaced).
    void setData(KxObject* object) const;
    uint32_t getCount() const;
    void setCount(uint32_t n);
    void callEvent() const;

    uint8_t getBool() const { return getValue<uint8_t>(); }
    void setBool(uint8_t v) const { setValue(v); }
    uint16_t getU16() const { return getValue<uint16_t>(); }
    void setU16(uint16_t v) const { setValue(v); }
    int32_t getS32() const { return getValue<int32_t>(); }
    void setS32(int32_t v) const { setValue(v); }
    uint32_t getU32() const { return getValue<uint32_t>(); }
    void setU32(uint32_t v) const { setValue(v); }
    uint64_t getU64() const { return getValue<uint64_t>(); }
    void setU64(uint64_t v) const { setValue(v); }
    int64_t getS64() const { return getValue<int64_t>(); }
    void setS64(int64_t v) const { setValue(v); }
    // f32 arrays in accessor form read 0 without calling the getter while
    // the count getter is missing or reports no elements.
    float getF32() const;
    void setF32(float v) const { setValue(v); }
    double getF64() const { return getValue<double>(); }
    void setF64(double v) const { setValue(v); }

    // string and cstring entries; never null.
    const char* getString() const;
    void setString(const KxString& text) const;
    // Accessor-form cstring entries only: a member-form text pointer is
    // read-only.
    void setCString(const KxString& text) const;

    KxColor getColor() const { return getValue<KxColor>(); }
    void setColor(const KxColor& v) const { setValue(v); }
    KxPropertyValue::RangeU16 getRangeU16() const { return getValue<KxPropertyValue::RangeU16>(); }
    KxPropertyValue::Point getPoint() const { return getValue<KxPropertyValue::Point>(); }
    void setPoint(const KxPropertyValue::Point& v) const { setValue(v); }
    void setTime(int64_t v) const { setValue(v); }
    KxRange getRange() const { return getValue<KxRange>(); }
    KxPropertyValue::RangeF getRangeF() const { return getValue<KxPropertyValue::RangeF>(); }
    KxPropertyValue::Float2 getVector2() const { return getValue<KxPropertyValue::Float2>(); }
    void setVector2(const KxPropertyValue::Float2& v) const { setValue(v); }
    void setFloat2(const KxPropertyValue::Float2& v) const { setValue(v); }
    KxPropertyValue::Float3 getFloat3() const { return getValue<KxPropertyValue::Float3>(); }
    void setFloat3(const KxPropertyValue::Float3& v) const { setValue(v); }
    // vector3: the fourth float reads 0 and a member store writes 0 there.
    KxVector3 getVector3() const;
    void setVector3(const KxVector3& v) const;
    KxVector4 getVector4() const { return getValue<KxVector4>(); }
    KxRect getRect() const { return getValue<KxRect>(); }
    void setRect(const KxRect& v) const { setValue(v); }
    KxVector4 getFloat4() const { return getValue<KxVector4>(); }
    void setFloat4(const KxVector4& v) const { setValue(v); }
    KxVector4 getPlane() const { return getValue<KxVector4>(); }
    void setPlane(const KxVector4& v) const { setValue(v); }
    KxRayY getRayY() const { return getValue<KxRayY>(); }
    KxLine getLine() const;
    void setLine(const KxLine& v) const;
    KxAABB getAABB() const;
    KxPropertyValue::Float8 getCone() const { return getValue<KxPropertyValue::Float8>(); }
    void setCone(const KxPropertyValue::Float8& v) const { setValue(v); }
    // Two vectors and the radius: 36 bytes; the rest is left alone.
    KxCapsule getCapsule() const;
    void setCapsule(const KxCapsule& v) const;
    KxTriangle getTriangle() const;
    void setTriangle(const KxTriangle& v) const;
    KxRectXZ getRect3dXZ() const { return getValue<KxRectXZ>(); }
    void setRect3dXZ(const KxRectXZ& v) const { setValue(v); }
    KxOscillator getOscillator() const { return getValue<KxOscillator>(); }
    void setOscillator(const KxOscillator& v) const { setValue(v); }
    KxHermiteCurve getHermiteCurve() const { return getValue<KxHermiteCurve>(); }
    void setHermiteCurve(const KxHermiteCurve& v) const { setValue(v); }
    KxOBB getOBB() const;
    void setOBB(const KxOBB& v) const;
    KxPropertyValue::Segment4 getSegment4() const { return getValue<KxPropertyValue::Segment4>(); }
    void setSegment4(const KxPropertyValue::Segment4& v) const { setValue(v); }
    KxPropertyValue::Rect3dCollision getRect3dCollision() const;
    void setRect3dCollision(const KxPropertyValue::Rect3dCollision& v) const;
    // property: the value at the index; propertylist: a copy of the list's
    // entry number index in registration order (zeroed past the end).
    KxProperty getProperty() const;
    // propertylist: overwrites entry number index (keeping its links) or
    // adds the value at the end of the list.
    void setProperty(const KxProperty& v) const;

    // Raw access to the element as T: sizeof(T) bytes (at most the type's
    // stride), zero-filled beyond what the entry holds. For plain layouts
    // only; the named functions above add the zeroed fourth floats.
    template <class T>
    T getValue() const;
    template <class T>
    void setValue(const T& v) const;

    static KxCapsule makeCapsuleValue(const KxPropertyValue::Float3& p0, const KxPropertyValue::Float3& p1, float r);
    static KxLineSegment makeSegmentValue(const KxPropertyValue::Float3& p0, const KxPropertyValue::Float3& p1);
    static KxPropertyValue::RangeU16 makeRangeU16(uint16_t a, uint16_t b);

    // Copies source's current element into this entry's current element
    // when both have the same type code (see property_conversion.cpp).
    void copyValue(const KxProperty& source) const;

    // Conversion views over a family of types; other types read 0 (identity
    // for the matrix view) and ignore writes.
    int32_t getAsInt() const;
    void setAsInt(int32_t v) const;
    double getAsReal() const;
    void setAsReal(float v) const;
    KxVector4 getAsVector4() const;
    void setFromVector4(const KxVector4& v) const;
    KxMatrix44 getMatrix44() const;
    void setMatrix44(const KxMatrix44& m) const;

    const char* mName = nullptr;
    uint16_t mType = 0;
    uint16_t mAttr = 0;
    KxObject* mpOwner = nullptr;
    // Member form: the member (its first element for arrays).
    void* mpValue = nullptr;
    GetFn mpGetter = nullptr;
    // Member form: element count of an array (0 for a scalar); events: the
    // event32 argument.
    uint32_t mCount = 0;
    // The element every typed access addresses.
    uint32_t mIndex = 0;
    CountFn mpCountGetter = nullptr;
    SetFn mpSetter = nullptr;
    ResizeFn mpResize = nullptr;
    EventFn mpEvent = nullptr;
    // Toward the list head (registered later) and the tail (earlier).
    KxProperty* mpPrev = nullptr;
    KxProperty* mpNext = nullptr;
    // Class and classref entries: the class of the objects the member or
    // setter holds, when registration knew it; else null.
    const KxDTI* mpClass = nullptr;

private:
    template <uint32_t Type>
    struct ScalarOf;

    uint32_t accessorIndex() const { return isArray() ? mIndex : 0; }
    // Member form: the current element, null without an address or stride.
    uint8_t* elementAddress() const;
    // Plain-layout access to the current element: size bytes, capped at the
    // stride in member form; out must be zeroed by the caller.
    void readRaw(void* out, uint32_t size) const;
    void writeRaw(const void* in, uint32_t size) const;
    // Member form: writes size bytes at offset within the current element.
    void writeMemberPart(uint32_t offset, const void* in, uint32_t size) const;
    bool holdsRaw() const;

    static void copyBytes(void* dst, uint32_t dstSize, const void* src, uint32_t srcSize);

    template <uint16_t Type, class R>
    static void storeResult(R&& result, void* out, uint32_t size);
    template <uint16_t Type, auto Fn, class Owner>
    static void getThunk(KxObject* owner, uint32_t index, void* out, uint32_t size);
    template <uint16_t Type, auto Fn, class Owner>
    static void setThunk(KxObject* owner, uint32_t index, const void* in, uint32_t size);
    template <auto Fn, class Owner>
    static uint32_t countThunk(KxObject* owner);
    template <auto Fn, class Owner>
    static void resizeThunk(KxObject* owner, uint32_t count);
    template <auto Fn, class Owner>
    static void eventThunk(KxObject* owner, uint32_t argument);
};

constexpr KxProperty::Kind KxProperty::getKind(uint32_t type)
{
    if (type >= TYPE_CUSTOM)
        return type < TYPE_CUSTOM + kCustomTypeSlots ? Kind::OBJECT : Kind::NONE;
    switch (type) {
        case TYPE_CLASS:
        case TYPE_CLASSREF:
            return Kind::OBJECT;
        case TYPE_BOOL:
        case TYPE_U8:
        case TYPE_U16:
        case TYPE_U32:
        case TYPE_U64:
        case TYPE_S8:
        case TYPE_S16:
        case TYPE_S32:
        case TYPE_S64:
        case TYPE_F32:
        case TYPE_F64:
            return Kind::SCALAR;
        case TYPE_STRING:
            return Kind::STRING;
        case TYPE_CSTRING:
            return Kind::CSTRING;
        case TYPE_PROPERTY:
            return Kind::PROPERTY;
        case TYPE_PROPERTYLIST:
            return Kind::PROPERTY_LIST;
        default:
            return getStride(type) ? Kind::RAW : Kind::NONE;
    }
}

constexpr uint32_t KxProperty::getStride(uint32_t type)
{
    if (type >= TYPE_CUSTOM)
        return type < TYPE_CUSTOM + kCustomTypeSlots ? sizeof(KxObject*) : 0;
    switch (type) {
        case TYPE_CLASSREF:
            return sizeof(KxObject*);
        case TYPE_BOOL:
        case TYPE_U8:
        case TYPE_S8:
            return 1;
        case TYPE_U16:
        case TYPE_S16:
            return 2;
        case TYPE_U32:
        case TYPE_S32:
        case TYPE_F32:
        case TYPE_COLOR:
        case TYPE_RANGEU16:
        case TYPE_PLANE_XZ:
            return 4;
        case TYPE_U64:
        case TYPE_S64:
        case TYPE_F64:
        case TYPE_POINT:
        case TYPE_SIZE:
        case TYPE_TIME:
        case TYPE_FLOAT2:
        case TYPE_EASECURVE:
        case TYPE_RANGE:
        case TYPE_RANGEF:
        case TYPE_VARIABLE:
        case TYPE_VECTOR2:
        case TYPE_POINTF:
        case TYPE_SIZEF:
            return 8;
        case TYPE_STRING:
            return sizeof(KxString);
        case TYPE_CSTRING:
            return sizeof(const char*);
        case TYPE_FLOAT3:
            return 12;
        case TYPE_RECT:
        case TYPE_VECTOR3:
        case TYPE_VECTOR4:
        case TYPE_QUATERNION:
        case TYPE_FLOAT4:
        case TYPE_PLANE:
        case TYPE_SPHERE:
        case TYPE_RAY_Y:
        case TYPE_RECTF:
            return 16;
        case TYPE_FLOAT3X3:
            return 36;
        case TYPE_LINE:
        case TYPE_LINESEGMENT:
        case TYPE_RAY:
        case TYPE_AABB:
        case TYPE_ELLPSOID:
        case TYPE_CONE:
        case TYPE_TORUS:
        case TYPE_RECT3D:
            return 32;
        case TYPE_CAPSULE:
        case TYPE_CYLINDER:
            return sizeof(KxCapsule);
        case TYPE_TRIANGLE:
        case TYPE_FLOAT4X3:
        case TYPE_FLOAT3X4:
        case TYPE_MATRIX33:
            return 48;
        case TYPE_RECT3D_XZ:
            return sizeof(KxRectXZ);
        case TYPE_OSCILLATOR:
            return sizeof(KxOscillator);
        case TYPE_MATRIX44:
        case TYPE_FLOAT4X4:
        case TYPE_HERMITECURVE:
            return 64;
        case TYPE_OBB:
            return sizeof(KxOBB);
        case TYPE_LINESEGMENT4:
        case TYPE_AABB4:
            return 96;
        case TYPE_RECT3D_COLLISION:
            return 160;
        case TYPE_PROPERTY:
            return sizeof(KxProperty);
        default:
            return 0;
    }
}

// clang-format off
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_BOOL> { using T = uint8_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_U8> { using T = uint8_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_S8> { using T = int8_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_U16> { using T = uint16_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_S16> { using T = int16_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_U32> { using T = uint32_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_S32> { using T = int32_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_U64> { using T = uint64_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_S64> { using T = int64_t; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_F32> { using T = float; };
template <> struct KxProperty::ScalarOf<KxProperty::TYPE_F64> { using T = double; };
// clang-format on

template <class T>
T KxProperty::getValue() const
{
    T v{};
    if (holdsRaw())
        readRaw(static_cast<void*>(&v), sizeof(T));
    return v;
}

template <class T>
void KxProperty::setValue(const T& v) const
{
    if (holdsRaw())
        writeRaw(static_cast<const void*>(&v), sizeof(T));
}

template <uint16_t Type, class T>
KxProperty KxProperty::member(KxObject* owner, const char* name, T& field, uint16_t attr)
{
    using E = std::remove_all_extents_t<T>;
    constexpr Kind kind = getKind(Type);
    static_assert(Type < TYPE_CUSTOM, "custom types register through the custom-typed constructor");
    static_assert(std::rank_v<T> <= 1, "one-dimensional arrays only");
    uint32_t count = 0;
    E* first = nullptr;
    if constexpr (std::is_array_v<T>) {
        count = static_cast<uint32_t>(std::extent_v<T>);
        attr |= KX_PROP_ARRAY;
        first = &field[0];
    } else {
        first = &field;
    }
    void* address = first;
    if constexpr (Type == TYPE_CLASS) {
        static_assert(std::is_base_of_v<KxObject, E>, "a class member is a KxObject");
        address = static_cast<KxObject*>(first);
    } else if constexpr (kind == Kind::OBJECT) {
        static_assert(std::is_pointer_v<E> && std::is_base_of_v<KxObject, std::remove_pointer_t<E>>,
                      "a classref member is a pointer to a KxObject");
    } else if constexpr (kind == Kind::STRING) {
        static_assert(std::is_same_v<E, KxString>);
    } else if constexpr (kind == Kind::CSTRING) {
        static_assert(std::is_same_v<E, const char*> || std::is_same_v<E, char*>);
    } else if constexpr (kind == Kind::PROPERTY) {
        static_assert(std::is_same_v<E, KxProperty>);
    } else if constexpr (kind == Kind::PROPERTY_LIST) {
        static_assert(std::is_same_v<E, KxPropertyList>);
    } else {
        static_assert(kind == Kind::SCALAR || kind == Kind::RAW, "this type holds no value");
        static_assert(sizeof(E) == getStride(Type), "the member does not have the type's layout");
    }
    KxProperty p = initMember(owner, Type, name, address, attr, count);
    if constexpr (Type == TYPE_CLASSREF)
        p.mpClass = kx_property_detail::classOfPointer<E>();
    return p;
}

template <uint16_t Type, auto Get, auto Set, auto Count, auto Resize, class Owner>
KxProperty KxProperty::accessor(KxObject* owner, const char* name, uint16_t attr)
{
    KxProperty p = initAccessor(owner, Type, name, getter<Type, Get, Owner>(), setter<Type, Set, Owner>(), attr,
                                countGetter<Count, Owner>(), resizeHook<Resize, Owner>());
    if constexpr (Type == TYPE_CLASS || Type == TYPE_CLASSREF)
        p.mpClass = kx_property_detail::classOfSetter<Set, Owner>();
    return p;
}

template <uint16_t Type, auto Fn, class Owner>
KxProperty::GetFn KxProperty::getter()
{
    if constexpr (std::is_null_pointer_v<decltype(Fn)>)
        return nullptr;
    else
        return &getThunk<Type, Fn, Owner>;
}

template <uint16_t Type, auto Fn, class Owner>
KxProperty::SetFn KxProperty::setter()
{
    if constexpr (std::is_null_pointer_v<decltype(Fn)>)
        return nullptr;
    else
        return &setThunk<Type, Fn, Owner>;
}

template <auto Fn, class Owner>
KxProperty::CountFn KxProperty::countGetter()
{
    if constexpr (std::is_null_pointer_v<decltype(Fn)>)
        return nullptr;
    else
        return &countThunk<Fn, Owner>;
}

template <auto Fn, class Owner>
KxProperty::ResizeFn KxProperty::resizeHook()
{
    if constexpr (std::is_null_pointer_v<decltype(Fn)>)
        return nullptr;
    else
        return &resizeThunk<Fn, Owner>;
}

template <auto Fn, class Owner>
KxProperty::EventFn KxProperty::eventFunction()
{
    return &eventThunk<Fn, Owner>;
}

template <uint16_t Type, class R>
void KxProperty::storeResult(R&& result, void* out, uint32_t size)
{
    using V = std::remove_cvref_t<R>;
    constexpr Kind kind = getKind(Type);
    if constexpr (kind == Kind::SCALAR) {
        const auto v = static_cast<typename ScalarOf<Type>::T>(result);
        copyBytes(out, size, &v, sizeof(v));
    } else if constexpr (kind == Kind::OBJECT) {
        KxObject* const p = result;
        copyBytes(out, size, &p, sizeof(p));
    } else if constexpr (kind == Kind::STRING || kind == Kind::CSTRING) {
        const char* text = nullptr;
        if constexpr (std::is_same_v<V, KxString>) {
            static_assert(std::is_lvalue_reference_v<R>,
                          "return const char* or a reference: a temporary's text dies with it");
            text = result.getText();
        } else {
            text = result;
        }
        copyBytes(out, size, &text, sizeof(text));
    } else if constexpr (kind == Kind::PROPERTY || kind == Kind::PROPERTY_LIST) {
        const KxProperty& p = result;
        copyBytes(out, size, &p, sizeof(p));
    } else {
        static_assert(kind == Kind::RAW, "this type has no getter");
        static_assert(sizeof(V) == getStride(Type), "the getter does not return the type's layout");
        copyBytes(out, size, &result, sizeof(V));
    }
}

template <uint16_t Type, auto Fn, class Owner>
void KxProperty::getThunk(KxObject* owner, uint32_t index, void* out, uint32_t size)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    auto* self = static_cast<typename Info::Class*>(owner);
    if constexpr (Info::kArity == 0)
        storeResult<Type>((self->*Fn)(), out, size);
    else
        storeResult<Type>((self->*Fn)(index), out, size);
}

template <uint16_t Type, auto Fn, class Owner>
void KxProperty::setThunk(KxObject* owner, uint32_t index, const void* in, uint32_t size)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    using A = typename Info::template Arg<0>;
    constexpr Kind kind = getKind(Type);
    auto* self = static_cast<typename Info::Class*>(owner);
    auto call = [&](const auto& v) {
        if constexpr (Info::kArity == 1)
            (self->*Fn)(v);
        else
            (self->*Fn)(v, index);
    };
    if constexpr (kind == Kind::SCALAR) {
        typename ScalarOf<Type>::T v{};
        copyBytes(&v, sizeof(v), in, size);
        call(static_cast<A>(v));
    } else if constexpr (kind == Kind::OBJECT) {
        KxObject* p = nullptr;
        copyBytes(&p, sizeof(p), in, size);
        call(static_cast<A>(p));
    } else if constexpr (kind == Kind::STRING) {
        if (size != sizeof(KxString))
            return;
        const KxString& text = *static_cast<const KxString*>(in);
        if constexpr (std::is_same_v<A, KxString>)
            call(text);
        else
            call(static_cast<A>(text.getText()));
    } else if constexpr (kind == Kind::CSTRING) {
        const char* text = "";
        copyBytes(&text, sizeof(text), in, size);
        call(A(text));
    } else if constexpr (kind == Kind::PROPERTY || kind == Kind::PROPERTY_LIST) {
        if (size == sizeof(KxProperty))
            call(*static_cast<const KxProperty*>(in));
    } else {
        static_assert(kind == Kind::RAW, "this type has no setter");
        static_assert(sizeof(A) == getStride(Type), "the setter does not take the type's layout");
        A v{};
        copyBytes(static_cast<void*>(&v), sizeof(v), in, size);
        call(v);
    }
}

template <auto Fn, class Owner>
uint32_t KxProperty::countThunk(KxObject* owner)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    return static_cast<uint32_t>((static_cast<typename Info::Class*>(owner)->*Fn)());
}

template <auto Fn, class Owner>
void KxProperty::resizeThunk(KxObject* owner, uint32_t count)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    (static_cast<typename Info::Class*>(owner)->*Fn)(count);
}

template <auto Fn, class Owner>
void KxProperty::eventThunk(KxObject* owner, uint32_t argument)
{
    using Info = kx_property_detail::MemberFn<decltype(Fn)>;
    auto* self = static_cast<typename Info::Class*>(owner);
    if constexpr (Info::kArity == 0)
        (self->*Fn)();
    else
        (self->*Fn)(argument);
}
