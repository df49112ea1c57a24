#include "engine/render/input_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KX_DTI_DEFINE(nDraw::InputLayout, nDraw::Resource, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kSizes[15] = {0, 4, 2, 2, 2, 2, 2, 1, 1, 1, 1, 4, 4, 1, 4};

bool fixedFour(uint32_t type)
{
    return type == 11 || type == 12 || type == 14;
}

uint32_t elementBytes(const ElementDesc& e)
{
    return fixedFour(e.getType()) ? 4 : e.getCount() * InputLayout::componentSize(e.getType());
}

// Semantics by declaration position.
constexpr struct {
    gfx::DeclUsage usage;
    uint8_t index;
} kSemantics[gfx::kMaxDeclElements] = {
    {gfx::DeclUsage::Position, 0},  {gfx::DeclUsage::Normal, 0},   {gfx::DeclUsage::Tangent, 0},
    {gfx::DeclUsage::Binormal, 0},  {gfx::DeclUsage::TexCoord, 0}, {gfx::DeclUsage::TexCoord, 1},
    {gfx::DeclUsage::TexCoord, 2},  {gfx::DeclUsage::TexCoord, 3}, {gfx::DeclUsage::TexCoord, 4},
    {gfx::DeclUsage::TexCoord, 5},  {gfx::DeclUsage::TexCoord, 6}, {gfx::DeclUsage::TexCoord, 7},
    {gfx::DeclUsage::TexCoord, 8},  {gfx::DeclUsage::TexCoord, 9}, {gfx::DeclUsage::TexCoord, 10},
    {gfx::DeclUsage::TexCoord, 11},
};

uint8_t clampByte(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

int16_t clampShort(float v)
{
    return int16_t(std::clamp(v, -32768.0f, 32767.0f));
}

void putShort(uint8_t* p, int16_t v)
{
    const uint16_t u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

} // namespace

ElementDesc ElementDesc::make(uint32_t type, uint32_t count, uint32_t slot, uint32_t offset, bool flag, uint32_t key)
{
    return {key, (type & 0x1F) << 6 | (count & 0x7F) << 11 | (slot & 0xF) << 18 | (offset & 0x1FF) << 22 |
                     (flag ? 1u << 31 : 0)};
}

void InputLayout::setSemantic(gfx::VertexElement& element, uint32_t position)
{
    position = std::min(position, gfx::kMaxDeclElements - 1);
    element.usage = kSemantics[position].usage;
    element.usageIndex = kSemantics[position].index;
}

uint32_t InputLayout::componentSize(uint32_t type)
{
    return type < 15 ? kSizes[type] : 0;
}

InputLayout::InputLayout(const ElementDesc* elements, uint32_t count) : mElements(elements, elements + count)
{
    std::vector<uint8_t> bytes(size_t(count) * 8);
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) {
            bytes[i * 8 + k] = uint8_t(elements[i].key >> (8 * k));
            bytes[i * 8 + 4 + k] = uint8_t(elements[i].word >> (8 * k));
        }
    computeCrc32(bytes.data(), uint32_t(bytes.size()));
    mbValid = build();
    if (!mbValid) {
        mDeclaration.clear();
        mStride = 0;
    }
}

bool InputLayout::build()
{
    uint8_t types[kMaxVertexBytes] = {};
    bool flags[kMaxVertexBytes] = {};
    uint32_t end = 0;
    for (const ElementDesc& e : mElements) {
        const uint32_t type = e.getType();
        if (e.getCount() == 0)
            continue;
        if (componentSize(type) == 0)
            return false;
        const uint32_t bytes = elementBytes(e);
        if (e.getOffset() + bytes > kMaxVertexBytes)
            return false;
        for (uint32_t b = e.getOffset(); b < e.getOffset() + bytes; ++b) {
            types[b] = uint8_t(type);
            flags[b] = e.getFlag();
        }
        end = std::max(end, e.getOffset() + bytes);
    }

    bool ok = true;
    auto emit = [&](gfx::DeclType type, uint32_t offset) {
        const size_t position = mDeclaration.size();
        if (position >= gfx::kMaxDeclElements) {
            ok = false;
            return;
        }
        mDeclaration.push_back({0, uint16_t(offset), type, 0, kSemantics[position].usage, kSemantics[position].index});
    };
    auto emitRun = [&](uint32_t type, int32_t c, uint32_t o) {
        if (type == 1) {
            while (c > 0) {
                const int32_t take = std::min(c, 4);
                emit(gfx::DeclType(uint32_t(gfx::DeclType::Float1) + uint32_t(take - 1)), o);
                o += 4 * uint32_t(take);
                c -= take;
            }
        } else if (type >= 2 && type <= 6) {
            const bool half = type == 2, normalised = type >= 5;
            while (c > 0) {
                if (c >= 3) {
                    emit(half         ? gfx::DeclType::Float16_4
                         : normalised ? gfx::DeclType::Short4N
                                      : gfx::DeclType::Short4,
                         o);
                    o += 8;
                    c -= 4;
                } else {
                    emit(half         ? gfx::DeclType::Float16_2
                         : normalised ? gfx::DeclType::Short2N
                                      : gfx::DeclType::Short2,
                         o);
                    o += 4;
                    c -= 2;
                }
            }
        } else if (fixedFour(type)) {
            for (int32_t i = 0; i < c; ++i, o += 4)
                emit(gfx::DeclType::UByte4N, o);
        } else {
            const bool plain = type == 7 || type == 8;
            for (int32_t i = 0; i < (c - 1) / 4 + 1; ++i, o += 4)
                emit(plain ? gfx::DeclType::UByte4 : gfx::DeclType::UByte4N, o);
        }
    };

    uint32_t runType = 0, runStart = 0;
    int32_t runCount = 0;
    bool lastFlag = false;
    for (uint32_t g = 0; g < end; g += 4) {
        uint32_t t = 0;
        for (uint32_t k = 0; k < 4 && t == 0; ++k)
            t = types[g + k];
        lastFlag = flags[g];
        bool joins = false;
        if (t != 0 && runType != 0) {
            const uint32_t filled = componentSize(runType) * uint32_t(runCount);
            joins = filled < 4 ? componentSize(runType) == componentSize(t) : runType == t;
        }
        if (joins) {
            runCount += int32_t(4 / componentSize(t));
            continue;
        }
        if (runType != 0 && runCount > 0)
            emitRun(runType, runCount, runStart);
        runType = t;
        runStart = g;
        runCount = t ? int32_t(4 / componentSize(t)) : 0;
    }
    if (runType != 0 && runCount > 0)
        emitRun(runType, runCount, runStart);
    if (!ok)
        return false;
    mDeclaration.push_back(gfx::kDeclEnd);
    mStride = (end + 3) & ~3u;
    mbLastGroupFlag = lastFlag;
    return true;
}

