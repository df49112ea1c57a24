#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

namespace nDraw {
class Texture;
class VertexBuffer;
} // namespace nDraw

// The resource of deform weight maps ("dwm"): a GPU soft body's simulation
// settings and, per section, fourteen 32-texel-wide float textures and a
// vertex block, then two index tables. Load uploads the textures and
// vertex blocks; save reads them back out. The soft-body unit copies the
// settings and draws from the textures.
class rDeformWeightMap : public cResource {
    KX_DTI_DECLARE(rDeformWeightMap)

public:
    static constexpr uint32_t kMagic = 0x004D5744;
    static constexpr uint8_t kVersion = 53;
    static constexpr uint32_t kTextures = 14;
    static constexpr uint32_t kTexelWidth = 32;

    struct Settings {
        bool grassWind = false;
        bool detailedWind = false;
        bool pseudoWind = false;
        float windScalePoint = 80.0f;
        float windScaleDirection = 10.0f;
        bool nCollision = false;
        float ncGlobalWeight = 0.0f;
        bool imageSpaceCollision = false;
        bool keptFlag = false;
        bool scrCollision = false;
        uint32_t sbcType = 0x7FFFFFFF;
        uint32_t sbcFilter = 0x3FFFFFFF;
        bool colliderCollision = false;
        uint32_t colliderType = 1;
        uint32_t colliderFilter = 0x3FFFFFFF;
        float vtxColSize = 3.0f;
        bool resetRestart = true;
        bool simCulling = true;
        float alpha = 1.0f;
        uint32_t maxIterate = 1;
        float gravity[3] = {0.0f, -980.0f, 0.0f};
        float weightOffset = 0.0f;
        float avoidZFight = 1.0f;
        float worldCoeffTrans = 1.0f;
        float worldCoeffRot = 1.0f;
        uint32_t baseJointNo = 0xFFFFFFFF;
        uint32_t windGroupMask = 0xFFFFFFFF;
        float soundThreashold = 100.0f;
        bool localOnly = false;
    };

    struct Section {
        uint32_t word0 = 0;
        uint32_t rows = 0;
        uint32_t word2 = 0;
        nDraw::Texture* textures[kTextures] = {};
        KxObject* extra = nullptr;
        nDraw::VertexBuffer* vertices = nullptr;
    };

    rDeformWeightMap();
    ~rDeformWeightMap() override;

    const char* getExtension() override;
    // False for a wrong magic or version (the settings keep their values)
    // and for counts or sizes the file cannot hold; data that only ends
    // early reads as zeros.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    // Drops every section, the quad and the tables.
    void unload() override;

    // Row bytes of texture i (formats A16B16G16R16F, or A32B32G32R32F for
    // textures 10 and 11).
    static uint32_t rowBytes(uint32_t texture) { return texture == 10 || texture == 11 ? 512 : 256; }
    static uint32_t formatOf(uint32_t texture) { return texture == 10 || texture == 11 ? 1 : 2; }

    const Settings& getSettings() const { return mSettings; }
    uint32_t getSectionCount() const { return mSectionCount; }
    // max(count, 1) records exist after a load.
    const std::vector<Section>& getSections() const { return mSections; }
    nDraw::VertexBuffer* getQuad() const { return mpQuad; }
    uint32_t getTailWord() const { return mTailWord; }
    const std::vector<uint32_t>& getFirstTable() const { return mFirstTable; }
    const std::vector<uint32_t>& getSecondTableA() const { return mSecondA; }
    const std::vector<uint32_t>& getSecondTableB() const { return mSecondB; }
    uint32_t getMagic() const { return mMagic; }
    uint8_t getVersion() const { return mVersion; }

private:
    std::vector<Section> mSections;
    uint32_t mSectionCount = 0;
    nDraw::VertexBuffer* mpQuad = nullptr;
    std::vector<uint32_t> mFirstTable;
    uint32_t mTailWord = 0;
    std::vector<uint32_t> mSecondA;
    std::vector<uint32_t> mSecondB;
    uint32_t mMagic = 0;
    uint8_t mVersion = kVersion;
    Settings mSettings;
};
