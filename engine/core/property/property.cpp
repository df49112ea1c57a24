#include "engine/core/property/property.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"

namespace {

struct TypeInfo {
    const char* name;
    uint32_t fileSize;
};

// Names and recorded sizes of codes 0-74, in code order.
constexpr TypeInfo kTypes[KxProperty::kNamedTypeCount] = {
    {"undefined", 0},     {"class", 4},       {"classref", 4},
    {"bool", 1},          {"u8", 1},          {"u16", 2},
    {"u32", 4},           {"u64", 8},         {"s8", 1},
    {"s16", 2},           {"s32", 4},         {"s64", 8},
    {"f32", 4},           {"f64", 8},         {"string", 4},
    {"color", 4},         {"point", 8},       {"size", 8},
    {"rect", 16},         {"matrix44", 64},   {"vector3", 16},
    {"vector4", 16},      {"quaternion", 16}, {"property", 40},
    {"event", 0},         {"group", 0},       {"pagebegin", 0},
    {"pageend", 0},       {"event32", 0},     {"array", 0},
    {"propertylist", 0},  {"groupend", 0},    {"cstring", 4},
    {"time", 8},          {"float2", 8},      {"float3", 12},
    {"float4", 16},       {"float3x3", 36},   {"float4x3", 48},
    {"float4x4", 64},     {"easecurve", 8},   {"line", 32},
    {"linesegment", 32},  {"ray", 32},        {"Plane", 16},
    {"sphere", 16},       {"capsule", 48},    {"aabb", 32},
    {"obb", 80},          {"cylinder", 48},   {"triangle", 48},
    {"cone", 32},         {"torus", 32},      {"ellpsoid", 32},
    {"range", 8},         {"rangef", 8},      {"rangeu16", 4},
    {"hermitecurve", 64}, {"enumlist", 0},    {"float3x4", 48},
    {"linesegment4", 96}, {"aabb4", 96},      {"oscillator", 4},
    {"variable", 4},      {"vector2", 8},     {"matrix33", 48},
    {"rect3d_xz", 48},    {"rect3d", 32},     {"rect3d_collision", 160},
    {"plane_xz", 4},      {"ray_y", 16},      {"pointf", 8},
    {"sizef", 8},         {"rectf", 16},      {"event64", 0},
};

constexpr const char* kCustomName = "custom";
constexpr uint32_t kCustomFileSize = 4;

// Entries are copied by assignment and by bytes.
static_assert(std::is_trivially_copyable_v<KxProperty>);

// Written during single-threaded start-up only, read without a lock after.
KxPropertyCustomType* gCustomTypes[KxProperty::kCustomTypeSlots];

uint16_t customTypeCode(const char* typeName)
{
    for (uint32_t i = 0; i < KxProperty::kCustomTypeSlots; ++i) {
        const KxPropertyCustomType* type = gCustomTypes[i];
        if (type && typeName && std::strcmp(type->getName(), typeName) == 0)
            return static_cast<uint16_t>(KxProperty::TYPE_CUSTOM + i);
    }
    return KxProperty::TYPE_CUSTOM;
}

void zeroW(KxVector3& v)
{
    v.w = 0.0f;
}

// A capsule moves its two vectors and the radius; the tail is left alone.
constexpr uint32_t kCapsuleBytes = offsetof(KxCapsule, r) + sizeof(float);

} // namespace

KxProperty::KxProperty(KxObject* owner, const char* name, const char* typeName, void* address, uint16_t attr,
                       uint32_t count)
    : mName(name), mType(customTypeCode(typeName)), mAttr(attr), mpOwner(owner), mpValue(address), mCount(count)
{}

KxProperty::KxProperty(KxObject* owner, const char* name, const char* typeName, GetFn getter, SetFn setter,
                       uint16_t attr, CountFn countGetter, ResizeFn resize)
    : mName(name), mType(customTypeCode(typeName)), mAttr(static_cast<uint16_t>(attr | KX_PROP_ACCESSOR)),
      mpOwner(owner), mpGetter(getter), mpCountGetter(countGetter), mpSetter(setter), mpResize(resize)
{}

