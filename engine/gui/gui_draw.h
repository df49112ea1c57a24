#pragma once
#include <algorithm>
#include <cstdint>

#include "engine/core/base/rect.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;
namespace nDraw {
class IndexBuffer;
class RenderTargetView;
class DepthStencilView;
class Texture;
class VertexBuffer;
} // namespace nDraw

namespace nGUI {

// A vertex of the GUI's quads: position (z 0 unless a pass stacks copies),
// colour bytes R, G, B, A in memory order, texture coordinates in texels.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t color = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(Vertex) == 24);

// The index strip of quads quads whose vertices start at firstVertex: quad
// q uses its four vertices in order, and consecutive quads are joined by
// repeating the last index of one and the first of the next. Writes and
// returns 6 x quads - 2 indices (none for no quads).
uint32_t writeQuadStrip(uint16_t* out, uint32_t firstVertex, uint32_t quads);

// The draw context a GUI unit makes for each draw of its layout, over the
// frame's draw list. It keeps the GUI's render state (pass kind, blend,
// sampler, render mode, depth and stencil), which it writes into the list
// only when a value changes, and three stacks that objects and instances
// push and pop while the tree is drawn: stencil masks, colour transforms
// and off-screen targets. A push past a stack's depth is ignored, and so
// is the pop that matches it, so the entries below stay paired.
class Draw {
public:
    enum Flag : uint32_t {
        FLAG_3D = 1u << 0,
        FLAG_DRAWING_ALLOWED = 1u << 1,
        FLAG_UNIT_STENCIL = 1u << 2,
        // The scissor test is on (the scissor-mask objects switch it).
        FLAG_SCISSOR = 1u << 3,
    };
    // State word fields.
    static constexpr uint32_t kPassShift = 8;
    static constexpr uint32_t kRenderModeShift = 12;
    static constexpr uint32_t kDepthShift = 16;
    static constexpr uint32_t kStencilShift = 20;
    static constexpr uint32_t kWorldPendingShift = 24;
    static constexpr uint32_t kFieldMask = 0xF;
    static constexpr uint32_t kStackDepth = 16;
    static constexpr uint32_t kBlendModeNum = 21;
    static constexpr uint32_t kSamplerModeNum = 4;
    static constexpr uint32_t kDepthStateNum = 4;
    static constexpr uint32_t kStencilFunctionNum = 5;
    // Scene passes of the pass kinds 1-3.
    static constexpr uint32_t kScenePass[4] = {0, 12, 23, 17};
    // Stencil functions: 0 off; 1 write the reference (mask shapes); 2 draw
    // where the stencil equals the reference; 3 where it differs; 4 the
    // unit's own reference in force (equal).
    enum StencilFunction : uint32_t {
        STENCIL_OFF = 0,
        STENCIL_WRITE = 1,
        STENCIL_INSIDE = 2,
        STENCIL_OUTSIDE = 3,
        STENCIL_UNIT = 4,
    };
    // Pixel-shader variants the context selects.
    enum PixelShader : uint32_t {
        PS_PLAIN = 0,
        PS_COLOR_TRANSFORM = 1,
        PS_ALPHA_CHANGE = 2,
        PS_GREY = 3,
        PS_OFFSCREEN = 4,
    };
    struct ColorTransform {
        KxVector4 scale{1.0f, 1.0f, 1.0f, 1.0f};
        KxVector4 offset{0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct StencilEntry {
        uint32_t kind = 0;
        uint32_t reference = 0;
    };
    Draw(cDraw* drawList, bool is3D);

    cDraw* getDrawList() const { return mpDrawList; }
    uint32_t getFlags() const { return mFlags; }
    uint32_t getStateWord() const { return mStateWord; }
    bool is3D() const { return (mFlags & FLAG_3D) != 0; }
    bool isDrawingAllowed() const { return (mFlags & FLAG_DRAWING_ALLOWED) != 0; }
    // The view the list draws into; 0 without a list.
    uint32_t getViewIndex() const;

    // ---- Render state ----
    // Kinds 1-3 (scene, 2D GUI, depth-sorted 3D); others change nothing.
    void selectPassKind(uint32_t kind);
    // Modes 0-20; other values use 0.
    void setBlendMode(uint32_t mode);
    // Modes 0-3; other values use 0. With wrap, modes 1 and 3 select one
    // texture shader variant and 0 and 2 another; without, a third.
    void setSamplerState(uint32_t mode, bool wrap);
    void setRenderMode(uint32_t mode);
    // States 1-4; others change nothing.
    void setDepthState(uint32_t state);
    // Cull modes 0 (none) and 1 (back faces of 3D layouts).
    void setCullMode(uint32_t mode);
    // ~0 until a mode is set.
    uint32_t getCullMode() const { return mCullMode; }
    // The world transform of what follows: 2D objects get the context's
    // depth offset added to z; the 3D form keeps the matrix.
    void setWorldMatrix(const KxMatrix44& matrix);
    void setWorldMatrix3D(const KxMatrix44& matrix);
    // Asks for the world matrix to be written again before the next draw.
    void markWorldPending() { mStateWord |= kFieldMask << kWorldPendingShift; }
    bool isWorldPending() const { return ((mStateWord >> kWorldPendingShift) & kFieldMask) != 0; }
    uint32_t getBlendMode() const { return mBlendMode; }
    uint32_t getSamplerMode() const { return mSamplerMode; }
    uint32_t getTextureVariant() const { return mTextureVariant; }
    uint32_t getPixelShader() const { return mPixelShader; }
    const KxMatrix44& getWorldMatrix() const { return mWorld; }
    uint32_t field(uint32_t shift) const { return (mStateWord >> shift) & kFieldMask; }

    // ---- Stencil ----
    // The unit's own reference: suspends the mask operations.
    void setStencilRef(uint8_t reference);
    void pushStencilMask(uint32_t kind);
    void applyStencil();
    void popStencilMask();
    uint32_t getStencilDepth() const { return mStencilDepth; }
    uint32_t getStencilRef() const { return mStencilRef; }

    // ---- Colour transforms ----
    void pushColorTransform(const KxVector4& scale, const KxVector4& offset);
    void popColorTransform();
    uint32_t getColorTransformDepth() const { return mColorDepth; }
    // The entry in force (the identity at depth 0).
    const ColorTransform& getColorTransform() const;
    // On: (value, value, value, 0) is added to the colour; off: the plain
    // shader.
    void setAlphaChange(bool on, float value);
    // The colour reduced towards its grey by value (1 keeps it).
    void setGrey(bool on, float value);
    const KxVector4& getPixelConstant() const { return mPixelConstant; }

    // ---- Textures and filter constants ----
    // Binds a texture for the following draws with its texel reciprocals as
    // constants; nothing when it is the one bound last.
    void bindTexture(nDraw::Texture* texture);
    nDraw::Texture* getTexture() const { return mpTexture; }
    const KxVector4& getTexelReciprocal() const { return mTexelReciprocal; }
    // The colour a texture set tints its quads with.
    void setColorConstant(const KxVector4& color)
    {
        mColorConstant = color;
        markConstants();
    }
    const KxVector4& getColorConstant() const { return mColorConstant; }
    // Constants a font filter uploads for a line (up to eight).
    void setFilterConstants(const float* values, uint32_t count);
    const float* getFilterConstants() const { return mFilterConstants; }
    uint32_t getFilterConstantNum() const { return mFilterConstantNum; }

    // ---- Off-screen ----
    void beginOffscreen(uint32_t value);
    void bindOffscreen();
    void endOffscreen();
    uint32_t getOffscreenDepth() const { return mOffscreenDepth; }
    // Whether the following draws read the off-screen target.
    bool isOffscreenBound() const { return mbOffscreenBound; }

    // ---- Masks of objects and instances ----
    enum class MaskKind { None, Stencil, Offscreen };
    static MaskKind maskKind(uint32_t mode);
    void beginMask(uint32_t mode);
    void applyMask(uint32_t mode);
    void endMask(uint32_t mode);

    // ---- Scissor ----
    // Maps a rectangle of GUI screen units onto the list's viewport, clamps
    // it there and stores it into the list when it differs; the unmapped
    // rectangle becomes the context's current one.
    void setScissorRect(const KxRect& rect);
    const KxRect& getScissorRect() const { return mScissor; }
    // What a scissor mask restores when it ends.
    struct ScissorSave {
        bool enabled = false;
        KxRect rect;
    };
    // A scissor mask's begin: the test goes on and the rectangle is clipped
    // to the current one (when that is not empty).
    ScissorSave beginScissorMask(const KxRect& rect);
    void endScissorMask(const ScissorSave& saved);
    bool isScissorEnabled() const { return (mFlags & FLAG_SCISSOR) != 0; }
    void setScissorEnabled(bool on);

    // ---- Screen mapping of a 2D unit ----
    void setScreenTransform(const KxVector4& offset, const KxVector4& scale)
    {
        mScreenOffset = offset;
        mScreenScale = scale;
    }
    const KxVector4& getScreenOffset() const { return mScreenOffset; }
    const KxVector4& getScreenScale() const { return mScreenScale; }
    // The 2D transform constant: layout pixels to clip space.
    void setTransform2D(const KxVector4& constant)
    {
        mTransform2D = constant;
        markConstants();
    }
    const KxVector4& getTransform2D() const { return mTransform2D; }
    void setBaseDepth(float depth) { mBaseDepth = depth; }
    float getBaseDepth() const { return mBaseDepth; }

    // Stack pushes and pops that were ignored because a stack was full.
    uint32_t getOverflowCount() const { return mOverflowCount; }

    // ---- Shaders ----
    // The GUI's objects in the shader package, by these names. Missing
    // ones are left alone.
    static constexpr const char* kTechnique2D = "TGUI2D";
    static constexpr const char* kTechnique3D = "TGUI3D";
    static constexpr const char* kVertexLayout = "VertexGUI";
    // The constant block, in float4s: 2D transform, texel reciprocals,
    // colour transform scale and offset, pixel constant (alpha change or
    // grey), colour constant, two of filter constants.
    static constexpr const char* kConstantBlock = "CBGUI";
    static constexpr uint32_t kConstantFloats = 32;
    static constexpr const char* kTextureParam = "tGUITexture";
    // The pixel-shader switch; its own default is the plain shader.
    static constexpr const char* kPixelSwitch = "SGUIPixel";
    static constexpr const char* kPixelOptions[5] = {nullptr, "FGUIColorTransform", "FGUIAlphaChange", "FGUIGrey",
                                                     "FGUIOffscreen"};
    // The texture-sampling switch of getTextureVariant; default variant 0.
    static constexpr const char* kTextureSwitch = "SGUITexture";
    static constexpr const char* kTextureOptions[3] = {nullptr, "FGUITextureOdd", "FGUITextureEven"};

    // Writes what the GUI's shaders read (technique, layout, variants, the
    // constant block when a constant changed, the texture when it
    // changed) and records the draw; false when the list dropped it or
    // there is no list.
    bool drawBuffers(uint32_t kind, nDraw::VertexBuffer* vertices, uint32_t offset, nDraw::IndexBuffer* indices,
                     uint32_t count, uint32_t first);

private:
    void setField(uint32_t shift, uint32_t value)
    {
        mStateWord = (mStateWord & ~(kFieldMask << shift)) | ((value & kFieldMask) << shift);
    }
    // Writes the depth-stencil state of the depth state and function.
    void writeDepthStencil();
    void writeWorld(const KxMatrix44& matrix);
    void selectPixelShader(uint32_t shader) { mPixelShader = shader; }
    void markConstants() { mbConstantsDirty = true; }
    // Back to the targets saved by the first off-screen begin.
    void restoreMainTarget();
    void applyShaders();
    // The package codes of the shader names, resolved once per context.
    struct Codes {
        uint32_t technique[2] = {};
        uint32_t layout = 0;
        uint32_t constants = 0;
        uint32_t texture = 0;
        uint32_t pixelSwitch = 0;
        uint32_t pixelOptions[5] = {};
        uint32_t textureSwitch = 0;
        uint32_t textureOptions[3] = {};
    };
    Codes mCodes;
    bool mbConstantsDirty = true;
    bool mbTextureDirty = true;

    cDraw* mpDrawList;
    uint32_t mStateWord = 0;
    uint32_t mFlags;
    uint32_t mBlendMode = ~0u;
    uint32_t mSamplerMode = ~0u;
    uint32_t mTextureVariant = 0;
    uint32_t mCullMode = ~0u;
    uint32_t mPixelShader = PS_PLAIN;
    KxMatrix44 mWorld;
    KxVector4 mPixelConstant{0.0f, 0.0f, 0.0f, 0.0f};

    nDraw::Texture* mpTexture = nullptr;
    KxVector4 mTexelReciprocal{0.0f, 0.0f, 0.0f, 0.0f};
    KxVector4 mColorConstant{1.0f, 1.0f, 1.0f, 1.0f};
    float mFilterConstants[8] = {};
    uint32_t mFilterConstantNum = 0;

    uint32_t mStencilRef = 0;
    uint32_t mStencilDepth = 0;
    StencilEntry mStencil[kStackDepth];
    uint32_t mStencilOverflow = 0;

    uint32_t mColorDepth = 0;
    ColorTransform mColor[kStackDepth];
    uint32_t mColorOverflow = 0;

    uint32_t mOffscreenDepth = 0;
    uint32_t mOffscreen[kStackDepth] = {};
    uint32_t mOffscreenOverflow = 0;
    bool mbOffscreenBound = false;
    nDraw::Texture* mpOffscreen = nullptr;
    nDraw::RenderTargetView* mpMainColour = nullptr;
    nDraw::DepthStencilView* mpMainDepth = nullptr;

    KxRect mScissor;
    KxVector4 mScreenOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KxVector4 mScreenScale{1.0f, 1.0f, 1.0f, 1.0f};
    KxVector4 mTransform2D{0.0f, 0.0f, 0.0f, 0.0f};
    float mBaseDepth = 0.0f;
    uint32_t mOverflowCount = 0;
};

} // namespace nGUI
