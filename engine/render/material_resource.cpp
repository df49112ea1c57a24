#include "engine/render/material_resource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "engine/core/object/crc32.h"
#include "engine/framework/resource_system.h"
#include "engine/math/hermite_curve.h"
#include "engine/render/animation.h"
#include "engine/render/file_view.h"
#include "engine/render/material.h"
#include "engine/render/material_null.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "platform/gfx/device.h"

KX_DTI_DEFINE(rMaterial, cResource, 0, 0)

namespace {

// Header fields.
constexpr uint32_t kMaterialNumField = 8, kTextureNumField = 12, kTexturesField = 20, kMaterialsField = 24;
// Texture entry: class id, then the path or the curve from byte 12.
constexpr uint32_t kTextureClass = 0, kTextureBody = 12;
// Material entry words.
enum MaterialWord : uint32_t {
    WORD_CLASS = 0,
    WORD_NAME = 1,
    WORD_BLOCK_SIZE = 2,
    WORD_BLEND = 3,
    WORD_DEPTH_STENCIL = 4,
    WORD_RASTERIZER = 5,
    WORD_SETTINGS_A = 6,
    WORD_SETTINGS_B = 7,
    WORD_FACTOR = 8,
    WORD_PARAMETERS = 13,
    WORD_ANIMATION = 14,
};
constexpr uint32_t kParameterCountMask = 0xFFF;
constexpr uint32_t kParameterKindMask = 0xF;
constexpr uint32_t kParameterIndexShift = 20;

std::span<const uint8_t> animationBlock(const nDraw::FileView& file, uint32_t offset)
{
    return offset < file.size() ? file.bytes(offset, file.size() - offset) : std::span<const uint8_t>();
}

uint32_t fullChain(uint32_t width)
{
    return width == 0 ? 1 : uint32_t(std::bit_width(width));
}

} // namespace

rMaterial::rMaterial()
{
    setAttr(16);
}

rMaterial::~rMaterial()
{
    unload();
}

const char* rMaterial::getExtension()
{
    return "mrl";
}

bool rMaterial::save(KxStream*)
{
    return false;
}

void rMaterial::unload()
{
    for (TextureEntry& t : mTextures) {
        if (t.mpResource)
            t.mpResource->release();
        if (t.mpGenerated)
            t.mpGenerated->release();
    }
    for (nDraw::Material* material : mMaterials)
        delete material;
    mTextures.clear();
    mMaterials.clear();
    mData.clear();
}

void rMaterial::settingsFromWords(uint32_t word6, uint32_t word7, uint32_t (&out)[3])
{
    const auto bits = [](uint32_t word, uint32_t first, uint32_t count) { return word >> first & ((1u << count) - 1); };
    const bool lightGroup = bits(word7, 20, 1) != 0;
    out[0] = bits(word7, 0, 8) | bits(word7, 20, 1) << 8 | (lightGroup ? bits(word7, 21, 3) : 7u) << 9 |
             bits(word7, 8, 8) << 14 | bits(word7, 29, 2) << 23 | bits(word7, 24, 5) << 26 | bits(word6, 29, 1) << 31;
    out[1] = bits(word6, 21, 8) << 22 | bits(word7, 31, 1) << 30;
    out[2] = bits(word6, 30, 1) | bits(word6, 31, 1) << 1;
}

