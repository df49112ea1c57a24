// The scene's system textures: made once with the scene, filled on the CPU.
#include <cmath>
#include <vector>

#include "engine/core/base/random.h"
#include "engine/framework/resource_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

namespace {

constexpr uint32_t kArgb = 39;
constexpr uint32_t kTwoChannels16 = 12;
constexpr uint32_t kCubeFaces = 6;

nDraw::Texture* makeTexture(uint32_t size, uint32_t format, bool cube, const std::vector<uint32_t>& texels)
{
    return new nDraw::Texture(size, size, 1, cube ? kCubeFaces : 1, format, nDraw::USAGE_STATIC,
                              cube ? uint32_t(nDraw::Texture::MISC_CUBE) : 0u, nullptr, 0, texels.data(), 0);
}

// A byte in all four channels.
uint32_t replicated(uint32_t byte)
{
    return byte * 0x01010101u;
}

// Two 16-bit channels: low in the low half.
uint32_t twoChannels(uint32_t low, uint32_t high)
{
    return low | (high << 16);
}

std::vector<uint32_t> normalDecodeTexels()
{
    constexpr uint32_t kSize = 256;
    std::vector<uint32_t> texels(kSize * kSize);
    for (uint32_t j = 0; j < kSize; ++j) {
        for (uint32_t i = 0; i < kSize; ++i) {
            const float x = 4.0f * float(i) / 255.0f - 2.0f;
            const float y = 4.0f * float(j) / 255.0f - 2.0f;
            const float r2 = x * x + y * y;
            uint32_t green = 0, blue = 0;
            if (r2 <= 4.0f) {
                const float s = std::sqrt(1.0f - r2 / 4.0f);
                green = uint32_t(std::floor(255.0f * (0.5f * x * s + 0.5f)));
                blue = uint32_t(std::floor(255.0f * (0.5f * y * s + 0.5f)));
            }
            texels[j * kSize + i] = 0xFFFF0000u | (green << 8) | blue;
        }
    }
    return texels;
}

} // namespace

void sScene::createSystemTextures()
{
    createMeshes();
    sResource* resources = sResource::mpInstance;
    const char* const paths[4] = {kFontPath, kDefaultCubePath, kComparePath, kDetailFontPath};
    const uint32_t slots[4] = {TEX_FONT, TEX_DEFAULT_CUBE, TEX_COMPARE, TEX_DETAIL_FONT};
    auto load = [&](uint32_t n) {
        auto* resource =
            resources
                ? static_cast<rTexture*>(resources->getResource(&rTexture::DTI(), paths[n], sResource::FLAG_LOAD_NOW))
                : nullptr;
        if (resource && !resource->getTexture()) {
            resource->release();
            resource = nullptr;
        }
        mpSystemResources[n] = resource;
        mpSystemTextures[slots[n]] = resource ? resource->getTexture() : nullptr;
        return resource != nullptr;
    };
    // Without the font or the default cube nothing further is made.
    if (!load(0) || !load(1))
        return;
    load(2);

    mpSystemTextures[TEX_NORMAL_DECODE] = makeTexture(256, kArgb, false, normalDecodeTexels());
    const uint32_t axes[kCubeFaces] = {0x00FF0000, 0x00FF0000, 0x0000FF00, 0x0000FF00, 0x000000FF, 0x000000FF};
    mpSystemTextures[TEX_AXIS_CUBE] = makeTexture(1, kArgb, true, {axes, axes + kCubeFaces});
    // Each face's corner in a 3 x 2 atlas.
    std::vector<uint32_t> faces(kCubeFaces);
    for (uint32_t f = 0; f < kCubeFaces; ++f)
        faces[f] = twoChannels(65535 * (f % 3) / 3, 65535 * (f / 3) / 2);
    mpSystemTextures[TEX_FACE_CUBE] = makeTexture(1, kTwoChannels16, true, faces);
    constexpr uint32_t kCoordSize = 64;
    std::vector<uint32_t> coords(kCubeFaces * kCoordSize * kCoordSize);
    for (uint32_t f = 0; f < kCubeFaces; ++f)
        for (uint32_t r = 0; r < kCoordSize; ++r)
            for (uint32_t c = 0; c < kCoordSize; ++c)
                coords[(f * kCoordSize + r) * kCoordSize + c] = twoChannels(65535 * c / 63, 65535 * r / 63);
    mpSystemTextures[TEX_FACE_COORD_CUBE] = makeTexture(kCoordSize, kTwoChannels16, true, coords);
    mpSystemTextures[TEX_WHITE] = makeTexture(1, kArgb, false, {0xFFFFFFFF});
    mpSystemTextures[TEX_GREY] = makeTexture(1, kArgb, false, {0xFF808080});
    mpSystemTextures[TEX_BLACK] = makeTexture(1, kArgb, false, {0x00000000});
    constexpr uint32_t kNoiseSize = 32;
    std::vector<uint32_t> noise(kNoiseSize * kNoiseSize);
    KxRandom random(12345);
    for (uint32_t& texel : noise)
        texel = replicated((random.rand() >> 8) & 0xFF);
    mpSystemTextures[TEX_NOISE] = makeTexture(kNoiseSize, kArgb, false, noise);
    const uint32_t dither[16] = {8, 200, 56, 248, 136, 72, 184, 120, 40, 232, 24, 216, 168, 104, 152, 88};
    std::vector<uint32_t> ditherTexels(16);
    for (uint32_t i = 0; i < 16; ++i)
        ditherTexels[i] = replicated(dither[i]);
    mpSystemTextures[TEX_DITHER] = makeTexture(4, kArgb, false, ditherTexels);
    load(3);
}

void sScene::releaseSystemTextures()
{
    releaseMeshes();
    // The resources own the textures they hand out; the rest are the scene's.
    for (uint32_t which = 0; which < kSystemTextureCount; ++which) {
        const bool fromResource =
            which == TEX_FONT || which == TEX_DEFAULT_CUBE || which == TEX_COMPARE || which == TEX_DETAIL_FONT;
        if (mpSystemTextures[which] && !fromResource)
            mpSystemTextures[which]->release();
        mpSystemTextures[which] = nullptr;
    }
    for (rTexture*& resource : mpSystemResources) {
        if (resource)
            resource->release();
        resource = nullptr;
    }
}
