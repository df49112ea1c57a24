#include "engine/render/texture_resource.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/core/io/stream.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_format.h"

KX_DTI_DEFINE(rTexture, cResource, 0, 0)

namespace {

constexpr uint32_t kReadBuffer = 64 * 1024;
constexpr uint32_t kTypeCube = 6;
constexpr uint32_t kCubeFaces = 6;

// The header fields, unpacked.
struct TexHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t shift;
    uint32_t type;
    uint32_t levels;
    uint32_t width;
    uint32_t height;
    uint32_t faces;
    uint32_t format;
    uint32_t depth;
};

TexHeader readHeader(KxStreamReader& reader)
{
    TexHeader h{};
    h.magic = reader.readU32();
    const uint32_t version = reader.readU32();
    const uint32_t shape = reader.readU32();
    const uint32_t layout = reader.readU32();
    h.version = version & 0xFFFF;
    h.shift = (version >> 24) & 0xF;
    h.type = version >> 28;
    h.levels = shape & 0x3F;
    h.width = (shape >> 6) & 0x1FFF;
    h.height = shape >> 19;
    h.faces = layout & 0xFF;
    h.format = (layout >> 8) & 0xFF;
    h.depth = (layout >> 16) & 0x1FFF;
    return h;
}

// Whether the device takes the header's shape: anything else would end the
// program inside the texture constructor.
bool deviceTakes(const TexHeader& h, uint32_t width, uint32_t height, uint32_t depth)
{
    sRender* render = sRender::mpInstance;
    if (!render || !render->getDevice())
        return true;
    platform::gfx::Device& device = *render->getDevice();
    const platform::gfx::Format format = nDraw::getFormatEntry(h.format).device;
    if (h.type == 3) {
        const uint32_t limit = device.getCaps().maxVolumeExtent;
        return width <= limit && height <= limit && depth <= limit &&
               device.checkDeviceFormat(0, platform::gfx::ResourceType::VolumeTexture, format) ==
                   platform::gfx::Result::Ok;
    }
    return std::max(width, height) <= render->getMaxTextureSize() &&
           device.checkDeviceFormat(0, platform::gfx::ResourceType::Texture, format) == platform::gfx::Result::Ok;
}

// Bytes of levels [0, count) of one face at (width, height, depth).
uint64_t faceBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t count, uint32_t format, bool volume)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < count; ++level) {
        const nDraw::Texture::LevelPitch layout = nDraw::Texture::getLevelPitch(width, height, level, format);
        const uint32_t slices = volume ? std::max(1u, depth >> level) : 1;
        total += uint64_t(layout.pitch) * layout.rows * slices;
    }
    return total;
}

} // namespace

rTexture::rTexture()
{
    setAttr(0x1010);
}

rTexture::~rTexture()
{
    unload();
}