uint32_t rMaterial::generateCurve(const CurveDesc& c, float (&out)[kCurveValues])
{
    if (c.mFormat != kCurveFormat || c.mWidth < 0 || c.mWidth > int32_t(kCurveValues))
        return 0;
    const int32_t n = c.mWidth / 2;
    KxHermiteCurve curve;
    for (int k = 0; k < KxHermiteCurve::kKeyCount; ++k) {
        curve.x[k] = c.mX[k] == 0xFFFF ? 1.0f : float(c.mX[k]) / 65535.0f;
        curve.y[k] = c.mY[k] == 0xFFFF ? 1.0f : float(c.mY[k]) / 65535.0f;
    }
    const float step = n > 0 ? 1.0f / float(n) : 0.0f;
    float x = 0.0f;
    // Sample n sits at x = 1 and is overwritten by the first difference.
    for (int32_t i = 0; i <= n && i < int32_t(kCurveValues); ++i, x += step) {
        float v = 0.0f;
        switch (c.mKind) {
            case 0:
                v = std::clamp(c.mParam, 0.0f, 1.0f);
                break;
            case 1:
                v = std::clamp(x, 0.0f, 1.0f);
                break;
            case 2:
            case 3:
                v = std::clamp(std::pow(x, c.mParam), 0.0f, 1.0f);
                break;
            case 4:
                v = std::clamp(c.mParam + (1.0f - c.mParam) * std::pow(1.0f - x, 5.0f), 0.0f, 1.0f);
                break;
            case 5:
                v = curve.evaluate(x);
                break;
            default:
                break;
        }
        out[i] = c.mLow + (c.mHigh - c.mLow) * v;
    }
    for (int32_t i = n - 1; i >= 0; --i)
        out[n + i] = out[i + 1] - out[i];
    return uint32_t(2 * n);
}

bool rMaterial::checkFile() const
{
    const nDraw::FileView file(mData);
    if (!file.contains(0, kHeaderSize) || file.u32(0) != kMagic || file.u32(4) != kVersion)
        return false;
    const uint32_t materialNum = file.u32(kMaterialNumField), textureNum = file.u32(kTextureNumField);
    const uint32_t textures = file.u32(kTexturesField), materials = file.u32(kMaterialsField);
    if ((textureNum && (!textures || !file.contains(textures, uint64_t(textureNum) * kTextureEntrySize))) ||
        (materialNum && (!materials || !file.contains(materials, uint64_t(materialNum) * kMaterialEntrySize))))
        return false;
    for (uint32_t t = 0; t < textureNum; ++t) {
        const uint32_t at = textures + t * kTextureEntrySize;
        if (file.u32(at + kTextureClass) != 0)
            continue;
        const int32_t width = int32_t(file.u32(at + kTextureBody + 8));
        const uint32_t levels = file.u32(at + kTextureBody + 12);
        if (width < 0 || width > int32_t(kCurveValues) || levels > fullChain(uint32_t(width)))
            return false;
    }
    for (uint32_t m = 0; m < materialNum; ++m) {
        const uint32_t at = materials + m * kMaterialEntrySize;
        const uint32_t count = file.u32(at + 4 * WORD_SETTINGS_A) & kParameterCountMask;
        const uint32_t blockSize = file.u32(at + 4 * WORD_BLOCK_SIZE);
        const uint32_t table = file.u32(at + 4 * WORD_PARAMETERS);
        if (uint64_t(count) * kParameterSize > blockSize || (blockSize && !file.contains(table, blockSize)))
            return false;
        for (uint32_t p = 0; p < count; ++p) {
            const uint32_t word = file.u32(table + p * kParameterSize);
            const uint32_t value = file.u32(table + p * kParameterSize + 4);
            const uint32_t kind = word & kParameterKindMask;
            if (kind > PARAM_OBJECT2 || (kind == PARAM_INLINE && value >= blockSize) ||
                (kind == PARAM_TEXTURE && value > textureNum))
                return false;
        }
        // Animation offsets are from the block's start; the block runs to
        // the end of the file at most. Texture keys are 1-based.
        const uint32_t animation = file.u32(at + 4 * WORD_ANIMATION);
        if (animation && !nDraw::Animation::check(animationBlock(file, animation), textureNum + 1))
            return false;
    }
    return true;
}

