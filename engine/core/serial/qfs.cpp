#include "engine/core/serial/qfs.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"

namespace {

using P = KxProperty;

constexpr uint32_t kWritten = 0x80000000u;
constexpr uint32_t kReferenceMask = 0x7FFFFFFFu;

// Bytes of one fixed-size element in a file.
constexpr uint32_t encodedSize(uint32_t type)
{
    switch (type) {
        case P::TYPE_BOOL:
        case P::TYPE_U8:
        case P::TYPE_S8:
            return 1;
        case P::TYPE_U16:
        case P::TYPE_S16:
            return 2;
        case P::TYPE_U32:
        case P::TYPE_S32:
        case P::TYPE_COLOR:
        case P::TYPE_RANGEU16:
        case P::TYPE_PLANE_XZ:
        case P::TYPE_F32:
            return 4;
        case P::TYPE_U64:
        case P::TYPE_S64:
        case P::TYPE_F64:
        case P::TYPE_POINT:
        case P::TYPE_SIZE:
        case P::TYPE_TIME:
        case P::TYPE_FLOAT2:
        case P::TYPE_EASECURVE:
        case P::TYPE_RANGE:
        case P::TYPE_RANGEF:
        case P::TYPE_VARIABLE:
        case P::TYPE_VECTOR2:
        case P::TYPE_POINTF:
        case P::TYPE_SIZEF:
            return 8;
        case P::TYPE_FLOAT3:
            return 12;
        case P::TYPE_RECT:
        case P::TYPE_VECTOR3:
        case P::TYPE_VECTOR4:
        case P::TYPE_QUATERNION:
        case P::TYPE_FLOAT4:
        case P::TYPE_PLANE:
        case P::TYPE_SPHERE:
        case P::TYPE_RAY_Y:
        case P::TYPE_RECTF:
            return 16;
        case P::TYPE_LINE:
        case P::TYPE_LINESEGMENT:
        case P::TYPE_RAY:
        case P::TYPE_AABB:
        case P::TYPE_CONE:
        case P::TYPE_TORUS:
        case P::TYPE_ELLPSOID:
        case P::TYPE_RECT3D:
            return 32;
        case P::TYPE_CAPSULE:
        case P::TYPE_CYLINDER:
        case P::TYPE_TRIANGLE:
        case P::TYPE_OSCILLATOR:
        case P::TYPE_MATRIX33:
        case P::TYPE_RECT3D_XZ:
            return 48;
        case P::TYPE_MATRIX44:
        case P::TYPE_HERMITECURVE:
            return 64;
        case P::TYPE_OBB:
            return 80;
        case P::TYPE_LINESEGMENT4:
        case P::TYPE_AABB4:
            return 96;
        case P::TYPE_RECT3D_COLLISION:
            return 160;
        default:
            return 0;
    }
}

// Every fixed-size value fits its file element; only the oscillator (no
// step pointer here) and the horizontal rectangle are shorter in memory.
constexpr bool valuesFitElements()
{
    for (uint32_t type = 0; type < P::TYPE_CUSTOM; ++type) {
        const uint32_t size = encodedSize(type);
        if (size && P::getStride(type) > size)
            return false;
    }
    return true;
}
static_assert(valuesFitElements());
static_assert(sizeof(KxOscillator) == 44, "an oscillator element is 44 bytes of fields and a step word");

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

uint32_t hashAddress(const KxObject* object)
{
    // Objects are 16-byte aligned; mix the rest.
    const uint64_t a = reinterpret_cast<uintptr_t>(object) >> 4;
    return static_cast<uint32_t>((a * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

KxQfs::KxQfs(uint32_t objectCapacity) : mObjectCapacity(objectCapacity) {}

KxQfs::~KxQfs()
{
    releaseObjects();
    releaseSaveTables();
    releaseLoadTables();
}

bool KxQfs::passesMode(uint16_t attr, KxQfs::Mode mode)
{
    if (mode == Mode::CONFIG)
        return (attr & KX_PROP_CONFIG) != 0;
    if (mode == Mode::SCENE)
        return !(attr & KX_PROP_CONFIG) || (attr & KX_PROP_SCENE);
    return true;
}

bool KxQfs::isStoredBinary(const KxProperty& property, KxQfs::Mode mode)
{
    return !(property.mAttr & (KX_PROP_TRANSIENT | KX_PROP_NOBINARY)) && passesMode(property.mAttr, mode) &&
           hasEncoding(property.mType);
}

uint32_t KxQfs::getElementCount(const KxProperty& property)
{
    return property.isArray() ? property.getCount() : 1;
}

uint32_t KxQfs::getEncodedSize(uint32_t type)
{
    return encodedSize(type);
}

bool KxQfs::hasEncoding(uint32_t type)
{
    switch (type) {
        case P::TYPE_CLASS:
        case P::TYPE_CLASSREF:
        case P::TYPE_STRING:
        case P::TYPE_CSTRING:
        case P::TYPE_PROPERTY:
        case P::TYPE_PROPERTYLIST:
            return true;
        default:
            // Custom codes up to what the file's type byte holds.
            return encodedSize(type) != 0 || (type >= P::TYPE_CUSTOM && type <= 0xFF);
    }
}

bool KxQfs::resetObjects(uint32_t capacity)
{
    releaseObjects();
    if (capacity) {
        KxAllocator* allocator = temporaryAllocator();
        const uint64_t bytes = uint64_t(capacity) * sizeof(ObjectEntry);
        if (!allocator || bytes > 0xFFFFFFFFu)
            return false;
        mpObjects = static_cast<ObjectEntry*>(allocator->allocate(static_cast<uint32_t>(bytes), 16));
        if (!mpObjects)
            return false;
        std::memset(static_cast<void*>(mpObjects), 0, static_cast<size_t>(bytes));
    }
    mObjectCapacity = capacity;
    return true;
}

void KxQfs::releaseObjects()
{
    releaseObjectIndex();
    if (mpObjects)
        temporaryAllocator()->free(mpObjects);
    mpObjects = nullptr;
    mObjectCount = 0;
}

uint32_t KxQfs::findObject(const KxObject* object) const
{
    if (!object || !mObjectCount)
        return kNoObject;
    if (!mpObjectIndex && !buildObjectIndex()) {
        for (uint32_t i = 0; i < mObjectCount; ++i)
            if (mpObjects[i].object == object)
                return i;
        return kNoObject;
    }
    // A slot whose entry has since been given another object is passed over.
    for (uint32_t slot = hashAddress(object) & mObjectIndexMask;; slot = (slot + 1) & mObjectIndexMask) {
        const uint32_t n = mpObjectIndex[slot];
        if (!n)
            return kNoObject;
        if (mpObjects[n - 1].object == object)
            return n - 1;
    }
}

bool KxQfs::buildObjectIndex() const
{
    // At most half full.
    uint64_t size = 16;
    while (size < uint64_t(mObjectCapacity) * 2)
        size *= 2;
    if (size * sizeof(uint32_t) > 0xFFFFFFFFu)
        return false;
    KxAllocator* allocator = temporaryAllocator();
    const auto bytes = static_cast<uint32_t>(size * sizeof(uint32_t));
    mpObjectIndex = allocator ? static_cast<uint32_t*>(allocator->allocate(bytes, 16)) : nullptr;
    if (!mpObjectIndex)
        return false;
    std::memset(mpObjectIndex, 0, bytes);
    mObjectIndexMask = static_cast<uint32_t>(size - 1);
    mObjectIndexUsed = 0;
    for (uint32_t i = 0; i < mObjectCount; ++i)
        indexObject(i);
    return true;
}

void KxQfs::indexObject(uint32_t number) const
{
    const KxObject* object = mpObjects[number].object;
    if (!mpObjectIndex || !object)
        return;
    // Entries given other objects leave their old slots behind: past half
    // full, the index is built again when next needed.
    if (uint64_t(mObjectIndexUsed + 1) * 2 > uint64_t(mObjectIndexMask) + 1) {
        releaseObjectIndex();
        return;
    }
    ++mObjectIndexUsed;
    uint32_t slot = hashAddress(object) & mObjectIndexMask;
    while (mpObjectIndex[slot])
        slot = (slot + 1) & mObjectIndexMask;
    mpObjectIndex[slot] = number + 1;
}

void KxQfs::releaseObjectIndex() const
{
    if (mpObjectIndex)
        temporaryAllocator()->free(mpObjectIndex);
    mpObjectIndex = nullptr;
    mObjectIndexMask = 0;
    mObjectIndexUsed = 0;
}

uint32_t KxQfs::addObject(KxObject* object)
{
    if (mObjectCount == mObjectCapacity || !mpObjects) {
        const uint64_t grown = mObjectCapacity ? uint64_t(mObjectCapacity) * 2 : 16;
        const uint64_t bytes = grown * sizeof(ObjectEntry);
        KxAllocator* allocator = temporaryAllocator();
        if (!allocator || bytes > 0xFFFFFFFFu || grown >= kNoObject)
            return kNoObject;
        auto* table = static_cast<ObjectEntry*>(allocator->allocate(static_cast<uint32_t>(bytes), 16));
        if (!table)
            return kNoObject;
        std::memset(static_cast<void*>(table), 0, static_cast<size_t>(bytes));
        if (mpObjects) {
            std::memcpy(static_cast<void*>(table), mpObjects, mObjectCount * sizeof(ObjectEntry));
            allocator->free(mpObjects);
        }
        mpObjects = table;
        mObjectCapacity = static_cast<uint32_t>(grown);
        releaseObjectIndex();
    }
    mpObjects[mObjectCount] = {object, 0, 0};
    indexObject(mObjectCount);
    return mObjectCount++;
}

KxObject* KxQfs::getObject(uint32_t number) const
{
    return mpObjects && number < mObjectCapacity ? mpObjects[number].object : nullptr;
}

bool KxQfs::setObject(uint32_t number, KxObject* object)
{
    if (!mpObjects || number >= mObjectCapacity)
        return false;
    mpObjects[number].object = object;
    if (number >= mObjectCount)
        mObjectCount = number + 1;
    indexObject(number);
    return true;
}

bool KxQfs::isWritten(uint32_t number) const
{
    return mpObjects && number < mObjectCapacity && (mpObjects[number].word & kWritten);
}

void KxQfs::setWritten(uint32_t number)
{
    if (mpObjects && number < mObjectCapacity)
        mpObjects[number].word |= kWritten;
}

void KxQfs::clearWrittenMarks()
{
    for (uint32_t i = 0; i < mObjectCount; ++i)
        mpObjects[i].word &= ~kWritten;
}

uint32_t KxQfs::addReference(uint32_t number)
{
    if (!mpObjects || number >= mObjectCapacity)
        return 0;
    uint32_t& word = mpObjects[number].word;
    if ((word & kReferenceMask) != kReferenceMask)
        ++word;
    return word & kReferenceMask;
}

uint32_t KxQfs::getReferenceCount(uint32_t number) const
{
    return mpObjects && number < mObjectCapacity ? mpObjects[number].word & kReferenceMask : 0;
}

KxObject* KxQfs::findOrCreateObject(uint32_t number, const KxDTI* type)
{
    if (KxObject* object = getObject(number))
        return object;
    if (!type)
        return nullptr;
    KxObject* object = type->createInstance();
    if (object)
        setObject(number, object);
    return object;
}

namespace {

// A value of N bytes as KxProperty's raw access moves it.
template <uint32_t N>
struct RawBytes {
    uint8_t b[N];
};

template <template <uint32_t> class Op, class... A>
void bySize(uint32_t size, A&&... args)
{
    switch (size) {
        case 1:
            return Op<1>::run(args...);
        case 2:
            return Op<2>::run(args...);
        case 4:
            return Op<4>::run(args...);
        case 8:
            return Op<8>::run(args...);
        case 12:
            return Op<12>::run(args...);
        case 16:
            return Op<16>::run(args...);
        case 32:
            return Op<32>::run(args...);
        case 48:
            return Op<48>::run(args...);
        case 64:
            return Op<64>::run(args...);
        case 80:
            return Op<80>::run(args...);
        case 96:
            return Op<96>::run(args...);
        case 160:
            return Op<160>::run(args...);
        default:
            return;
    }
}

template <uint32_t N>
struct GetRaw {
    static void run(const KxProperty& entry, uint8_t* out)
    {
        const RawBytes<N> v = entry.getValue<RawBytes<N>>();
        std::memcpy(out, v.b, N);
    }
};
template <uint32_t N>
struct SetRaw {
    static void run(const KxProperty& entry, const uint8_t* in)
    {
        RawBytes<N> v;
        std::memcpy(v.b, in, N);
        entry.setValue(v);
    }
};

void putFloats(uint8_t* out, const float* f, uint32_t n)
{
    std::memcpy(out, f, n * sizeof(float));
}

// The capsule moves its two points and the radius.
constexpr uint32_t kCapsuleBytes = 36;

} // namespace

uint32_t KxQfs::encodeElement(const KxProperty& entry, uint8_t* out)
{
    const uint32_t size = encodedSize(entry.mType);
    std::memset(out, 0, size);
    switch (entry.mType) {
        case P::TYPE_BOOL:
            out[0] = entry.getBool() ? 1 : 0;
            break;
        case P::TYPE_FLOAT2:
        case P::TYPE_VECTOR2:
        case P::TYPE_FLOAT3:
        case P::TYPE_VECTOR3:
        case P::TYPE_VECTOR4:
        case P::TYPE_FLOAT4: {
            const KxVector4 v = entry.getAsVector4();
            const float f[4] = {v.x, v.y, v.z, v.w};
            putFloats(out, f, size / 4);
            break;
        }
        case P::TYPE_MATRIX44: {
            const KxMatrix44 m = entry.getMatrix44();
            putFloats(out, &m.m[0][0], 16);
            break;
        }
        case P::TYPE_MATRIX33: {
            // Two axes and the translation of the 2D transform.
            const KxMatrix44 m = entry.getMatrix44();
            const float f[12] = {m.m[0][0], m.m[0][1], 0.0f,      0.0f,      m.m[1][0], m.m[1][1],
                                 0.0f,      0.0f,      m.m[3][0], m.m[3][1], 1.0f,      0.0f};
            putFloats(out, f, 12);
            break;
        }
        case P::TYPE_LINE:
        case P::TYPE_LINESEGMENT:
        case P::TYPE_RAY: {
            const KxLine v = entry.getLine();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        case P::TYPE_AABB:
        case P::TYPE_ELLPSOID: {
            const KxAABB v = entry.getAABB();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        case P::TYPE_CAPSULE:
        case P::TYPE_CYLINDER: {
            const KxCapsule v = entry.getCapsule();
            std::memcpy(out, static_cast<const void*>(&v), kCapsuleBytes);
            break;
        }
        case P::TYPE_TRIANGLE: {
            const KxTriangle v = entry.getTriangle();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        case P::TYPE_OBB: {
            const KxOBB v = entry.getOBB();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        case P::TYPE_RECT3D_COLLISION: {
            const KxPropertyValue::Rect3dCollision v = entry.getRect3dCollision();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        case P::TYPE_OSCILLATOR: {
            // The fields; the step word after them stays 0.
            const KxOscillator v = entry.getOscillator();
            std::memcpy(out, static_cast<const void*>(&v), sizeof(v));
            break;
        }
        default:
            bySize<GetRaw>(size, entry, out);
            break;
    }
    return size;
}

void KxQfs::decodeElement(const KxProperty& entry, const uint8_t* in)
{
    float f[16];
    switch (entry.mType) {
        case P::TYPE_BOOL:
            entry.setBool(in[0] != 0);
            return;
        case P::TYPE_FLOAT2:
        case P::TYPE_VECTOR2:
        case P::TYPE_FLOAT3:
        case P::TYPE_VECTOR3:
        case P::TYPE_VECTOR4:
        case P::TYPE_FLOAT4: {
            const uint32_t n = encodedSize(entry.mType) / 4;
            float v[4] = {};
            std::memcpy(v, in, n * sizeof(float));
            entry.setFromVector4({v[0], v[1], v[2], v[3]});
            return;
        }
        case P::TYPE_MATRIX44: {
            KxMatrix44 m;
            std::memcpy(&m.m[0][0], in, sizeof(m.m));
            entry.setMatrix44(m);
            return;
        }
        case P::TYPE_MATRIX33:
            std::memcpy(f, in, 12 * sizeof(float));
            entry.setMatrix44(KxMatrix44({f[0], f[1], 0.0f, 0.0f}, {f[4], f[5], 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                         {f[8], f[9], 0.0f, 1.0f}));
            return;
        case P::TYPE_LINE:
        case P::TYPE_LINESEGMENT:
        case P::TYPE_RAY:
        case P::TYPE_AABB:
        case P::TYPE_ELLPSOID: {
            // Two points with zeroed fourth floats, as the line setter stores them.
            KxLine v;
            std::memcpy(static_cast<void*>(&v), in, sizeof(v));
            entry.setLine(v);
            return;
        }
        case P::TYPE_CAPSULE:
        case P::TYPE_CYLINDER: {
            KxCapsule v{};
            std::memcpy(static_cast<void*>(&v), in, kCapsuleBytes);
            entry.setCapsule(v);
            return;
        }
        case P::TYPE_TRIANGLE: {
            KxTriangle v;
            std::memcpy(static_cast<void*>(&v), in, sizeof(v));
            entry.setTriangle(v);
            return;
        }
        case P::TYPE_OBB: {
            KxOBB v;
            std::memcpy(static_cast<void*>(&v), in, sizeof(v));
            entry.setOBB(v);
            return;
        }
        case P::TYPE_RECT3D_COLLISION: {
            KxPropertyValue::Rect3dCollision v;
            std::memcpy(static_cast<void*>(&v), in, sizeof(v));
            entry.setRect3dCollision(v);
            return;
        }
        case P::TYPE_OSCILLATOR: {
            // The fields over a default oscillator; the step word is not ours to
            // take: the waveform selects the step.
            KxOscillator v;
            std::memcpy(static_cast<void*>(&v), in, sizeof(v));
            entry.setOscillator(v);
            return;
        }
        default:
            bySize<SetRaw>(encodedSize(entry.mType), entry, in);
            return;
    }
}
