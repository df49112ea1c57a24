#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/math/vector.h"

class cDraw;

namespace nDraw {

class Animation;
class CBufferSystem;
class Texture;

// A draw material: the technique it draws with, the values it gives that
// technique's parameters (switches, constant blocks, state objects,
// textures), its pipeline states and alpha test, and the animation that
// changes its constants over time. At draw time it applies itself to a
// draw list for one scene pass; the list repeats part 0's draws for every
// further part a kind adds. Its constant data is a private copy, so copies
// and the file they came from never share it.
class Material : public KxObject {
    KX_DTI_DECLARE(Material)

public:
    explicit Material(uint32_t kind = 0);
    ~Material() override;

    // One parameter entry: kind and slot word (kind bits 0-3, the shader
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
    enum ParameterKind : uint32_t {
        PARAM_SWITCH = 0,
        PARAM_BLOCK = 1,
        PARAM_STATE = 2,
        PARAM_TEXTURE = 3,
        PARAM_KINDS = 4,
    };
    static constexpr uint32_t kKindMask = 0xF;
    static constexpr uint32_t kSlotShift = 20;
    static constexpr uint32_t kConstantBlock = PARAM_BLOCK;

    // Flag word (settings word 1).
    static constexpr uint32_t kStencilMask = 0xFF;
    static constexpr uint32_t kFlagAlphaTest = 1u << 8;
    static constexpr uint32_t kFlagAlphaFuncShift = 9;
    static constexpr uint32_t kFlagAltAlpha = 1u << 13;
    static constexpr uint32_t kFlagAlphaRefShift = 14;
    static constexpr uint32_t kFlagAlphaFields = 0x3FFF00; // bits 8-21
    static constexpr uint32_t kFlagConstantBlend = 1u << 22;
    static constexpr uint32_t kFlagClonedField = 3u << 23;
    static constexpr uint32_t kFlagDepthMapSkip = 1u << 25;
    static constexpr uint32_t kFlagDefaultPassShift = 26;
    static constexpr uint32_t kFlagFog = 1u << 31;
    static constexpr uint32_t kDefaultFlags = 0xB2002800;
    // Count word (settings word 2): the "ID" byte and bit 30.
    static constexpr uint32_t kCountIdShift = 22;
    static constexpr uint32_t kCountBit30 = 1u << 30;
    // Option word (settings word 3): bits 0-1.
    static constexpr uint32_t kOptionAltLighting = 1u << 1;
    // Passes from this one up draw in the flag word's default pass.
    static constexpr uint32_t kDefaultPassFrom = 25;
    // The base colour below this alpha is not drawn.
    static constexpr float kInvisibleAlpha = 0.001f;

    // Parameters of every material (package-build ids).
    static constexpr uint32_t kMaterialBlock = 0x6C8011FE;
    static constexpr uint32_t kFloatArray = 0x7B2C215E;
    static constexpr uint32_t kBaseTexture = 0xCD06F35D;
    static constexpr uint32_t kDefaultBlendId = 0x4D2C8175;
    // Material keys of the normal and the special modes.
    static constexpr uint32_t kMaterialKey = 0x10FDCB48;
    static constexpr uint32_t kSpecialKey = 0x53E9BB49;
    // Layer masks.
    static constexpr uint32_t kLayersNormal = 0x8813;
    static constexpr uint32_t kLayerVelocity = 0x20;
    static constexpr uint32_t kLayerOutline = 0x1000;
    static constexpr uint32_t kLayersShadowCast = 0x8 | 0x200;
    static constexpr uint32_t kLayerShadowCast = 0x8;
    static constexpr uint32_t kLayersDepthMap = 0x4 | 0x100;
    static constexpr uint32_t kLayerDepthMap = 0x4;
    // Techniques of the special modes.
    static constexpr uint32_t kVelocityTechnique = 0x76B01B4D;
    static constexpr uint32_t kOutlineTechnique = 0x90AF1B4F;
    static constexpr uint32_t kShadowCastTechnique = 0x17E15B5E;
    static constexpr uint32_t kDepthMapTechnique = 0x66F2AB50;
    // The depth-map mode's blend slots: row (1 when the layers lack 0x4)
    // + 2 x the slot-587 word, column 0 for passes 12 and 13, 1 for 17, 21.
    static constexpr uint32_t kDepthMapBlend[4][2] = {
        {0x0EAD225A, 0x7E51025C}, {0x7DA4425B, 0x0D58625D}, {0x44F6E25E, 0xD9B33260}, {0x37FF825F, 0xAABA5261}};
    // Animation slots played at once.
    static constexpr uint32_t kAnimationSlots = 4;
    struct AnimationSlot {
        int16_t sequence = -1;
        uint16_t state = 0;
        float time = 0.0f;
    };