KxProperty KxProperty::initMember(KxObject* owner, uint16_t type, const char* name, void* address, uint16_t attr,
                                  uint32_t count)
{
    KxProperty p;
    p.mName = name;
    p.mType = type;
    p.mAttr = attr;
    p.mpOwner = owner;
    p.mpValue = address;
    p.mCount = count;
    return p;
}

KxProperty KxProperty::initBool(KxObject* owner, const char* name, bool* address, uint16_t attr, uint32_t count)
{
    return initMember(owner, TYPE_BOOL, name, address, attr, count);
}

KxProperty KxProperty::initU32(KxObject* owner, const char* name, uint32_t* address, uint16_t attr, uint32_t count)
{
    return initMember(owner, TYPE_U32, name, address, attr, count);
}

KxProperty KxProperty::initS32(KxObject* owner, const char* name, int32_t* address, uint16_t attr, uint32_t count)
{
    return initMember(owner, TYPE_S32, name, address, attr, count);
}

KxProperty KxProperty::initF32(KxObject* owner, const char* name, float* address, uint16_t attr, uint32_t count)
{
    return initMember(owner, TYPE_F32, name, address, attr, count);
}

KxProperty KxProperty::initString(KxObject* owner, const char* name, KxString* address, uint16_t attr, uint32_t count)
{
    return initMember(owner, TYPE_STRING, name, address, attr, count);
}

KxProperty KxProperty::initAccessor(KxObject* owner, uint16_t type, const char* name, GetFn getter, SetFn setter,
                                    uint16_t attr, CountFn countGetter, ResizeFn resize)
{
    KxProperty p;
    p.mName = name;
    p.mType = type;
    p.mAttr = static_cast<uint16_t>(attr | KX_PROP_ACCESSOR);
    p.mpOwner = owner;
    p.mpGetter = getter;
    p.mpSetter = setter;
    p.mpCountGetter = countGetter;
    p.mpResize = resize;
    return p;
}

KxProperty KxProperty::initEvent(KxObject* owner, uint16_t type, const char* name, EventFn function, uint32_t argument,
                                 uint16_t attr)
{
    KxProperty p;
    p.mName = name;
    p.mType = type;
    p.mAttr = attr;
    p.mpOwner = owner;
    p.mpEvent = function;
    p.mCount = argument;
    return p;
}

const char* KxProperty::getTypeName(uint32_t type)
{
    return type < kNamedTypeCount ? kTypes[type].name : kCustomName;
}

uint32_t KxProperty::typeFromName(const char* name)
{
    if (!name)
        return TYPE_UNDEFINED;
    for (uint32_t i = 0; i < kNamedTypeCount; ++i)
        if (std::strcmp(kTypes[i].name, name) == 0)
            return i;
    if (std::strcmp(kCustomName, name) == 0)
        return TYPE_CUSTOM;
    return TYPE_UNDEFINED;
}

uint32_t KxProperty::getTypeSize(uint32_t type)
{
    if (type < kNamedTypeCount)
        return kTypes[type].fileSize;
    return type == TYPE_CUSTOM ? kCustomFileSize : 0;
}

void KxProperty::registerCustomType(KxPropertyCustomType* type)
{
    for (KxPropertyCustomType*& slot : gCustomTypes) {
        if (!slot) {
            slot = type;
            return;
        }
    }
}

KxPropertyCustomType* KxProperty::findCustomType(const char* name)
{
    const uint16_t code = customTypeCode(name);
    KxPropertyCustomType* type = gCustomTypes[code - TYPE_CUSTOM];
    return type && name && std::strcmp(type->getName(), name) == 0 ? type : nullptr;
}

KxPropertyCustomType* KxProperty::getCustomType(uint32_t type)
{
    if (type < TYPE_CUSTOM || type >= TYPE_CUSTOM + kCustomTypeSlots)
        return nullptr;
    return gCustomTypes[type - TYPE_CUSTOM];
}

