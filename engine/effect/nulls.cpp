#include "engine/effect/nulls.h"

#include <cmath>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rNulls, cNullPointList, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'N', 'L', 'S', 0};
constexpr uint32_t kVersionField = 4;
constexpr uint32_t kCountField = 6;
constexpr uint32_t kTypeField = 8;

// Transform fields, from the start of the transform.
constexpr uint32_t kTranslation = 0;
constexpr uint32_t kScale = 16;
constexpr uint32_t kRotation = 32;
constexpr uint32_t kStoredRows = 3;

} // namespace

rNulls::rNulls()
{
    setAttr(kAttr);
}

rNulls::~rNulls() = default;

void rNulls::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "NullsCount", NullsCount));
    list->addProperty(P::member<P::TYPE_U32>(this, "mType", mType));
}

void rNulls::unload()
{
    mRecords.reset();
}

bool rNulls::load(KxStream* stream)
{
    unload();
    uint8_t header[kHeaderSize];
    if (!stream || readUpTo(stream, header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, 4) != 0 ||
        le::read16(header + kVersionField) != kVersion)
        return false;
    const uint32_t count = le::read16(header + kCountField);
    const uint32_t bytes = count * kRecordSize;
    // A sized stream shorter than its records is refused before allocating.
    const uint32_t size = stream->getSize();
    if (size != 0 && bytes > size - kHeaderSize)
        return false;
    if (bytes != 0 && (!mRecords.allocate(DTI(), bytes) || readUpTo(stream, mRecords.data(), bytes) != bytes)) {
        mRecords.reset();
        return false;
    }
    NullsCount = count;
    mType = le::read32(header + kTypeField);
    return true;
}

bool rNulls::save(KxStream* stream)
{
    const uint32_t bytes = (NullsCount & 0xFFFF) * kRecordSize;
    if (!stream || (bytes != 0 && !mRecords.holds(0, bytes)))
        return false;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    le::write16(header + kVersionField, kVersion);
    le::write16(header + kCountField, uint16_t(NullsCount));
    le::write32(header + kTypeField, mType);
    uint32_t written = stream->write(header, kHeaderSize);
    if (bytes != 0)
        written += stream->write(mRecords.data(), bytes);
    return written == kHeaderSize + bytes;
}

KxMatrix44 rNulls::getMatrix(uint32_t index) const
{
    if (index >= NullsCount || !mRecords.holds(uint64_t(index) * kRecordSize, kRecordSize))
        return KxMatrix44::IDENTITY;
    const uint8_t* t = mRecords.data() + index * kRecordSize + kTransformOffset;
    auto f = [t](uint32_t at) { return le::readF32(t + at); };
    KxMatrix44 m;
    if (mType == TYPE_MATRIX) {
        // Stored row r is column r of the engine's matrix; its fourth value
        // the translation.
        for (uint32_t r = 0; r < kStoredRows; ++r) {
            for (uint32_t c = 0; c < 3; ++c)
                m.m[c][r] = f(16 * r + 4 * c);
            m.m[3][r] = f(16 * r + 12);
        }
        return m;
    }
    const KxVector3 scale{f(kScale), f(kScale + 4), f(kScale + 8)};
    KxVector4 rows[3];
    if (mType == TYPE_QUATERNION) {
        const float x = f(kRotation), y = f(kRotation + 4), z = f(kRotation + 8), w = f(kRotation + 12);
        rows[0] = {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0};
        rows[1] = {2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x, 0};
        rows[2] = {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0};
    } else if (mType == TYPE_EULER) {
        const float sx = std::sin(f(kRotation)), cx = std::cos(f(kRotation));
        const float sy = std::sin(f(kRotation + 4)), cy = std::cos(f(kRotation + 4));
        const float sz = std::sin(f(kRotation + 8)), cz = std::cos(f(kRotation + 8));
        rows[0] = {cz * cy, sz * cy, -sy, 0};
        rows[1] = {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx, 0};
        rows[2] = {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx, 0};
    }
    for (int r = 0; r < 3; ++r)
        m.setRow(r, rows[r] * scale[r]);
    m.setRow(3, {f(kTranslation), f(kTranslation + 4), f(kTranslation + 8), 1.0f});
    return m;
}