    // The material kind's technique id.
    uint32_t getKind() const { return mKind; }

    // Settings words 1-3: the flag, count and option words.
    uint32_t getSettings(uint32_t word) const { return word >= 1 && word <= 3 ? mSettings[word - 1] : 0; }
    void setSettings(uint32_t word1, uint32_t word2, uint32_t word3);
    uint8_t getStencilRef() const { return uint8_t(mSettings[0] & kStencilMask); }
    uint32_t getId() const { return (mSettings[1] >> kCountIdShift) & 0xFF; }
    float getAnimationSpeed() const { return mAnimationSpeed; }
    void setAnimationSpeed(float speed) { mAnimationSpeed = speed; }

    // Pipeline states by object id; the blend id also names the draw slot
    // the blend state is read from at draw time, so that a draw-wide value
    // of that slot wins.
    void setBlendState(uint32_t code, const float (&factor)[4]);
    // The stencil reference goes to settings word 1 bits 0-7.
    void setDepthStencilState(uint32_t code, uint32_t stencilRef);
    void setRasterizerState(uint32_t code) { mRasterizer = code; }
    uint32_t getBlendState() const { return mBlend; }
    const float* getBlendFactor() const { return mBlendFactor; }
    uint32_t getDepthStencilState() const { return mDepthStencil; }
    uint32_t getRasterizerState() const { return mRasterizer; }

    // Sets the parameters up from a definition: the entries and the data
    // their constant blocks lie in (copied), and whether the next per-frame
    // preparation is the first. State objects and textures bound are held
    // by reference; a block offset outside the data binds none; entries of
    // other kinds are dropped. Ends with updateSwitches.
    void setParameterTable(std::vector<Parameter> parameters, std::span<const uint8_t> data, bool firstTime);
    const std::vector<Parameter>& getParameters() const { return mParameters; }
    uint32_t getParameterBlockSize() const { return uint32_t(mData.size() * sizeof(DataRow)); }
    bool isFirstTime() const { return mbFirstTime; }

    // The entry of kind (0-3) on id's slot; null when none.
    const Parameter* findEntry(uint32_t kind, uint32_t id) const;
    // The constant block bound to id's slot, as floats; null when absent.
    float* findParameter(uint32_t id) const;
    // Selects option for switch; false when the material has no such
    // switch.
    bool setSwitch(uint32_t switchId, uint32_t optionId);
    // The object id of the option the switch selects; 0 when absent.
    uint32_t getSwitchOption(uint32_t switchId) const;
    // Binds object's default value to the state entry id; false when absent.
    virtual bool setStateObject(uint32_t id, uint32_t object);
    // Binds texture (held by reference) to the texture entry id; none
    // clears it. False when absent.
    bool setTextureObject(uint32_t id, Texture* texture);
    Texture* getTexture(uint32_t id) const;
    // The bound textures in entry order, at most max; their number.
    uint32_t getTextures(Texture** out, uint32_t max) const;