bool rMaterial::load(KxStream* stream)
{
    unload();
    if (!nDraw::FileView::readAll(stream, kMaxFileSize, &mData) || !checkFile()) {
        unload();
        return false;
    }
    const nDraw::FileView file(mData);
    const uint32_t textures = file.u32(kTexturesField);
    mTextures.resize(file.u32(kTextureNumField));
    for (uint32_t t = 0; t < mTextures.size(); ++t) {
        const uint32_t at = textures + t * kTextureEntrySize;
        const uint32_t classId = file.u32(at + kTextureClass);
        if (classId != 0) {
            const KxDTI* type = KxDTI::findById(classId);
            if (!type || !type->isKindOf(&rTexture::DTI())) {
                unload();
                return false;
            }
            // The path is cut at byte 63.
            const std::span<const uint8_t> bytes = file.bytes(at + kTextureBody, kPathSize - 1);
            const std::string path(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
            if (sResource::mpInstance)
                mTextures[t].mpResource =
                    sResource::mpInstance->getResource(type, path.c_str(), sResource::FLAG_LOAD_NOW);
            continue;
        }
        CurveDesc c;
        const uint32_t d = at + kTextureBody;
        c.mKind = file.u32(d);
        c.mFormat = file.u32(d + 4);
        c.mWidth = int32_t(file.u32(d + 8));
        c.mLevels = file.u32(d + 12);
        c.mLow = std::bit_cast<float>(file.u32(d + 16));
        c.mHigh = std::bit_cast<float>(file.u32(d + 20));
        c.mParam = std::bit_cast<float>(file.u32(d + 24));
        for (uint32_t k = 0; k < 8; ++k) {
            c.mX[k] = file.u16(d + 32 + 2 * k);
            c.mY[k] = file.u16(d + 48 + 2 * k);
        }
        // Only a curve of the lookup format makes a texture; any other
        // definition leaves the entry empty (parameters bind none).
        if (c.mFormat != kCurveFormat || c.mWidth == 0)
            continue;
        // A width the device cannot make refuses the file rather than end
        // the program in the device's result check.
        sRender* render = sRender::mpInstance;
        if (render && render->getDevice() && uint32_t(c.mWidth) > render->getDevice()->getCaps().maxTextureWidth) {
            unload();
            return false;
        }
        float values[kCurveValues] = {};
        generateCurve(c, values);
        mTextures[t].mpGenerated =
            nDraw::Texture::create1D(uint32_t(c.mWidth), c.mLevels, 1, c.mFormat, 0, 0, nullptr, 0, values, 0);
    }
    mMaterials.assign(file.u32(kMaterialNumField), nullptr);
    return true;
}

nDraw::Texture* rMaterial::textureOf(uint32_t index) const
{
    const TextureEntry& t = mTextures[index];
    if (t.mpResource && t.mpResource->getDTI()->isKindOf(&rTexture::DTI()))
        return static_cast<rTexture*>(t.mpResource)->getTexture();
    return t.mpGenerated;
}

bool rMaterial::createMaterial(uint32_t m)
{
    sShader2* shaders = sShader2::mpInstance;
    const nDraw::FileView file(mData);
    const uint32_t at = file.u32(kMaterialsField) + m * kMaterialEntrySize;
    const auto word = [&](uint32_t w) { return file.u32(at + 4 * w); };
    uint32_t states[3] = {};
    for (uint32_t s = 0; s < 3; ++s) {
        states[s] = shaders->findObject(word(WORD_BLEND + s));
        if (!states[s])
            return false;
    }
    const uint32_t count = word(WORD_SETTINGS_A) & kParameterCountMask;
    const uint32_t table = word(WORD_PARAMETERS);
    std::vector<nDraw::Material::Parameter> parameters(count);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t entry = table + p * kParameterSize;
        const uint32_t kindWord = file.u32(entry), value = file.u32(entry + 4);
        const uint32_t name = shaders->findObject(file.u32(entry + 8));
        if (!name)
            return false;
        const uint32_t index = name & sShader2::kIndexMask;
        nDraw::Material::Parameter& out = parameters[p];
        out.mWord = (kindWord & ~(sShader2::kIndexMask << kParameterIndexShift)) | index << kParameterIndexShift;
        switch (kindWord & kParameterKindMask) {
            case PARAM_INLINE:
                // An offset into the parameter block; the material places
                // its own copy of the block.
                out.mValue = value;
                break;
            case PARAM_SHADER_TEXTURE: {
                const uint32_t code = shaders->findObject(value);
                if (!code)
                    return false;
                out.mValue = shaders->getDefaults()[code & sShader2::kIndexMask].mValue;
                out.mId = code;
                break;
            }
            case PARAM_TEXTURE:
                if (value == 0) {
                    out.mValue = shaders->getDefaults()[index].mValue;
                    out.mId = name;
                } else if (nDraw::Texture* texture = textureOf(value - 1)) {
                    out.mValue = reinterpret_cast<uintptr_t>(texture);
                    out.mId = (name & ~sShader2::kIndexMask) | (texture->getIdentifier() & sShader2::kIndexMask);
                }
                break;
            default: {
                const uint32_t code = shaders->findObject(value);
                if (!code)
                    return false;
                out.mValue = shaders->getDefaults()[code & sShader2::kIndexMask].mValue;
                out.mId = (name & ~sShader2::kIndexMask) | (code & sShader2::kIndexMask);
                break;
            }
        }
    }
    const KxDTI* type = KxDTI::findById(word(WORD_CLASS));
    if (!type || !type->isKindOf(&nDraw::Material::DTI()))
        return false;
    auto* material = static_cast<nDraw::Material*>(type->createInstance());
    if (!material)
        return false;
    uint32_t settings[3];
    settingsFromWords(word(WORD_SETTINGS_A), word(WORD_SETTINGS_B), settings);
    material->setSettings(settings[0], settings[1], settings[2]);
    material->setDepthStencilState(states[1], word(WORD_SETTINGS_B));
    float factor[4];
    for (uint32_t k = 0; k < 4; ++k)
        factor[k] = std::bit_cast<float>(word(WORD_FACTOR + k));
    material->setBlendState(states[0], factor);
    material->setRasterizerState(states[2]);
    material->setParameterTable(std::move(parameters), file.bytes(table, word(WORD_BLOCK_SIZE)), true);
    mMaterials[m] = material;
    if (const uint32_t offset = word(WORD_ANIMATION)) {
        // Texture keys name entries from 1; 0 and entries without a
        // texture resource give none.
        std::vector<nDraw::Texture*> textures(mTextures.size() + 1, nullptr);
        for (uint32_t t = 0; t < mTextures.size(); ++t) {
            if (mTextures[t].mpResource)
                textures[t + 1] = textureOf(t);
        }
        nDraw::Animation* animation = nDraw::Animation::create(animationBlock(file, offset), textures);
        if (!animation)
            return false;
        animation->resolveCodes(*shaders);
        material->setAnimation(animation);
        animation->release();
    }
    return true;
}