void KxProperty::copyBytes(void* dst, uint32_t dstSize, const void* src, uint32_t srcSize)
{
    std::memcpy(dst, src, dstSize < srcSize ? dstSize : srcSize);
}

uint8_t* KxProperty::elementAddress() const
{
    const uint32_t stride = getStride(mType);
    if (!mpValue || !stride)
        return nullptr;
    // Indices come from files and tools: stay inside the registered count.
    const uint32_t limit = isArray() ? mCount : 1;
    if (mIndex >= limit)
        return nullptr;
    return static_cast<uint8_t*>(mpValue) + static_cast<std::size_t>(mIndex) * stride;
}

bool KxProperty::holdsRaw() const
{
    const Kind kind = getKind(mType);
    return kind == Kind::SCALAR || kind == Kind::RAW;
}

void KxProperty::readRaw(void* out, uint32_t size) const
{
    if (isAccessor()) {
        if (mpGetter)
            mpGetter(mpOwner, accessorIndex(), out, size);
        return;
    }
    if (const uint8_t* p = elementAddress())
        copyBytes(out, size, p, getStride(mType));
}

void KxProperty::writeRaw(const void* in, uint32_t size) const
{
    if (isAccessor()) {
        if (mpSetter)
            mpSetter(mpOwner, accessorIndex(), in, size);
        return;
    }
    if (uint8_t* p = elementAddress())
        copyBytes(p, getStride(mType), in, size);
}

void KxProperty::writeMemberPart(uint32_t offset, const void* in, uint32_t size) const
{
    uint8_t* p = elementAddress();
    if (p && offset + size <= getStride(mType))
        std::memcpy(p + offset, in, size);
}

KxObject* KxProperty::getData() const
{
    if (getKind(mType) != Kind::OBJECT)
        return nullptr;
    KxObject* object = nullptr;
    if (isAccessor()) {
        if (isArray() && (!mpCountGetter || mpCountGetter(mpOwner) == 0))
            return nullptr;
        if (mpGetter)
            mpGetter(mpOwner, accessorIndex(), &object, sizeof(object));
        return object;
    }
    if (!mpValue)
        return nullptr;
    if (mType == TYPE_CLASS) {
        // The embedded object itself; array elements are instances of the
        // first element's class laid out one after the other.
        KxObject* first = static_cast<KxObject*>(mpValue);
        if (!isArray())
            return first;
        if (mIndex >= mCount)
            return nullptr;
        const std::size_t size = first->getDTI()->getSize();
        return reinterpret_cast<KxObject*>(reinterpret_cast<uint8_t*>(first) + mIndex * size);
    }
    if (const uint8_t* p = elementAddress())
        std::memcpy(&object, p, sizeof(object));
    return object;
}

void KxProperty::setData(KxObject* object) const
{
    if (getKind(mType) != Kind::OBJECT)
        return;
    if (isAccessor()) {
        if (mpSetter)
            mpSetter(mpOwner, accessorIndex(), &object, sizeof(object));
        return;
    }
    if (mType == TYPE_CLASS)
        return;
    if (uint8_t* p = elementAddress())
        std::memcpy(p, &object, sizeof(object));
}

uint32_t KxProperty::getCount() const
{
    if (isAccessor())
        return mpCountGetter ? mpCountGetter(mpOwner) : 0;
    return mCount;
}

void KxProperty::setCount(uint32_t n)
{
    if (isAccessor()) {
        if (mpResize)
            mpResize(mpOwner, n);
        return;
    }
    // A member array has a fixed capacity: it can only report fewer
    // elements. For events the count is the event32 argument.
    if (mType == TYPE_EVENT || mType == TYPE_EVENT32 || mType == TYPE_EVENT64 || n <= mCount)
        mCount = n;
}

void KxProperty::callEvent() const
{
    if (!mpEvent)
        return;
    if (mType == TYPE_EVENT)
        mpEvent(mpOwner, 0);
    else if (mType == TYPE_EVENT32)
        mpEvent(mpOwner, mCount);
}