    // The material constant block: base colour (1, 1, 1, 1 without it),
    // UV offset and scale (0, 0 without it; their setters then do nothing).
    virtual KxVector4 getBaseColor() const;
    virtual void setBaseColor(const KxVector4& colour);
    virtual Texture* getBaseTexture() const { return getTexture(kBaseTexture); }
    virtual void setBaseTexture(Texture* texture) { setTextureObject(kBaseTexture, texture); }
    using UV = std::array<float, 2>;
    UV getUVOffset() const;
    void setUVOffset(const UV& offset);
    UV getUVScale() const;
    void setUVScale(const UV& scale);
    // Layer L's UV offset, L + 1 rows of the material block past the base
    // offset (layer 0); (0, 0) without it, and its setter then does nothing.
    UV getLayerUVOffset(uint32_t layer) const;
    void setLayerUVOffset(uint32_t layer, const UV& offset);
    // The material float array's elements (member code bits 12-21).
    float getFloatArrayElement(uint32_t member) const;
    // The element's address, or a shared zero vector when absent.
    const float* getFloatArrayElementPtr(uint32_t member) const;
    const float& getFloatArrayElementRef(uint32_t member) const { return *getFloatArrayElementPtr(member); }
    void setFloatArrayElement(uint32_t member, float value);
    void setFloatArrayMember(uint32_t member, std::span<const uint32_t> words);

    // Members of a constant block by member code (rows less one in bits
    // 8-9, columns less one in 10-11, offset in floats in 12-21). A member
    // that leaves its block writes nothing.
    virtual void setIntMember(uint32_t block, uint32_t member, int32_t value);
    virtual void setFloatMember(uint32_t block, uint32_t member, float value);
    // The member's columns (1-4 words).
    virtual void setMember(uint32_t block, uint32_t member, std::span<const uint32_t> words);
    // Rows x columns words; rows lie 4 floats apart.
    virtual void setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words);
    // As setTextureObject, for animation tracks.
    virtual bool bindTexture(uint32_t id, Texture* texture) { return setTextureObject(id, texture); }
    // Chooses switch options from the constant values; called at the end
    // of every parameter set-up.
    virtual void updateSwitches() {}

    // A new material of this class with the same parameters (their own
    // copy of the data), states, alpha settings and animation; its blend
    // factor and flag bits 22 and 25 are a new material's, its first-time
    // flag is clear.
    virtual Material* clone() const;

    // Holds animation (one reference) and makes the constant buffers for
    // its animated blocks; the slots start again.
    void setAnimation(Animation* animation);
    Animation* getAnimation() const { return mpAnimation; }
    bool hasAnimation() const { return mpAnimation != nullptr; }
    CBufferSystem* getCBufferSystem() const { return mpCBuffers; }
    bool hasAnimatedConstants() const;
    // All slots empty, then the sequences that play automatically take
    // them in order.
    void resetAnimationSlots();
    // Starts sequence in slot at time 0.
    void setAnimationSlot(uint32_t slot, int32_t sequence);
    // Moves slot's sequence to time.
    void setAnimationTime(uint32_t slot, float time);
    const AnimationSlot& getAnimationSlot(uint32_t slot) const { return mSlots[slot % kAnimationSlots]; }
    // Evaluates the playing slots' tracks into the material and advances
    // them by dt frames x the animation speed.
    virtual void updateAnimation(float dt);
    // The per-frame update by dt frames.
    virtual void update(float dt) { updateAnimation(dt); }
    // Animated constants reach a draw as a copy per draw (bake, the
    // default) or through the constant buffers' per-frame copies.
    void setBake(bool bake) { mbBake = bake; }
    bool isBake() const { return mbBake; }
    // Copies the animated blocks into this frame's regions.
    void applyAnimationToBuffers();
    // Points the animated slots at this frame's regions (or their
    // defaults when a block has none).
    void applyAnimatedConstants(cDraw* list) const;
    // Copies the animated slots' blocks into the list's command memory.
    void bakeAnimatedConstants(cDraw* list) const;