bool rMaterial::afterLoad()
{
    if (!sShader2::mpInstance)
        return false;
    for (uint32_t m = 0; m < mMaterials.size(); ++m) {
        if (!mMaterials[m] && !createMaterial(m))
            return false;
    }
    return true;
}

nDraw::Material* rMaterial::findMaterial(const char* name) const
{
    nDraw::Material* fallback = sShader2::mpInstance ? sShader2::mpInstance->getNullMaterial() : nullptr;
    if (mData.empty() || !name)
        return fallback;
    const nDraw::FileView file(mData);
    const uint32_t hash = calcCrc32(name, 0xFFFFFFFF);
    for (uint32_t m = 0; m < mMaterials.size(); ++m) {
        if (file.u32(file.u32(kMaterialsField) + m * kMaterialEntrySize + 4 * WORD_NAME) == hash)
            return mMaterials[m] ? mMaterials[m] : fallback;
    }
    return fallback;
}

cResource* rMaterial::findTextureResource(const nDraw::Texture* texture) const
{
    for (const TextureEntry& t : mTextures) {
        if (t.mpResource && t.mpResource->getDTI()->isKindOf(&rTexture::DTI()) &&
            static_cast<rTexture*>(t.mpResource)->getTexture() == texture)
            return t.mpResource;
    }
    return nullptr;
}
