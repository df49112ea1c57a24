#include "engine/render/occluder_resource.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/io/stream.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rOccluder, cResource, 0, 0)
KX_DTI_DEFINE(rOccluder::cQuad, KxObject, 0, 0)

namespace {

constexpr char kMagic[4] = {'O', 'C', 'C', 0};
constexpr uint32_t kCountOffset = 8;
constexpr uint32_t kAttribute = 18;
// Reads of one file are bounded by this; larger files are refused.
constexpr uint32_t kMaxFileSize = 64u << 20;
constexpr float kTiny = 1.19209e-07f;

constexpr KxVector4 kDefaultCorners[4] = {{100, 100, 0, 0}, {-100, 100, 0, 0}, {-100, -100, 0, 0}, {100, -100, 0, 0}};

uint32_t u32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float f32At(const uint8_t* p)
{
    const uint32_t w = u32At(p);
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

} // namespace

void fitOccluderQuad(KxVector4 (&corners)[4])
{
    const KxVector3 p0{corners[0].x, corners[0].y, corners[0].z};
    const KxVector3 p1{corners[1].x, corners[1].y, corners[1].z};
    const KxVector3 p2{corners[2].x, corners[2].y, corners[2].z};
    const KxVector3 p3{corners[3].x, corners[3].y, corners[3].z};
    KxVector3 n = (p1 - p0).cross(p2 - p0);
    const float length = std::sqrt(n.dot(n));
    if (length >= kTiny)
        n = n * (1.0f / length);
    const float t = n.dot(p0) - n.dot(p3);
    corners[3].x = p3.x + t * n.x;
    corners[3].y = p3.y + t * n.y;
    corners[3].z = p3.z + t * n.z;
}

rOccluder::cQuad::cQuad()
{
    std::copy(kDefaultCorners, kDefaultCorners + 4, mQuad);
}

void rOccluder::cQuad::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    static constexpr const char* kNames[4] = {"mQuad[0]", "mQuad[1]", "mQuad[2]", "mQuad[3]"};
    for (int i = 0; i < 4; ++i)
        list->addProperty(P::member<P::TYPE_VECTOR4>(this, kNames[i], mQuad[i]));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "fitting", P::eventFunction<&rOccluder::cQuad::fitting>(), 0, 0));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mActive", mActive));
}

void rOccluder::cQuad::fitting()
{
    fitOccluderQuad(mQuad);
}

rOccluder::rOccluder()
{
    setAttr(kAttribute);
}

rOccluder::~rOccluder() = default;

void rOccluder::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mOccluderCount", mOccluderCount, KX_PROP_READONLY));
    list->addProperty(KxProperty::initAccessor(this, P::TYPE_CLASSREF, "mpOccluder",
                                               P::getter<P::TYPE_CLASSREF, &rOccluder::getQuadObject>(), nullptr, 0,
                                               P::countGetter<&rOccluder::getQuadNum>()));
}

const char* rOccluder::getExtension()
{
    return "occ";
}

void rOccluder::resetQuads(uint32_t count)
{
    mpOccluder.reset(count ? new cQuad[count] : nullptr);
    mOccluderCount = count;
}

void rOccluder::unload()
{
    resetQuads(0);
}

bool rOccluder::load(KxStream* stream)
{
    if (!stream)
        return false;
    // The whole file first: the count must fit what follows before the
    // current quads are given up.
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    while (bytes.size() <= kMaxFileSize) {
        const uint32_t n = stream->read(chunk, sizeof(chunk));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.size() < kHeaderSize || bytes.size() > kMaxFileSize || std::memcmp(bytes.data(), kMagic, 4) != 0 ||
        (bytes[4] | bytes[5] << 8) != kVersion)
        return false;
    const uint32_t count = u32At(bytes.data() + kCountOffset);
    if (uint64_t(count) * kQuadSize > bytes.size() - kHeaderSize)
        return false;
    resetQuads(count);
    const uint8_t* p = bytes.data() + kHeaderSize;
    for (uint32_t i = 0; i < count; ++i, p += kQuadSize) {
        cQuad& quad = mpOccluder[i];
        quad.mActive = p[0] != 0;
        for (int c = 0; c < 4; ++c) {
            const uint8_t* v = p + 1 + 16 * c;
            quad.mQuad[c] = {f32At(v), f32At(v + 4), f32At(v + 8), f32At(v + 12)};
        }
    }
    return true;
}

bool rOccluder::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, 4096, 0);
    writer.write(kMagic, 4);
    writer.writeU16(kVersion);
    writer.writeU16(0);
    writer.writeU32(mOccluderCount);
    for (uint32_t i = 0; i < mOccluderCount; ++i) {
        const cQuad& quad = mpOccluder[i];
        writer.writeU8(quad.mActive ? 1 : 0);
        for (const KxVector4& corner : quad.mQuad) {
            writer.writeF32(corner.x);
            writer.writeF32(corner.y);
            writer.writeF32(corner.z);
            writer.writeF32(corner.w);
        }
    }
    writer.flush();
    return true;
}