float KxProperty::getF32() const
{
    if (isAccessor() && isArray() && (!mpCountGetter || mpCountGetter(mpOwner) == 0))
        return 0.0f;
    return getValue<float>();
}

const char* KxProperty::getString() const
{
    const Kind kind = getKind(mType);
    if (kind != Kind::STRING && kind != Kind::CSTRING)
        return "";
    if (isAccessor()) {
        const char* text = nullptr;
        if (mpGetter)
            mpGetter(mpOwner, accessorIndex(), &text, sizeof(text));
        return text ? text : "";
    }
    const uint8_t* p = elementAddress();
    if (!p)
        return "";
    if (kind == Kind::STRING)
        return reinterpret_cast<const KxString*>(p)->getText();
    const char* text = nullptr;
    std::memcpy(&text, p, sizeof(text));
    return text ? text : "";
}

void KxProperty::setString(const KxString& text) const
{
    if (mType == TYPE_CSTRING) {
        setCString(text);
        return;
    }
    if (mType != TYPE_STRING)
        return;
    if (isAccessor()) {
        if (mpSetter)
            mpSetter(mpOwner, accessorIndex(), &text, sizeof(KxString));
        return;
    }
    if (uint8_t* p = elementAddress())
        *reinterpret_cast<KxString*>(p) = text;
}

void KxProperty::setCString(const KxString& text) const
{
    if (mType != TYPE_CSTRING || !isAccessor() || !mpSetter)
        return;
    const char* chars = text.getText();
    mpSetter(mpOwner, accessorIndex(), &chars, sizeof(chars));
}

KxVector3 KxProperty::getVector3() const
{
    KxVector3 v = getValue<KxVector3>();
    zeroW(v);
    return v;
}

void KxProperty::setVector3(const KxVector3& v) const
{
    // A setter gets the value as handed in; a member always stores w = 0.
    if (isAccessor()) {
        setValue(v);
        return;
    }
    KxVector3 c = v;
    zeroW(c);
    setValue(c);
}

KxLine KxProperty::getLine() const
{
    KxLine v = getValue<KxLine>();
    zeroW(v.from);
    zeroW(v.dir);
    return v;
}

void KxProperty::setLine(const KxLine& v) const
{
    if (isAccessor()) {
        setValue(v);
        return;
    }
    KxLine c = v;
    zeroW(c.from);
    zeroW(c.dir);
    setValue(c);
}

KxAABB KxProperty::getAABB() const
{
    KxAABB v = getValue<KxAABB>();
    zeroW(v.minpos);
    zeroW(v.maxpos);
    return v;
}

KxCapsule KxProperty::getCapsule() const
{
    KxCapsule v{};
    if (holdsRaw())
        readRaw(static_cast<void*>(&v), kCapsuleBytes);
    zeroW(v.p0);
    zeroW(v.p1);
    return v;
}

void KxProperty::setCapsule(const KxCapsule& v) const
{
    if (!holdsRaw())
        return;
    if (isAccessor()) {
        writeRaw(&v, kCapsuleBytes);
        return;
    }
    KxCapsule c = v;
    zeroW(c.p0);
    zeroW(c.p1);
    writeRaw(&c, kCapsuleBytes);
}

KxTriangle KxProperty::getTriangle() const
{
    KxTriangle v = getValue<KxTriangle>();
    zeroW(v.p0);
    zeroW(v.p1);
    zeroW(v.p2);
    return v;
}

void KxProperty::setTriangle(const KxTriangle& v) const
{
    if (isAccessor()) {
        setValue(v);
        return;
    }
    KxTriangle c = v;
    zeroW(c.p0);
    zeroW(c.p1);
    zeroW(c.p2);
    setValue(c);
}

KxOBB KxProperty::getOBB() const
{
    KxOBB v = getValue<KxOBB>();
    zeroW(v.extent);
    return v;
}