    // The number of parts in pass (0 draws nothing); applies part 0's
    // state for the list's layers.
    virtual uint32_t setupDraw(cDraw* list, uint32_t pass);
    virtual bool setupSpecialDraw(cDraw*, int32_t) { return false; }
    virtual void adjustSpecialPass(int32_t, int32_t) {}
    // Applies part's state; false when the part draws nothing.
    virtual bool setupPart(cDraw* list, uint32_t part);
    // The list has recorded part.
    virtual void endPart(cDraw* list, uint32_t part);
    // Technique, variant and material key, pipeline states, alpha bits,
    // parameters and animated constants onto the list.
    void applyRenderStates(cDraw* list, uint32_t variant) const;
    // Every entry onto the list's slots.
    void writeParameters(cDraw* list) const;
    // Puts the material's technique, mode (the list's variant) and
    // parameters on the list.
    void setConstantState(cDraw* list, uint32_t mode) const;

    // The special modes of the layer masks; false for passes they do not
    // draw.
    bool setupVelocityDraw(cDraw* list, uint32_t pass) const;
    bool setupOutlineDraw(cDraw* list, uint32_t pass) const;
    bool setupShadowCastDraw(cDraw* list, uint32_t pass, bool lacksShadowLayer) const;
    bool setupDepthMapDraw(cDraw* list, uint32_t pass, bool lacksDepthLayer) const;

protected:
    // Binds texture into a texture slot of the list under the slot's own
    // code with the texture's identifier, stamped for the frames that
    // read it; none empties the slot.
    static void bindTexture(cDraw* list, uint32_t slot, Texture* texture);
    // The floats of a member of block: null when the block is absent or
    // the member leaves it. rows/columns receive the member's shape.
    float* memberAt(uint32_t block, uint32_t member, uint32_t* rows, uint32_t* columns) const;
    // The four floats of a block's base colour at first; (1, 1, 1, 1)
    // without the block.
    KxVector4 blockColor(uint32_t block, uint32_t first) const;
    void setBlockColor(uint32_t block, uint32_t first, const KxVector4& colour);
    // Two floats of the material block by their member numbers; (0, 0)
    // when either is absent.
    UV getUVPair(const uint32_t (&members)[2]) const;
    void setUVPair(const uint32_t (&members)[2], const UV& value);
    // A block word (by index) as bits; 0 without the block.
    uint32_t blockWord(uint32_t block, uint32_t word) const;

private:
    template <class F>
    void forEachAnimatedBlock(F f) const;
    struct alignas(16) DataRow {
        uint8_t bytes[16];
    };
    Parameter* findEntryMutable(uint32_t kind, uint32_t id);
    // Releases the held state objects and textures and empties the table.
    void releaseParameters();
    // The draw-time special technique, variant and key.
    void setSpecialTechnique(cDraw* list, uint32_t technique, uint32_t variant) const;
    // Alpha fields onto the list's shader word from flags.
    void applyAlphaBits(cDraw* list, uint32_t flags) const;
    void applyAnimated(cDraw* list) const;
    // The normal layers' set-up after the scene's.
    bool setupNormalDraw(cDraw* list, uint32_t pass) const;
    void applySceneTexture(cDraw* list, uint32_t pass) const;
    uint32_t packedBlendFactor() const;

    uint32_t mKind = 0;
    // Flag, count and option words.
    uint32_t mSettings[3] = {kDefaultFlags, kCountBit30, 0};
    float mAnimationSpeed = 1.0f;
    uint32_t mBlend = 0;
    float mBlendFactor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t mDepthStencil = 0;
    uint32_t mRasterizer = 0;
    std::vector<Parameter> mParameters;
    // Per kind, the entry indices sorted by slot.
    std::array<std::vector<uint16_t>, PARAM_KINDS> mLists;
    // Constant blocks stay 16-byte aligned as the draw state expects.
    std::vector<DataRow> mData;
    AnimationSlot mSlots[kAnimationSlots];
    Animation* mpAnimation = nullptr;
    CBufferSystem* mpCBuffers = nullptr;
    bool mbBake = true;
    bool mbFirstTime = false;
};

} // namespace nDraw
