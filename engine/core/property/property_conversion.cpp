// Value copy between entries and the conversion views of KxProperty.
#include <cmath>
#include <cstring>

#include "engine/core/property/property.h"
#include "engine/core/property/property_custom_type.h"

namespace {

// Pairs a custom type may exchange in one copy.
constexpr uint32_t kCustomFieldCapacity = 8;
// The largest plain layout copied through a buffer (the line-segment four-pack).
constexpr uint32_t kRawBufferBytes = 96;

// Truncation toward zero; out-of-range values saturate and NaN gives 0.
int32_t truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

float minOf(float a, float b)
{
    return a < b ? a : b;
}

} // namespace

void KxProperty::copyValue(const KxProperty& source) const
{
    if (isAccessor() && !mpSetter)
        return;
    if (mType != source.mType || mType == TYPE_UNDEFINED || mType > TYPE_CUSTOM)
        return;
    switch (mType) {
        case TYPE_CLASS:
            // An embedded destination object stays where it is.
            if (isAccessor())
                setData(source.getData());
            return;
        case TYPE_STRING:
            // A block of its own, not a share of the source's.
            setString(KxString(source.getString()));
            return;
        case TYPE_CSTRING:
            setCString(KxString(source.getString()));
            return;
        case TYPE_MATRIX44:
        case TYPE_FLOAT3X3:
        case TYPE_FLOAT4X3:
        case TYPE_FLOAT4X4:
        case TYPE_FLOAT3X4:
        case TYPE_MATRIX33:
            setMatrix44(source.getMatrix44());
            return;
        case TYPE_CUSTOM: {
            const KxPropertyCustomType* from = getCustomType(source.mType);
            const KxPropertyCustomType* to = getCustomType(mType);
            if (!from || !to)
                return;
            KxPropertyField fields[kCustomFieldCapacity];
            const uint32_t n = from->exportFields(source, fields);
            const uint32_t count = n < kCustomFieldCapacity ? n : kCustomFieldCapacity;
            to->importFields(*this, std::span<const KxPropertyField>(fields, count));
            return;
        }
        case TYPE_PROPERTY:
            setProperty(source.getProperty());
            return;
        case TYPE_F32:
            setF32(source.getF32());
            return;
        case TYPE_VECTOR3:
            setVector3(source.getVector3());
            return;
        case TYPE_LINE:
        case TYPE_LINESEGMENT:
        case TYPE_RAY:
            setLine(source.getLine());
            return;
        case TYPE_AABB:
        case TYPE_ELLPSOID: {
            const KxAABB box = source.getAABB();
            setLine({box.minpos, box.maxpos});
            return;
        }
        case TYPE_CAPSULE:
        case TYPE_CYLINDER:
            setCapsule(source.getCapsule());
            return;
        case TYPE_TRIANGLE:
            setTriangle(source.getTriangle());
            return;
        case TYPE_OBB:
            setOBB(source.getOBB());
            return;
        case TYPE_RECT3D_COLLISION:
            setRect3dCollision(source.getRect3dCollision());
            return;
        default:
            // Every other value is a plain layout; classref, markers, events and
            // the enum list carry nothing to copy.
            if (mType == TYPE_CLASSREF || !holdsRaw())
                return;
            alignas(16) uint8_t buffer[kRawBufferBytes] = {};
            const uint32_t size = getStride(mType);
            if (size > sizeof(buffer))
                return;
            source.readRaw(buffer, size);
            writeRaw(buffer, size);
            return;
    }
}

int32_t KxProperty::getAsInt() const
{
    switch (mType) {
        case TYPE_BOOL:
        case TYPE_U8:
            return getBool();
        case TYPE_S8:
            return static_cast<int8_t>(getBool());
        case TYPE_U16:
            return getU16();
        case TYPE_S16:
            return static_cast<int16_t>(getU16());
        case TYPE_U32:
        case TYPE_S32:
            return getS32();
        case TYPE_U64:
        case TYPE_S64:
            return static_cast<int32_t>(static_cast<uint32_t>(getU64()));
        case TYPE_F32:
            return truncToInt(getF32());
        case TYPE_F64:
            return truncToInt(getF64());
        default:
            return 0;
    }
}

void KxProperty::setAsInt(int32_t v) const
{
    switch (mType) {
        case TYPE_BOOL:
            setBool(v != 0 ? 1 : 0);
            return;
        case TYPE_U8:
        case TYPE_S8:
            setBool(static_cast<uint8_t>(v));
            return;
        case TYPE_U16:
        case TYPE_S16:
            setU16(static_cast<uint16_t>(v));
            return;
        case TYPE_U32:
        case TYPE_S32:
            setS32(v);
            return;
        case TYPE_U64:
        case TYPE_S64:
            setU64(static_cast<uint64_t>(static_cast<int64_t>(v)));
            return;
        case TYPE_F32:
            setF32(static_cast<float>(v));
            return;
        case TYPE_F64:
            setF64(static_cast<double>(v));
            return;
        default:
            return;
    }
}

double KxProperty::getAsReal() const
{
    if (mType == TYPE_F32)
        return getF32();
    if (mType == TYPE_F64)
        return getF64();
    return 0.0;
}

void KxProperty::setAsReal(float v) const
{
    if (mType == TYPE_F32)
        setF32(v);
    else if (mType == TYPE_F64)
        setF64(v);
}

