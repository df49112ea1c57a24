#include "engine/core/serial/xml_value.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/base/time.h"
#include "engine/core/property/property.h"
#include "engine/core/serial/rect3d_collision.h"
#include "engine/core/serial/xml_tokenizer.h"
#include "engine/core/serial/xml_writer.h"

namespace {

using P = KxProperty;

// Room for "%.20lf" of the largest double: 309 digits, sign, point, 20 decimals.
constexpr uint32_t kNumberSize = 352;

constexpr int32_t kCalendarLimit = 1000000000;

// A value of any fixed-size type seen as floats: the largest is 160 bytes.
struct alignas(16) Floats {
    float f[40] = {};
};

// A type whose value is a set of floats, each in one attribute.
struct FloatForm {
    uint16_t type;
    uint8_t decimals; // 6 ("%f") or 20 ("%.20lf")
    uint8_t count;
    const char* names[24];
    uint8_t index[24]; // float index of each attribute in the value
};

constexpr FloatForm kFloatForms[] = {
    {P::TYPE_POINTF, 6, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_SIZEF, 6, 2, {"w", "h"}, {0, 1}},
    {P::TYPE_RECTF, 6, 4, {"l", "t", "r", "b"}, {0, 1, 2, 3}},
    {P::TYPE_FLOAT2, 6, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_VECTOR2, 6, 2, {"x", "y"}, {0, 1}},
    {P::TYPE_FLOAT3, 6, 3, {"x", "y", "z"}, {0, 1, 2}},
    {P::TYPE_VECTOR3, 6, 3, {"x", "y", "z"}, {0, 1, 2}},
    {P::TYPE_FLOAT4, 6, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_VECTOR4, 6, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_QUATERNION, 6, 4, {"x", "y", "z", "w"}, {0, 1, 2, 3}},
    {P::TYPE_MATRIX44,
     6,
     16,
     {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13", "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    // Three floats of each of the three stored rows.
    {P::TYPE_MATRIX33,
     6,
     9,
     {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"},
     {0, 1, 2, 4, 5, 6, 8, 9, 10}},
    {P::TYPE_EASECURVE, 6, 2, {"p1", "p2"}, {0, 1}},
    // Eight x values, then eight y values in memory.
    {P::TYPE_HERMITECURVE,
     6,
     16,
     {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "x5", "y5", "x6", "y6", "x7", "y7"},
     {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15}},
    {P::TYPE_RANGEF, 6, 2, {"s", "r"}, {0, 1}},
    {P::TYPE_LINE, 20, 6, {"x0", "y0", "z0", "dirx", "diry", "dirz"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_LINESEGMENT, 20, 6, {"x0", "y0", "z0", "x1", "y1", "z1"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_RAY, 20, 6, {"x", "y", "z", "dirx", "diry", "dirz"}, {0, 1, 2, 4, 5, 6}},
    {P::TYPE_PLANE, 20, 4, {"nx", "ny", "nz", "dist"}, {0, 1, 2, 3}},
    {P::TYPE_SPHERE, 20, 4, {"x", "y", "z", "r"}, {0, 1, 2, 3}},
    {P::TYPE_CAPSULE, 20, 7, {"x0", "y0", "z0", "x1", "y1", "z1", "r"}, {0, 1, 2, 4, 5, 6, 8}},
    {P::TYPE_CYLINDER, 20, 7, {"x0", "y0", "z0", "x1", "y1", "z1", "r"}, {0, 1, 2, 4, 5, 6, 8}},
    {P::TYPE_AABB, 20, 6, {"minx", "miny", "minz", "maxx", "maxy", "maxz"}, {0, 1, 2, 4, 5, 6}},
    // The extents, then the orientation matrix.
    {P::TYPE_OBB,
     20,
     19,
     {"x", "y", "z", "m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13", "m20", "m21", "m22", "m23", "m30", "m31",
      "m32", "m33"},
     {16, 17, 18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {P::TYPE_TRIANGLE, 20, 9, {"x0", "y0", "z0", "x1", "y1", "z1", "x2", "y2", "z2"}, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
    {P::TYPE_CONE, 6, 8, {"x0", "y0", "z0", "x1", "y1", "z1", "r0", "r1"}, {0, 1, 2, 3, 4, 5, 6, 7}},
    {P::TYPE_TORUS, 6, 8, {"x", "y", "z", "ax", "ay", "az", "r", "cr"}, {0, 1, 2, 3, 4, 5, 6, 7}},
    {P::TYPE_ELLPSOID, 6, 6, {"x", "y", "z", "rx", "ry", "rz"}, {0, 1, 2, 4, 5, 6}},
    // Four first points, then four second points, as x, y and z rows.
    {P::TYPE_LINESEGMENT4,
     20,
     24,
     {"x00", "x01", "x02", "x03", "y00", "y01", "y02", "y03", "z00", "z01", "z02", "z03",
      "x10", "x11", "x12", "x13", "y10", "y11", "y12", "y13", "z10", "z11", "z12", "z13"},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {P::TYPE_AABB4,
     20,
     24,
     {"x00", "x01", "x02", "x03", "y00", "y01", "y02", "y03", "z00", "z01", "z02", "z03",
      "x10", "x11", "x12", "x13", "y10", "y11", "y12", "y13", "z10", "z11", "z12", "z13"},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    // Normal and sizex, then centre and sizey.
    {P::TYPE_RECT3D,
     20,
     8,
     {"normalx", "normaly", "normalz", "centerx", "centery", "centerz", "sizex", "sizey"},
     {0, 1, 2, 4, 5, 6, 3, 7}},
    {P::TYPE_RAY_Y, 20, 4, {"x", "y", "z", "diry"}, {0, 1, 2, 3}},
};

const FloatForm* findFloatForm(uint32_t type)
{
    for (const FloatForm& form : kFloatForms)
        if (form.type == type)
            return &form;
    return nullptr;
}

// Attribute names of the types written through intAttributes.
constexpr const char* kRectNames[] = {"l", "t", "r", "b"};
constexpr const char* kPointNames[] = {"x", "y"};
constexpr const char* kSizeNames[] = {"w", "h"};
constexpr const char* kRangeNames[] = {"s", "r"};
constexpr const char* kColorNames[] = {"r", "g", "b", "a"};
constexpr const char* kTimeNames[] = {"year", "month", "day", "hour", "minute", "second"};
constexpr const char* kRect3dXZNames[] = {"centerx", "centery", "sizex", "sizey", "height"};
constexpr const char* kRect3dCollisionNames[] = {"normalx", "normaly", "normalz", "centerx",
                                                 "centery", "centerz", "sizex",   "sizey"};

class NumberText {
public:
    const char* fixed(double v, int decimals)
    {
        finish(std::to_chars(mText, mText + kNumberSize - 1, v, std::chars_format::fixed, decimals));
        return mText;
    }
    const char* integer(int64_t v)
    {
        finish(std::to_chars(mText, mText + kNumberSize - 1, v));
        return mText;
    }
    const char* unsignedInteger(uint64_t v)
    {
        finish(std::to_chars(mText, mText + kNumberSize - 1, v));
        return mText;
    }

private:
    void finish(std::to_chars_result r) { *(r.ec == std::errc() ? r.ptr : mText) = 0; }
    char mText[kNumberSize];
};

void addInt(KxXmlWriter& writer, const char* name, int64_t v)
{
    NumberText text;
    writer.addAttribute(name, text.integer(v));
}

void addReal(KxXmlWriter& writer, const char* name, double v, int decimals)
{
    NumberText text;
    writer.addAttribute(name, text.fixed(v, decimals));
}

void addBool(KxXmlWriter& writer, const char* name, bool v)
{
    writer.addAttribute(name, v ? "true" : "false");
}

template <class T, size_t N>
void addInts(KxXmlWriter& writer, const char* const (&names)[N], const T (&values)[N])
{
    for (size_t i = 0; i < N; ++i)
        addInt(writer, names[i], int64_t(values[i]));
}

class Reader {
public:
    Reader(const KxXmlAttribute* attributes, uint32_t count) : mpAttributes(attributes), mCount(count) {}
    const char* text(const char* name) const { return KxXmlHandler::getAttribute(name, mpAttributes, mCount); }
    int32_t integer(const char* name) const { return KxXmlValue::parseInt(text(name)); }
    float real(const char* name) const { return static_cast<float>(KxXmlValue::parseReal(text(name))); }
    bool flag(const char* name) const { return std::strcmp(text(name), "true") == 0; }

    template <class T, size_t N>
    void integers(const char* const (&names)[N], T (&values)[N]) const
    {
        for (size_t i = 0; i < N; ++i)
            values[i] = static_cast<T>(integer(names[i]));
    }

private:
    const KxXmlAttribute* mpAttributes;
    uint32_t mCount;
};

// "%I64u" and "%I64d": white space, a sign and digits, kept in 64 bits.
uint64_t parseMagnitude(const char* text, bool& negative)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    uint64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        v = v * 10 + digit;
    }
    return v;
}

int64_t parseS64(const char* text)
{
    bool negative = false;
    const uint64_t m = parseMagnitude(text, negative);
    if (negative)
        return m > uint64_t(INT64_MAX) ? INT64_MIN : -int64_t(m);
    return m > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(m);
}

uint64_t parseU64(const char* text)
{
    bool negative = false;
    const uint64_t m = parseMagnitude(text, negative);
    return negative ? 0 - m : m;
}

struct Variable {
    int32_t type;
    uint32_t bits;
};

void writeFloats(KxXmlWriter& writer, const FloatForm& form, const KxProperty& property)
{
    const Floats v = property.getValue<Floats>();
    for (uint32_t i = 0; i < form.count; ++i)
        addReal(writer, form.names[i], v.f[form.index[i]], form.decimals);
}

void readFloats(const FloatForm& form, const KxProperty& property, const Reader& in)
{
    Floats v;
    for (uint32_t i = 0; i < form.count; ++i)
        v.f[form.index[i]] = in.real(form.names[i]);
    switch (form.type) {
        case P::TYPE_MATRIX33:
            // Two axes and the translation of a 2D transform.
            property.setMatrix44(KxMatrix44({v.f[0], v.f[1], 0.0f, 0.0f}, {v.f[4], v.f[5], 0.0f, 0.0f},
                                            {0.0f, 0.0f, 1.0f, 0.0f}, {v.f[8], v.f[9], 0.0f, 1.0f}));
            return;
        case P::TYPE_CAPSULE:
        case P::TYPE_CYLINDER:
            property.setCapsule(
                KxProperty::makeCapsuleValue({v.f[0], v.f[1], v.f[2]}, {v.f[4], v.f[5], v.f[6]}, v.f[8]));
            return;
        default:
            // Every other form is the value's own layout with zeroed fourth floats.
            property.setValue(v);
            return;
    }
}

void writeOscillator(KxXmlWriter& writer, const KxOscillator& o)
{
    addInt(writer, "type", o.mWaveform);
    addReal(writer, "default_value", o.mDefaultValue, 20);
    addReal(writer, "amplitude", o.mAmplitude, 20);
    addReal(writer, "frequency", o.mFrequency, 20);
    addBool(writer, "enable", o.mEnable != 0);
    addBool(writer, "env_mode", o.mEnvMode != 0);
    addBool(writer, "trigger_mode", o.mTriggerMode != 0);
    addReal(writer, "env_time", o.mEnvTime, 20);
}

KxOscillator readOscillator(const Reader& in)
{
    KxOscillator o;
    // A rebuilt value always takes the waveform over and restarts.
    o.mWaveform = -1;
    o.set(in.integer("type"), in.real("default_value"), in.real("amplitude"), in.real("frequency"));
    o.mEnable = in.flag("enable") ? 1 : 0;
    o.mEnvMode = in.flag("env_mode") ? 1 : 0;
    if (in.flag("trigger_mode"))
        o.setTriggerMode(true);
    o.mEnvTime = in.real("env_time");
    return o;
}

} // namespace

bool KxXmlValue::hasForm(uint32_t type)
{
    switch (type) {
        case P::TYPE_BOOL:
        case P::TYPE_U8:
        case P::TYPE_U16:
        case P::TYPE_U32:
        case P::TYPE_U64:
        case P::TYPE_S8:
        case P::TYPE_S16:
        case P::TYPE_S32:
        case P::TYPE_S64:
        case P::TYPE_F32:
        case P::TYPE_F64:
        case P::TYPE_STRING:
        case P::TYPE_CSTRING:
        case P::TYPE_COLOR:
        case P::TYPE_POINT:
        case P::TYPE_SIZE:
        case P::TYPE_RECT:
        case P::TYPE_TIME:
        case P::TYPE_RANGE:
        case P::TYPE_RANGEU16:
        case P::TYPE_OSCILLATOR:
        case P::TYPE_VARIABLE:
        case P::TYPE_RECT3D_XZ:
        case P::TYPE_RECT3D_COLLISION:
        case P::TYPE_PLANE_XZ:
            return true;
        default:
            return findFloatForm(type) != nullptr;
    }
}

void KxXmlValue::write(KxXmlWriter& writer, const KxProperty& property)
{
    switch (property.mType) {
        case P::TYPE_BOOL:
            addBool(writer, "value", property.getBool() != 0);
            return;
        case P::TYPE_U8:
            addInt(writer, "value", property.getValue<uint8_t>());
            return;
        case P::TYPE_U16:
            addInt(writer, "value", property.getU16());
            return;
        case P::TYPE_U32:
            addInt(writer, "value", property.getU32());
            return;
        case P::TYPE_S8:
            addInt(writer, "value", property.getValue<int8_t>());
            return;
        case P::TYPE_S16:
            addInt(writer, "value", property.getValue<int16_t>());
            return;
        case P::TYPE_S32:
            addInt(writer, "value", property.getS32());
            return;
        case P::TYPE_U64: {
            NumberText text;
            writer.addAttribute("value", text.unsignedInteger(property.getU64()));
            return;
        }
        case P::TYPE_S64:
            addInt(writer, "value", property.getS64());
            return;
        case P::TYPE_F32:
            addReal(writer, "value", property.getF32(), 6);
            return;
        case P::TYPE_F64:
            addReal(writer, "value", property.getF64(), 6);
            return;
        case P::TYPE_STRING:
        case P::TYPE_CSTRING:
            writer.addAttribute("value", property.getString());
            return;
        case P::TYPE_COLOR: {
            const KxColor c = property.getColor();
            const uint8_t bytes[] = {c.r, c.g, c.b, c.a};
            addInts(writer, kColorNames, bytes);
            return;
        }
        case P::TYPE_POINT:
        case P::TYPE_SIZE: {
            const KxPropertyValue::Point p = property.getPoint();
            const int32_t v[] = {p.x, p.y};
            addInts(writer, property.mType == P::TYPE_POINT ? kPointNames : kSizeNames, v);
            return;
        }
        case P::TYPE_RECT: {
            const KxRect r = property.getRect();
            const int32_t v[] = {r.left, r.top, r.right, r.bottom};
            addInts(writer, kRectNames, v);
            return;
        }
        case P::TYPE_TIME: {
            const KxTime t(property.getValue<int64_t>());
            const int32_t v[] = {t.getYear(), t.getMonth(), t.getDay(), t.getHour(), t.getMinute(), t.getSecond()};
            addInts(writer, kTimeNames, v);
            return;
        }
        case P::TYPE_RANGE: {
            const KxRange r = property.getRange();
            const int32_t v[] = {r.start, r.length};
            addInts(writer, kRangeNames, v);
            return;
        }
        case P::TYPE_RANGEU16: {
            const KxPropertyValue::RangeU16 r = property.getRangeU16();
            const uint16_t v[] = {r.start, r.length};
            addInts(writer, kRangeNames, v);
            return;
        }
        case P::TYPE_OSCILLATOR:
            writeOscillator(writer, property.getOscillator());
            return;
        case P::TYPE_VARIABLE: {
            const Variable v = property.getValue<Variable>();
            addInt(writer, "type", v.type);
            if (v.type == 0) {
                addInt(writer, "value", v.bits);
            } else if (v.type == 1) {
                addInt(writer, "value", int32_t(v.bits));
            } else if (v.type == 2) {
                float f;
                std::memcpy(&f, &v.bits, sizeof(f));
                addReal(writer, "value", f, 20);
            }
            return;
        }
        case P::TYPE_RECT3D_XZ: {
            const KxRectXZ r = property.getRect3dXZ();
            const float sizeX = r.corner[2].x - r.corner[0].x;
            const float sizeY = r.corner[3].y - r.corner[0].y;
            const float v[] = {r.corner[0].x + sizeX / 2.0f, r.corner[0].y + sizeY / 2.0f, sizeX, sizeY, r.height};
            for (size_t i = 0; i < 5; ++i)
                addReal(writer, kRect3dXZNames[i], v[i], 20);
            return;
        }
        case P::TYPE_RECT3D_COLLISION: {
            const KxPropertyValue::Rect3dCollision r = property.getRect3dCollision();
            const KxVector3 n = KxRect3dCollision::getNormal(r);
            const KxVector3 c = KxRect3dCollision::getCenter(r);
            const KxRect3dCollision::Size size = KxRect3dCollision::getSize(r);
            const float v[] = {n.x, n.y, n.z, c.x, c.y, c.z, size.x, size.y};
            for (size_t i = 0; i < 8; ++i)
                addReal(writer, kRect3dCollisionNames[i], v[i], 20);
            return;
        }
        case P::TYPE_PLANE_XZ:
            addReal(writer, "dist", -property.getValue<float>(), 20);
            return;
        default:
            if (const FloatForm* form = findFloatForm(property.mType))
                writeFloats(writer, *form, property);
            return;
    }
}

void KxXmlValue::read(const KxProperty& property, const KxXmlAttribute* attributes, uint32_t count)
{
    const Reader in(attributes, count);
    switch (property.mType) {
        case P::TYPE_BOOL:
            property.setBool(in.flag("value") ? 1 : 0);
            return;
        case P::TYPE_U8:
        case P::TYPE_U16:
        case P::TYPE_S8:
        case P::TYPE_S16:
        case P::TYPE_S32:
            property.setAsInt(in.integer("value"));
            return;
        case P::TYPE_U32:
            property.setU32(parseDigits(in.text("value")));
            return;
        case P::TYPE_U64:
            property.setU64(parseU64(in.text("value")));
            return;
        case P::TYPE_S64:
            property.setS64(parseS64(in.text("value")));
            return;
        case P::TYPE_F32:
            property.setF32(in.real("value"));
            return;
        case P::TYPE_F64:
            property.setF64(parseReal(in.text("value")));
            return;
        case P::TYPE_STRING:
        case P::TYPE_CSTRING:
            property.setString(KxString(in.text("value")));
            return;
        case P::TYPE_COLOR: {
            uint8_t v[4];
            in.integers(kColorNames, v);
            property.setColor({v[0], v[1], v[2], v[3]});
            return;
        }
        case P::TYPE_POINT:
        case P::TYPE_SIZE: {
            int32_t v[2];
            in.integers(property.mType == P::TYPE_POINT ? kPointNames : kSizeNames, v);
            property.setPoint({v[0], v[1]});
            return;
        }
        case P::TYPE_RECT: {
            int32_t v[4];
            in.integers(kRectNames, v);
            property.setRect({v[0], v[1], v[2], v[3]});
            return;
        }
        case P::TYPE_TIME: {
            int32_t v[6];
            in.integers(kTimeNames, v);
            // Far beyond any calendar, and inside what KxTime's own arithmetic takes.
            for (int32_t& field : v)
                field = std::clamp(field, -kCalendarLimit, kCalendarLimit);
            property.setTime(KxTime(v[0], v[1], v[2], v[3], v[4], v[5]).getValue());
            return;
        }
        case P::TYPE_RANGE: {
            int32_t v[2];
            in.integers(kRangeNames, v);
            KxRange r;
            r.start = v[0];
            r.length = v[1];
            property.setValue(r);
            return;
        }
        case P::TYPE_RANGEU16: {
            uint16_t v[2];
            in.integers(kRangeNames, v);
            property.setValue(KxPropertyValue::RangeU16{v[0], v[1]});
            return;
        }
        case P::TYPE_OSCILLATOR:
            property.setOscillator(readOscillator(in));
            return;
        case P::TYPE_VARIABLE: {
            Variable v{in.integer("type"), 0};
            if (v.type == 0) {
                v.bits = parseDigits(in.text("value"));
            } else if (v.type == 1) {
                v.bits = uint32_t(in.integer("value"));
            } else if (v.type == 2) {
                const float f = in.real("value");
                std::memcpy(&v.bits, &f, sizeof(f));
            }
            property.setValue(v);
            return;
        }
        case P::TYPE_RECT3D_XZ: {
            const float cx = in.real("centerx");
            const float cy = in.real("centery");
            const float hx = in.real("sizex") / 2.0f;
            const float hy = in.real("sizey") / 2.0f;
            property.setRect3dXZ(
                {{{cx - hx, cy - hy}, {cx - hx, cy + hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}}, in.real("height")});
            return;
        }
        case P::TYPE_RECT3D_COLLISION: {
            const KxVector3 n(in.real("normalx"), in.real("normaly"), in.real("normalz"));
            const KxVector3 c(in.real("centerx"), in.real("centery"), in.real("centerz"));
            property.setRect3dCollision(KxRect3dCollision::build(n, c, in.real("sizex"), in.real("sizey")));
            return;
        }
        case P::TYPE_PLANE_XZ:
            property.setValue(-in.real("dist"));
            return;
        default:
            if (const FloatForm* form = findFloatForm(property.mType))
                readFloats(*form, property, in);
            return;
    }
}

void KxXmlValue::writeInteger(KxXmlWriter& writer, const char* name, int64_t value)
{
    addInt(writer, name, value);
}

int32_t KxXmlValue::parseInt(const char* text)
{
    bool negative = false;
    const uint64_t m = parseMagnitude(text, negative);
    if (negative)
        return m >= uint64_t(INT32_MAX) + 1 ? INT32_MIN : -int32_t(m);
    return m > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(m);
}

uint32_t KxXmlValue::parseDigits(const char* text)
{
    uint64_t v = 0;
    for (; *text >= '0' && *text <= '9' && v <= UINT32_MAX; ++text)
        v = v * 10 + uint64_t(*text - '0');
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

double KxXmlValue::parseReal(const char* text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return cLocale ? strtod_l(text, nullptr, cLocale) : 0.0;
}