uint16_t InputLayout::toHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    const int32_t e = int32_t(exponent) - 112;
    if (e > 0) {
        if (exponent == 255)
            return uint16_t(sign | 0x7C00 | (mantissa ? std::max(1u, mantissa >> 13) : 0));
        if (exponent >= 143)
            return uint16_t(sign | 0x7C00);
        return uint16_t(sign | uint32_t(e) << 10 | mantissa >> 13);
    }
    if (exponent > 101)
        return uint16_t(sign | ((mantissa | 0x800000) >> (1 - e) >> 13));
    return 0;
}

uint32_t InputLayout::encodeElement(uint8_t* vertex, uint32_t element, const float* values) const
{
    if (element >= mElements.size())
        return 0;
    const ElementDesc& e = mElements[element];
    const uint32_t type = e.getType();
    const uint32_t count = e.getCount();
    uint8_t* out = vertex + e.getOffset();
    if (type == 11 || type == 12) {
        if (count == 0)
            return 3;
        const float* v = values + e.getSlot() * 3;
        for (int k = 0; k < 3; ++k)
            out[k] = type == 11 ? uint8_t((std::clamp(v[k], -1.0f, 1.0f) + 1.0f) * 127.0f)
                                : uint8_t(std::clamp(v[k], 0.0f, 1.0f) * 255.0f);
        out[3] = 255;
        return 3 * count;
    }
    if (type == 14) {
        if (count == 0)
            return 4;
        const float* v = values + e.getSlot() * 4;
        for (int k = 0; k < 4; ++k)
            out[k] = uint8_t(std::clamp(v[k], 0.0f, 1.0f) * 255.0f);
        return 4 * count;
    }
    if (componentSize(type) == 0)
        return 0;
    const float* v = values + e.getSlot();
    for (uint32_t k = 0; k < count; ++k) {
        // NaN would make the clamps below undefined; it encodes as 0.
        const float x = std::isnan(v[k]) ? 0.0f : v[k];
        switch (type) {
            case 1:
                std::memcpy(out + 4 * k, &x, 4);
                break;
            case 2: {
                const uint16_t h = toHalf(x);
                out[2 * k] = uint8_t(h);
                out[2 * k + 1] = uint8_t(h >> 8);
                break;
            }
            case 3:
                putShort(out + 2 * k, clampShort(x));
                break;
            case 4:
                putShort(out + 2 * k, clampShort(x - 32768.0f));
                break;
            case 5:
                putShort(out + 2 * k, int16_t(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
                break;
            case 6:
                putShort(out + 2 * k, int16_t(std::clamp((x - 0.5f) * 2.0f, -1.0f, 1.0f) * 32767.0f));
                break;
            case 7:
                out[k] = clampByte(x + 128.0f);
                break;
            case 8:
                out[k] = clampByte(x);
                break;
            case 9:
                out[k] = clampByte(x * 127.0f + 127.0f);
                break;
            case 10:
                out[k] = uint8_t(std::clamp(x, 0.0f, 1.0f) * 255.0f);
                break;
            case 13:
                out[k] = uint8_t(std::clamp(x / (x + 1.0f), 0.0f, 1.0f) * 255.0f);
                break;
            default:
                break;
        }
    }
    return count;
}

} // namespace nDraw