KxVector4 KxProperty::getAsVector4() const
{
    switch (mType) {
        case TYPE_FLOAT2:
        case TYPE_VECTOR2:
        case TYPE_EASECURVE: {
            const KxPropertyValue::Float2 f = getVector2();
            return {f.x, f.y, 0.0f, 0.0f};
        }
        case TYPE_FLOAT3: {
            const KxPropertyValue::Float3 f = getFloat3();
            return {f.x, f.y, f.z, 0.0f};
        }
        case TYPE_VECTOR3:
            return KxVector4(getVector3(), 0.0f);
        case TYPE_FLOAT4:
        case TYPE_VECTOR4:
        case TYPE_SPHERE:
            return getFloat4();
        case TYPE_RANGE: {
            const KxRange r = getRange();
            const int64_t end = static_cast<int64_t>(r.start) + r.length;
            return {static_cast<float>(r.start), static_cast<float>(end), 0.0f, 0.0f};
        }
        case TYPE_RANGEF: {
            const KxPropertyValue::RangeF r = getRangeF();
            return {r.start, r.start + r.length, 0.0f, 0.0f};
        }
        case TYPE_RANGEU16: {
            const KxPropertyValue::RangeU16 r = getRangeU16();
            return {static_cast<float>(r.start), static_cast<float>(r.start + r.length), 0.0f, 0.0f};
        }
        case TYPE_COLOR: {
            const KxColor c = getColor();
            return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
        }
        default:
            return {};
    }
}

void KxProperty::setFromVector4(const KxVector4& v) const
{
    switch (mType) {
        case TYPE_FLOAT2:
        case TYPE_VECTOR2:
        case TYPE_EASECURVE:
            setVector2({v.x, v.y});
            return;
        case TYPE_FLOAT3:
            setFloat3({v.x, v.y, v.z});
            return;
        case TYPE_VECTOR3: {
            // A setter sees the w given; a member keeps 0 there.
            KxVector3 c(v.x, v.y, v.z);
            c.w = v.w;
            setVector3(c);
            return;
        }
        case TYPE_FLOAT4:
        case TYPE_VECTOR4:
        case TYPE_SPHERE:
            setFloat4(v);
            return;
        case TYPE_RANGE:
            setValue(KxRange(truncToInt(v.x), truncToInt(v.y)));
            return;
        case TYPE_RANGEF:
            setValue(KxPropertyValue::RangeF{minOf(v.x, v.y), std::fabs(v.x - v.y)});
            return;
        case TYPE_RANGEU16:
            setValue(makeRangeU16(static_cast<uint16_t>(truncToInt(v.x)), static_cast<uint16_t>(truncToInt(v.y))));
            return;
        case TYPE_COLOR:
            setColor(KxColor::fromVector4(v));
            return;
        default:
            return;
    }
}

KxMatrix44 KxProperty::getMatrix44() const
{
    float a[16] = {};
    KxMatrix44 m;
    switch (mType) {
        case TYPE_MATRIX44:
        case TYPE_FLOAT4X4:
        case TYPE_HERMITECURVE:
            readRaw(a, 64);
            std::memcpy(m.m, a, sizeof(a));
            return m;
        case TYPE_FLOAT3X3:
            readRaw(a, 36);
            return KxMatrix44({a[0], a[1], a[2], 0.0f}, {a[3], a[4], a[5], 0.0f}, {a[6], a[7], a[8], 0.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f});
        case TYPE_FLOAT4X3:
            readRaw(a, 48);
            return KxMatrix44({a[0], a[1], a[2], 0.0f}, {a[3], a[4], a[5], 0.0f}, {a[6], a[7], a[8], 0.0f},
                              {a[9], a[10], a[11], 1.0f});
        case TYPE_FLOAT3X4:
            readRaw(a, 48);
            return KxMatrix44({a[0], a[1], a[2], a[3]}, {a[4], a[5], a[6], a[7]}, {a[8], a[9], a[10], a[11]},
                              {0.0f, 0.0f, 0.0f, 1.0f});
        case TYPE_MATRIX33:
            // A 2D transform: x axis, y axis, translation.
            readRaw(a, 48);
            return KxMatrix44({a[0], a[1], 0.0f, 0.0f}, {a[4], a[5], 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                              {a[8], a[9], 0.0f, 1.0f});
        default:
            return m;
    }
}

void KxProperty::setMatrix44(const KxMatrix44& m) const
{
    const auto& r = m.m;
    switch (mType) {
        case TYPE_MATRIX44:
        case TYPE_FLOAT4X4:
        case TYPE_HERMITECURVE:
            writeRaw(r, 64);
            return;
        case TYPE_FLOAT3X3: {
            const float a[9] = {r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]};
            writeRaw(a, sizeof(a));
            return;
        }
        case TYPE_FLOAT4X3: {
            const float a[12] = {r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2],
                                 r[2][0], r[2][1], r[2][2], r[3][0], r[3][1], r[3][2]};
            writeRaw(a, sizeof(a));
            return;
        }
        case TYPE_FLOAT3X4:
            writeRaw(r, 48);
            return;
        case TYPE_MATRIX33: {
            const float a[12] = {r[0][0], r[0][1], 0.0f,    0.0f,    r[1][0], r[1][1],
                                 0.0f,    0.0f,    r[3][0], r[3][1], 1.0f,    0.0f};
            if (isAccessor()) {
                writeRaw(a, sizeof(a));
                return;
            }
            // A member keeps the fourth float of each row.
            for (uint32_t row = 0; row < 3; ++row)
                writeMemberPart(row * 16, &a[row * 4], 12);
            return;
        }
        default:
            return;
    }
}
