#pragma once
#include <cstdint>

#include "engine/math/vector.h"

namespace nDraw {

class RenderTargetView;
class DepthStencilView;
class BlendState;
class DepthStencilState;
class RasterizerState;
class Scene;
struct ShaderProgram;

// An integer rectangle, right and bottom exclusive.
struct DrawRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const DrawRect&) const = default;
    // The common part with other; an empty span on an axis collapses to
    // 0, 0 on that axis.
    void intersect(const DrawRect& other)
    {
        left = left > other.left ? left : other.left;
        top = top > other.top ? top : other.top;
        right = right < other.right ? right : other.right;
        bottom = bottom < other.bottom ? bottom : other.bottom;
        if (left > right)
            left = right = 0;
        if (top > bottom)
            top = bottom = 0;
    }
};

// The state snapshot block: the bound targets, their word, the
// rectangles and the target size. Written into command memory when the
// targets or rectangles changed; draws and submission read it.
struct StateSnapshot {
    RenderTargetView* colour[4] = {};
    DepthStencilView* depth = nullptr;
    uint32_t targetWord = 0;
    DrawRect viewport;
    DrawRect scissor;
    DrawRect halfViewport;
    DrawRect halfScissor;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The pipeline block: blend factor, pipeline flags and the three state
// objects.
struct PipelineBlock {
    uint32_t blendFactor = 0;
    uint32_t flags = 0;
    BlendState* blend = nullptr;
    DepthStencilState* depthStencil = nullptr;
    RasterizerState* rasterizer = nullptr;
    bool operator==(const PipelineBlock&) const = default;
};

// The shader block: shader word and technique index word (the material
// block's state word), the program, then one value per object the program
// references, in its order.
struct ShaderBlock {
    uint32_t shaderWord = 0;
    uint32_t techniqueIndexWord = 0;
    const ShaderProgram* program = nullptr;
    uint32_t valueNum = 0;
    uintptr_t values[1] = {};

    static uint32_t sizeFor(uint32_t values)
    {
        return uint32_t(sizeof(ShaderBlock) + (values ? values - 1 : 0) * sizeof(uintptr_t));
    }
};

// The sampler block: the sampler template and the first-selection flag,
// with one byte per sampler word set when its sampler keeps its own state.
struct SamplerBlock {
    uint8_t templateBytes[44] = {};
    uint32_t firstSelection = 0;
};

class VertexBuffer;
class IndexBuffer;

// The vertex-stream command: what a draw's vertices and indices are read
// from. Copied from the list's template whenever the stride changes.
struct StreamCommand {
    VertexBuffer* buffers[4] = {};
    uint8_t strides[4] = {};
    uint32_t offsets[4] = {};
    uint8_t instanceData[4] = {};
    IndexBuffer* indexBuffer = nullptr;
    uint32_t unused = 0;
};

// The draw state's header: everything a draw depends on besides the
// parameter slots. Blocks are written lazily from it.
struct DrawState {
    StateSnapshot snapshot;
    uint32_t blendFactor = 0;
    uint32_t pipelineFlags = 0;
    BlendState* blend = nullptr;
    DepthStencilState* depthStencil = nullptr;
    RasterizerState* rasterizer = nullptr;
    uint8_t samplerTemplate[44] = {};
    uint32_t firstSelection = 0;
    uint32_t shaderWord = 0;
    uint32_t techniqueIndexWord = 0;
    const ShaderProgram* pass = nullptr;
    // The technique and variant the pass was looked up for.
    uint32_t selectedTechnique = 0;
    uint32_t selectedVariant = 0;
    uint32_t targetFormats = 0;
    float ropTestValue = 1.0f;
    uint32_t cameraKey = 0;
    KxVector3 eyePosition;
    const StateSnapshot* snapshotBlock = nullptr;
    const PipelineBlock* pipelineBlock = nullptr;
    const ShaderBlock* shaderBlock = nullptr;
    const SamplerBlock* samplerBlock = nullptr;
    // The second pass's copies of the blocks, forgotten with the block each
    // derives from.
    const ShaderBlock* secondShader = nullptr;
    const StateSnapshot* secondSnapshot = nullptr;
    const PipelineBlock* secondPipeline = nullptr;
    // The same for the draws baked into scene pass 2.
    const ShaderBlock* bakedShader = nullptr;
    const StateSnapshot* bakedSnapshot = nullptr;
    const PipelineBlock* bakedPipeline = nullptr;
    uint32_t samplerWords[4] = {};
    uint32_t techniqueId = 0;
    uint32_t materialKey = 0;
    // The scene whose passes setScenePass binds.
    Scene* scene = nullptr;
    RenderTargetView* sourceColour = nullptr;
    DepthStencilView* sourceDepth = nullptr;
};

} // namespace nDraw
