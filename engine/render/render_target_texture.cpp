#include "engine/render/render_target_texture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_format.h"

KX_DTI_DEFINE(rRenderTargetTexture, rTexture, 0, 0)

namespace {

constexpr uint32_t kNormalMapFormat = 39;
// Decode mode 15, encode mode 11 "FOutputEncodeNormal".
constexpr uint32_t kNormalMapFlags = 0xB0F000;
// Cube targets: decode 8, encode 4 "FOutputEncodeRGBI", cube.
constexpr uint32_t kCubeFlags = 0x408008;

void put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

} // namespace

rRenderTargetTexture::rRenderTargetTexture()
{
    setAttr(0x10);
}

const char* rRenderTargetTexture::getExtension()
{
    return "rtex";
}

bool rRenderTargetTexture::isMapName(const char* path)
{
    if (!path)
        return false;
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start <= name.size()) {
        const size_t stop = name.find_first_of("_-0123456789", start);
        const std::string token = name.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        if (token == "NM" || token == "PM" || token == "DM")
            return true;
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    return false;
}

bool rRenderTargetTexture::createTarget(uint32_t type, uint32_t width, uint32_t height, uint32_t levels,
                                        uint32_t format, bool followsRenderSize)
{
    uint32_t flags = followsRenderSize ? static_cast<uint32_t>(nDraw::Texture::MISC_RENDER_SIZE) : 0u;
    nDraw::Texture* texture = nullptr;
    if (type == 2 && isMapName(getPath())) {
        format = kNormalMapFormat;
        flags |= kNormalMapFlags;
    }
    if (type == 1 || type == 2)
        texture = new nDraw::Texture(width, height, levels, 1, format, nDraw::USAGE_RENDER_TARGET, flags, nullptr, 0,
                                     nullptr, 16);
    else if (type == 6)
        texture = new nDraw::Texture(width, width, levels, 6, format, nDraw::USAGE_RENDER_TARGET, kCubeFlags, nullptr,
                                     0, nullptr, 16);
    else
        return false;
    setTexture(texture);
    return texture != nullptr;
}

bool rRenderTargetTexture::load(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamReader reader(stream, kFileSize);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    const uint32_t size = reader.readU32();
    const uint32_t layout = reader.readU32();
    if (reader.hasReadPastEnd() || magic != kMagic || (version & 0xFFFF) != kVersion || !(layout & kRenderTarget))
        return false;
    const uint32_t type = version >> 28;
    const uint32_t levels = size & 0x3F;
    uint32_t width = (size >> 6) & 0x1FFF;
    uint32_t height = size >> 19;
    uint32_t format = (layout >> 8) & 0xFF;
    const bool follows = (layout & kFollowsRenderSize) != 0;
    sRender* render = sRender::mpInstance;
    if (follows) {
        const float renderWidth = render ? float(render->getRenderWidth()) : 0.0f;
        const float renderHeight = render ? float(render->getRenderHeight()) : 0.0f;
        width = uint32_t(float(width) * (1.0f / kRateScale) * renderWidth);
        height = uint32_t(float(height) * (1.0f / kRateScale) * renderHeight);
    }
    // File bytes must never reach a device failure, which ends the program.
    if (type == 2 && isMapName(getPath()))
        format = kNormalMapFormat;
    const uint32_t edgeHeight = type == 6 ? width : height;
    const uint32_t largest = render ? render->getMaxTextureSize() : 0;
    if ((type == 1 || type == 2 || type == 6) &&
        (width == 0 || edgeHeight == 0 || width > largest || edgeHeight > largest ||
         levels > nDraw::levelCountFor(std::max(width, edgeHeight)) || !nDraw::hasDeviceFormat(format) ||
         render->getDevice()->checkDeviceFormat(platform::gfx::USAGE_RENDERTARGET, platform::gfx::ResourceType::Texture,
                                                nDraw::getFormatEntry(format).device) != platform::gfx::Result::Ok))
        return false;
    setBaseSize(width, height, 0);
    return createTarget(type, width, height, levels, (layout >> 8) & 0xFF, follows);
}

bool rRenderTargetTexture::save(KxStream* stream)
{
    if (!stream || !mpTexture)
        return false;
    const sRender* render = sRender::mpInstance;
    uint32_t sizeWord = mpTexture->getLevelCount() & 0x3F;
    const bool follows = (mpTexture->getMiscFlags() & nDraw::Texture::MISC_RENDER_SIZE) != 0;
    if (follows && render && render->getRenderWidth() && render->getRenderHeight()) {
        sizeWord |= (uint32_t(float(mBaseWidth) / float(render->getRenderWidth()) * kRateScale) & 0x1FFF) << 6;
        sizeWord |= uint32_t(float(mBaseHeight) / float(render->getRenderHeight()) * kRateScale) << 19;
    } else {
        sizeWord |= (mBaseWidth & 0x1FFF) << 6 | mBaseHeight << 19;
    }
    uint32_t layout =
        (mpTexture->getArrayCount() & 0xFF) | (mpTexture->getFormat() & 0xFF) << 8 | (mBaseDepth & 0x1FFF) << 16;
    if (follows)
        layout |= kFollowsRenderSize;
    if (mpTexture->getUsageType() == nDraw::USAGE_RENDER_TARGET)
        layout |= kRenderTarget;
    uint8_t bytes[kFileSize];
    put32(bytes, kMagic);
    put32(bytes + 4, kVersion | mpTexture->getKind() << 28);
    put32(bytes + 8, sizeWord);
    put32(bytes + 12, layout);
    return stream->write(bytes, kFileSize) == kFileSize;
}
