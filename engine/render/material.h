#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/object/object.h"

class cDraw;

namespace nDraw {

// A draw material as the draw list sees it: it tells how many parts it
// draws in a pass and applies each part's state to the list. Part 0 is set
// up by beginDraw; the list then repeats part 0's draws for every further
// part that draws. Material kinds derive from it.
class Material : public KxObject {
    KX_DTI_DECLARE(Material)

public:
    explicit Material(uint32_t kind = 0) : mKind(kind) {}
    ~Material() override;

    // One bound parameter: kind and flag word (kind bits 0-3, the shader
    // system's index in bits 20-31), the bound value and its id.
    struct Parameter {
        uint32_t mWord = 0;
        uintptr_t mValue = 0;
        uint32_t mId = 0;
    };
    static constexpr uint32_t kStencilMask = 0xFF;

    // The material kind's code.
    uint32_t getKind() const { return mKind; }

    // Settings words 1-3 (word 1 bits 0-7 the stencil reference).
    uint32_t getSettings(uint32_t word) const { return word >= 1 && word <= 3 ? mSettings[word - 1] : 0; }
    void setSettings(uint32_t word1, uint32_t word2, uint32_t word3);
    void setBlendState(uint32_t code, const float (&factor)[4]);
    // The stencil reference goes to settings word 1 bits 0-7.
    void setDepthStencilState(uint32_t code, uint32_t stencilRef);
    void setRasterizerState(uint32_t code) { mRasterizer = code; }
    uint32_t getBlendState() const { return mBlend; }
    const float* getBlendFactor() const { return mBlendFactor; }
    uint32_t getDepthStencilState() const { return mDepthStencil; }
    uint32_t getRasterizerState() const { return mRasterizer; }
    // The parameter table, the byte size of its block in the file, and
    // whether the next per-frame preparation is the first.
    void setParameterTable(std::vector<Parameter> parameters, uint32_t blockSize, bool firstTime);
    const std::vector<Parameter>& getParameters() const { return mParameters; }
    uint32_t getParameterBlockSize() const { return mParameterBlockSize; }
    bool isFirstTime() const { return mbFirstTime; }

    // The number of parts in pass; applies part 0's state.
    virtual uint32_t beginDraw(cDraw* list, uint32_t pass);
    // Applies part's state; false when the part draws nothing.
    virtual bool setupPart(cDraw* list, uint32_t part);
    // The list has recorded part.
    virtual void endPart(cDraw* list, uint32_t part);

private:
    uint32_t mKind = 0;
    uint32_t mSettings[3] = {};
    uint32_t mBlend = 0;
    float mBlendFactor[4] = {};
    uint32_t mDepthStencil = 0;
    uint32_t mRasterizer = 0;
    std::vector<Parameter> mParameters;
    uint32_t mParameterBlockSize = 0;
    bool mbFirstTime = false;
};

} // namespace nDraw