void KxProperty::setOBB(const KxOBB& v) const
{
    if (isAccessor()) {
        setValue(v);
        return;
    }
    KxOBB c = v;
    zeroW(c.extent);
    setValue(c);
}

KxPropertyValue::Rect3dCollision KxProperty::getRect3dCollision() const
{
    KxPropertyValue::Rect3dCollision v = getValue<KxPropertyValue::Rect3dCollision>();
    for (KxVector3& h : v.head)
        zeroW(h);
    for (KxVector3& e : v.edge)
        zeroW(e);
    for (KxVector3& t : v.tail)
        zeroW(t);
    v.unused[0] = v.unused[1] = 0;
    return v;
}

void KxProperty::setRect3dCollision(const KxPropertyValue::Rect3dCollision& v) const
{
    if (!holdsRaw())
        return;
    if (isAccessor()) {
        writeRaw(&v, sizeof(v));
        return;
    }
    using Record = KxPropertyValue::Rect3dCollision;
    Record c = v;
    for (KxVector3& h : c.head)
        zeroW(h);
    for (KxVector3& e : c.edge)
        zeroW(e);
    for (KxVector3& t : c.tail)
        zeroW(t);
    // Everything but the unused words.
    writeMemberPart(0, &c, offsetof(Record, unused));
    writeMemberPart(offsetof(Record, tail), &c.tail, sizeof(c.tail));
}

KxProperty KxProperty::getProperty() const
{
    KxProperty v;
    const Kind kind = getKind(mType);
    if (kind != Kind::PROPERTY && kind != Kind::PROPERTY_LIST)
        return v;
    if (isAccessor()) {
        if (mpGetter)
            mpGetter(mpOwner, accessorIndex(), &v, sizeof(v));
        return v;
    }
    if (kind == Kind::PROPERTY) {
        if (const uint8_t* p = elementAddress())
            std::memcpy(&v, p, sizeof(v));
        return v;
    }
    if (mpValue) {
        if (const KxProperty* entry = static_cast<const KxPropertyList*>(mpValue)->getAt(mIndex))
            v = *entry;
    }
    return v;
}

void KxProperty::setProperty(const KxProperty& v) const
{
    const Kind kind = getKind(mType);
    if (kind != Kind::PROPERTY && kind != Kind::PROPERTY_LIST)
        return;
    if (isAccessor()) {
        if (mpSetter)
            mpSetter(mpOwner, accessorIndex(), &v, sizeof(v));
        return;
    }
    if (kind == Kind::PROPERTY) {
        if (uint8_t* p = elementAddress())
            std::memcpy(p, &v, sizeof(v));
        return;
    }
    if (!mpValue)
        return;
    auto* list = static_cast<KxPropertyList*>(mpValue);
    KxProperty* entry = list->getAt(mIndex);
    if (!entry) {
        list->addProperty(v);
        return;
    }
    KxProperty* prev = entry->mpPrev;
    KxProperty* next = entry->mpNext;
    *entry = v;
    entry->mpPrev = prev;
    entry->mpNext = next;
}

KxCapsule KxProperty::makeCapsuleValue(const KxPropertyValue::Float3& p0, const KxPropertyValue::Float3& p1, float r)
{
    KxCapsule c{};
    c.p0 = KxVector3(p0.x, p0.y, p0.z);
    c.p1 = KxVector3(p1.x, p1.y, p1.z);
    c.r = r;
    return c;
}

KxLineSegment KxProperty::makeSegmentValue(const KxPropertyValue::Float3& p0, const KxPropertyValue::Float3& p1)
{
    return {KxVector3(p0.x, p0.y, p0.z), KxVector3(p1.x, p1.y, p1.z)};
}

KxPropertyValue::RangeU16 KxProperty::makeRangeU16(uint16_t a, uint16_t b)
{
    KxPropertyValue::RangeU16 r;
    r.start = a < b ? a : b;
    r.length = static_cast<uint16_t>((a < b ? b : a) - r.start);
    return r;
}