void rTexture::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    // Shown, never read from a file: a property file must not place an
    // object of its choosing here.
    list->addProperty(P::member<P::TYPE_U32>(this, "mDetailSize", mDetailSize, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpTexture", mpTexture, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    if (mpTexture)
        mpTexture->registerProperties(list);
}

rTexture* rTexture::fromObject(KxObject* object)
{
    return object ? static_cast<rTexture*>(object->castTo(&rTexture::DTI())) : nullptr;
}

const char* rTexture::getExtension()
{
    return "tex";
}

void rTexture::unload()
{
    setTexture(nullptr);
}

void rTexture::setTexture(nDraw::Texture* texture)
{
    if (mpTexture)
        mpTexture->release();
    mpTexture = texture;
}

void rTexture::setBaseSize(uint32_t width, uint32_t height, uint32_t depth)
{
    mBaseWidth = width;
    mBaseHeight = height;
    mBaseDepth = depth;
    mInvWidth = width ? 1.0f / float(width) : 0.0f;
    mInvHeight = height ? 1.0f / float(height) : 0.0f;
}

bool rTexture::load(KxStream* stream)
{
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint32_t streamSize = stream->getSize();
    const uint64_t fileSize = streamSize > base ? streamSize - base : 0;
    KxStreamReader reader(stream, kReadBuffer);
    const TexHeader h = readHeader(reader);
    const bool srgb = !sRender::mpInstance || sRender::mpInstance->isSRGB();
    if (h.magic != kMagic || h.version != (srgb ? kVersion : kVersionLinear))
        return false;
    if (h.type == 4 || h.type == 5) {
        unload();
        return false;
    }
    const bool cube = h.type == kTypeCube;
    const bool volume = h.type == 3;
    const uint32_t depth = volume ? h.depth : 1;
    // Shapes the format cannot hold are refused before anything is read.
    if ((h.type != 1 && h.type != 2 && !volume && !cube) || h.width == 0 || h.height == 0 || h.levels == 0 ||
        depth == 0 || h.levels > nDraw::levelCountFor(std::max(h.width, std::max(h.height, depth))) ||
        !nDraw::hasDeviceFormat(h.format) || h.faces != (cube ? kCubeFaces : 1) || (cube && h.width != h.height))
        return false;

    float extra[kExtraCount] = {};
    if (cube)
        for (float& value : extra)
            value = reader.readF32();
    const uint32_t entries = h.faces * h.levels;
    std::vector<uint32_t> offsets(entries);
    for (uint32_t& offset : offsets)
        offset = reader.readU32();
    if (reader.hasReadPastEnd())
        return false;
    for (uint32_t offset : offsets)
        if (offset > fileSize)
            return false;

    // Levels to keep: bit k of the mask stands for a level whose larger
    // side is 2^(k-1).
    const uint32_t quality = getQuality();
    const uint32_t detail = sScene::mpInstance ? sScene::mpInstance->getTextureDetail(getPath()) : 0;
    const uint32_t mipLimit = sScene::mpInstance ? sScene::mpInstance->getTextureMipLimit() : 0;
    const int32_t drop = std::clamp(2 - int32_t(quality) + int32_t(detail) - int32_t(h.shift), 0, 5);
    const int32_t n = int32_t(nDraw::levelCountFor(std::max(h.width, h.height)));
    auto bitOf = [&](uint32_t level) { return n - int32_t(level); };
    uint64_t mask = 0;
    for (uint32_t level = 0; level < h.levels; ++level)
        if (bitOf(level) >= 0)
            mask |= uint64_t(1) << bitOf(level);
    int32_t dropped = 0;
    for (uint32_t j = 1; j < h.levels && dropped < drop; ++j) {
        const int32_t bit = bitOf(j - 1);
        if (bit <= 8)
            break;
        mask &= ~(uint64_t(1) << bit);
        ++dropped;
    }
    uint32_t first = 0;
    while (first < h.levels && bitOf(first) >= 0 && !(mask >> bitOf(first) & 1))
        ++first;
    const uint32_t width = std::max(1u, h.width >> first);
    const uint32_t height = std::max(1u, h.height >> first);
    const uint32_t keptDepth = std::max(1u, depth >> first);
    for (uint32_t bit = 1; bit <= mipLimit; ++bit)
        mask &= ~(uint64_t(1) << bit);
    const uint32_t count = std::clamp<uint32_t>(std::popcount(mask), 1, std::max(1u, h.levels - first));
    if (!deviceTakes(h, width, height, keptDepth))
        return false;

    // Every kept texel must come from the file.
    const uint64_t perFace = faceBytes(width, height, keptDepth, count, h.format, volume);
    for (uint32_t face = 0; face < h.faces; ++face)
        if (uint64_t(offsets[face * h.levels + first]) + perFace > fileSize)
            return false;

    std::vector<uint8_t> texels(size_t(perFace) * h.faces);
    for (uint32_t face = 0; face < h.faces; ++face) {
        reader.seek(int32_t(base + offsets[face * h.levels + first]), KxStream::ORIGIN_BEGIN);
        if (reader.read(texels.data() + size_t(perFace) * face, uint32_t(perFace)) != perFace)
            return false;
    }

    nDraw::Texture* texture = nullptr;
    if (volume)
        texture = nDraw::Texture::create3D(width, height, keptDepth, count, 1, h.format, nDraw::USAGE_STATIC, 0,
                                           nullptr, 0, texels.data());
    else if (cube)
        texture = new nDraw::Texture(width, width, count, kCubeFaces, h.format, nDraw::USAGE_STATIC, 8, nullptr, 0,
                                     texels.data(), 16);
    else
        texture = new nDraw::Texture(width, height, count, 1, h.format, nDraw::USAGE_STATIC, 0, nullptr, 0,
                                     texels.data(), 16);
    if (!texture)
        return false;

    if (cube)
        std::copy(std::begin(extra), std::end(extra), mExtraBlock);
    setBaseSize(h.width << h.shift, h.height << h.shift, h.depth << h.shift);
    mLevelShift = h.shift + first;
    mDetailSize = cube ? uint32_t(perFace * h.faces) : uint32_t(fileSize - offsets[first]);
    setTexture(texture);
    return true;
}
