#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

namespace nDraw {
class Material;
class Texture;
} // namespace nDraw

// The materials of one model ("mrl"): material objects created by class,
// with their states, settings and parameters bound by name, and the
// textures the parameters use (texture resources by path, or small lookup
// textures generated from a curve of the lookup format; a curve of another
// format, or of no width, makes none). Load checks the file and makes the
// textures; after-load creates the materials against the shader system.
class rMaterial : public cResource {
    KX_DTI_DECLARE(rMaterial)

public:
    static constexpr uint32_t kMagic = 0x004C524D;
    static constexpr uint32_t kVersion = 34;
    static constexpr uint32_t kHeaderSize = 28;
    static constexpr uint32_t kTextureEntrySize = 76;
    static constexpr uint32_t kMaterialEntrySize = 60;
    static constexpr uint32_t kParameterSize = 12;
    static constexpr uint32_t kPathSize = 64;
    static constexpr uint32_t kMaxFileSize = 64u << 20;
    // Generated lookup textures: their format, and the value buffer (the
    // samples, then their differences).
    static constexpr uint32_t kCurveFormat = 14;
    static constexpr uint32_t kCurveValues = 512;
    // Parameter kinds.
    enum ParameterKind : uint32_t {
        PARAM_OBJECT = 0,
        PARAM_INLINE = 1,
        PARAM_SHADER_TEXTURE = 2,
        PARAM_TEXTURE = 3,
        PARAM_OBJECT2 = 4
    };

    struct CurveDesc {
        uint32_t mKind = 0;
        uint32_t mFormat = kCurveFormat;
        int32_t mWidth = 0;
        uint32_t mLevels = 0;
        float mLow = 0.0f;
        float mHigh = 1.0f;
        float mParam = 0.0f;
        uint16_t mX[8] = {};
        uint16_t mY[8] = {};
    };

    rMaterial();
    ~rMaterial() override;

    const char* getExtension() override;
    // False, with nothing kept, on a wrong magic or version, any table,
    // parameter block or animation block outside the file, a curve width
    // outside 0..512 (or above the device's texture width) or a level count
    // above the full chain, or a texture class that is not known.
    bool load(KxStream* stream) override;
    // Creates the materials; false on a state, parameter, texture or
    // object name the shader system does not know, a texture index past
    // the table, or a class that is not a material (the materials made so
    // far stay).
    bool afterLoad() override;
    bool save(KxStream* stream) override;
    void unload() override;

    nDraw::Material* getMaterial(uint32_t index) const { return mMaterials[index]; }
    // The material named so, or the shader system's default material.
    nDraw::Material* findMaterial(const char* name) const;
    uint32_t getMaterialNum() const { return uint32_t(mMaterials.size()); }
    uint32_t getTextureNum() const { return uint32_t(mTextures.size()); }
    // The resource of the first texture entry holding texture.
    cResource* findTextureResource(const nDraw::Texture* texture) const;
    nDraw::Texture* getGeneratedTexture(uint32_t index) const { return mTextures[index].mpGenerated; }

    // The values of a curve (samples, then differences); the number of
    // values written, 0 for a format other than kCurveFormat.
    static uint32_t generateCurve(const CurveDesc& curve, float (&out)[kCurveValues]);
    // A file entry's words 6 and 7 as the material's three settings words.
    static void settingsFromWords(uint32_t word6, uint32_t word7, uint32_t (&out)[3]);

private:
    struct TextureEntry {
        cResource* mpResource = nullptr;
        nDraw::Texture* mpGenerated = nullptr;
    };
    bool checkFile() const;
    bool createMaterial(uint32_t entry);
    nDraw::Texture* textureOf(uint32_t index) const;

    std::vector<uint8_t> mData;
    std::vector<TextureEntry> mTextures;
    std::vector<nDraw::Material*> mMaterials;
};
