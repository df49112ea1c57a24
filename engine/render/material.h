#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/object/object.h"

class cDraw;

namespace nDraw {

class Animation;
class Texture;

// A draw material as the draw list sees it: it tells how many parts it
// draws in a pass and applies each part's state to the list. Part 0 is set
// up by setupDraw; the list then repeats part 0's draws for every further
// part that draws. Material kinds derive from it. Its constant data is a
// private copy, so copies and the file they came from never share it.
class Material : public KxObject {
    KX_DTI_DECLARE(Material)

public:
    explicit Material(uint32_t kind = 0) : mKind(kind) {}
    ~Material() override;

    // One bound parameter: kind and flag word (kind bits 0-3, the shader
    // system's index in bits 20-31), the bound value and its id. A
    // constant block (kind 1) is handed in as its byte offset into the
    // parameter data, 0 for none, and kept as its address in the copy.
    struct Parameter {
        uint32_t mWord = 0;
        uintptr_t mValue = 0;
        uint32_t mId = 0;
        uint32_t getKind() const { return mWord & kKindMask; }
        uint32_t getSlot() const { return mWord >> kSlotShift; }
    };
    static constexpr uint32_t kStencilMask = 0xFF;
    static constexpr uint32_t kKindMask = 0xF;
    static constexpr uint32_t kSlotShift = 20;
    static constexpr uint32_t kConstantBlock = 1;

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
    // The parameter table and the data its constant blocks lie in (the
    // whole parameter block, copied), and whether the next per-frame
    // preparation is the first. A block offset outside the data binds none.
    void setParameterTable(std::vector<Parameter> parameters, std::span<const uint8_t> data, bool firstTime);
    const std::vector<Parameter>& getParameters() const { return mParameters; }
    uint32_t getParameterBlockSize() const { return uint32_t(mData.size() * sizeof(DataRow)); }
    bool isFirstTime() const { return mbFirstTime; }
    // The constant block bound to the parameter of code's slot (bits
    // 0-11), as floats; null when the material has none.
    float* findParameter(uint32_t code) const;

    // A new material of this class with the same settings, states,
    // parameters (their own copy of the data) and animation; its first-time
    // flag is clear.
    Material* copy() const;
    // Holds animation (one reference, released with the material or the
    // next animation).
    void setAnimation(Animation* animation);
    Animation* getAnimation() const { return mpAnimation; }
    bool hasAnimation() const { return mpAnimation != nullptr; }
    // The per-frame update by dt frames.
    virtual void update(float dt);

    // The number of parts in pass (0 draws nothing); applies part 0's state.
    virtual uint32_t setupDraw(cDraw* list, uint32_t pass);
    // Applies part's state; false when the part draws nothing.
    virtual bool setupPart(cDraw* list, uint32_t part);
    // The list has recorded part.
    virtual void endPart(cDraw* list, uint32_t part);
    // Puts the material's technique, mode (the list's variant) and
    // parameters on the list.
    void setConstantState(cDraw* list, uint32_t mode) const;

protected:
    // Binds texture into a texture slot under the slot's own code with the
    // texture's identifier, stamped for the frames that read it; none
    // empties the slot.
    static void bindTexture(cDraw* list, uint32_t slot, Texture* texture);

private:
    struct alignas(16) DataRow {
        uint8_t bytes[16];
    };

    uint32_t mKind = 0;
    uint32_t mSettings[3] = {};
    uint32_t mBlend = 0;
    float mBlendFactor[4] = {};
    uint32_t mDepthStencil = 0;
    uint32_t mRasterizer = 0;
    std::vector<Parameter> mParameters;
    // Constant blocks stay 16-byte aligned as the draw state expects.
    std::vector<DataRow> mData;
    Animation* mpAnimation = nullptr;
    bool mbFirstTime = false;
};

} // namespace nDraw
