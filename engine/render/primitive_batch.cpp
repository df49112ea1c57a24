// The per-batch state and geometry of the primitive system: program set,
// output class, blend, depth-stencil and alpha test chosen from a batch's
// header, then one indexed strip written for all its tags.
#include <algorithm>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

namespace {

// Word 1 flags read here.
enum Flag : uint32_t {
    FLAG_SECOND_BLEND = 0x40,
    FLAG_NO_COLOUR = 0x1000,
    FLAG_STENCIL = 0x2000,
    FLAG_DEPTH_ROW_A = 0x8,
    FLAG_DEPTH_ROW_B = 0x10,
    FLAG_ALT_RASTERIZER = 0x20000,
};
// Word 0 bit of the kinds with the alternative input layout.
constexpr uint32_t kAltLayoutBit = 0x8;

// Output class of blend modes 0-16.
constexpr uint8_t kOutputClass[17] = {2, 1, 3, 3, 3, 2, 2, 3, 3, 3, 1, 1, 3, 3, 3, 3, 1};
// Depth-stencil state indices with the stencil on, by depth row (both
// bits, bit 3, bit 4, neither) and stencil function column.
constexpr uint32_t kStencilState[4][2] = {{663, 664}, {659, 660}, {665, 666}, {661, 662}};
// The plain depth states of the rows, and the two rasterizer states.
constexpr uint32_t kDepthState[4] = {655, 656, 657, 658};
constexpr uint32_t kRasterizerState[2] = {667, 668};
// Alpha test: enable bit, function and reference fields of the shader word.
constexpr uint32_t kAlphaMask =
    cDraw::kShaderAlphaTest | 0xFFu << cDraw::kAlphaFuncShift | 0xFFu << cDraw::kAlphaRefShift;
constexpr uint32_t kCompareGreaterEqual = 4;
constexpr uint32_t kCompareAlways = 7;
// Primitive type field of the shader word: line strip, triangle strip.
constexpr uint32_t kTopologyShift = 21;
constexpr uint32_t kLineStrip = 2;
constexpr uint32_t kTriangleStrip = 4;
// The colour word of a primitive vertex.
constexpr uint32_t kColourOffset = 12;
// The package's input layouts (default, bit-3 kinds, model kinds), the
// texture inputs T0-T3 and T0's size constant.
constexpr const char* kLayoutNames[3] = {"VertexPrimitive", "VertexPrimitiveB", "VertexPrimitiveModel"};
constexpr const char* kTextureNames[4] = {"TexPrim0", "TexPrim1", "TexPrim2", "TexPrim3"};
constexpr const char* kTexture0BlockName = "CBPrimTexture0";
// Slot 0's light set-up: the sphere radius and all scene light kinds.
constexpr float kLightRadius = 10.0f;
constexpr uint32_t kAllLightKinds = sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS | sScene::AMBIENT_ENV_CUBE;

// The package's technique names by kind group.

const char* techniqueName(uint32_t kind, uint32_t flags)
{
    switch (kind) {
        case 1:
        case 3:
        case 9:
        case 11:
            return "TPrimitiveA";
        case 2:
        case 10:
            return "TPrimitiveB";
        case 4:
            return flags & 0x400000 ? "TPrimitiveC" : "TPrimitiveD";
        case 13:
            return "TPrimitiveC";
        case 17:
            return "TPrimitiveE";
        case 18:
            return "TPrimitiveF";
        default:
            return nullptr;
    }
}

// The state object in the list's slot index; none when the package holds
// an object of another kind there.
template <class T>
T* stateObject(const cDraw* list, uint32_t index, uint32_t kind)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* object = shaders ? shaders->getObject(index) : nullptr;
    if (shaders && (!object || object->getKind() != kind))
        return nullptr;
    return reinterpret_cast<T*>(list->getParam(index).mValue);
}

nDraw::BlendState* blendObject(const cDraw* list, uint32_t index)
{
    return stateObject<nDraw::BlendState>(list, index, rShader2::KIND_BLEND);
}

nDraw::DepthStencilState* depthObject(const cDraw* list, uint32_t index)
{
    return stateObject<nDraw::DepthStencilState>(list, index, rShader2::KIND_DEPTHSTENCIL);
}

nDraw::RasterizerState* rasterizerObject(const cDraw* list, uint32_t index)
{
    return stateObject<nDraw::RasterizerState>(list, index, rShader2::KIND_RASTERIZER);
}

float wordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

} // namespace

uint32_t sPrimitive::programSet(uint32_t flags, bool parallax)
{
    if (flags & 0x80000)
        return 7;
    if (flags & (0x20 | 0x80000000))
        return 1;
    if (flags & 0x800)
        return parallax ? 5 : 0;
    if ((flags & 0x1) && (flags & 0x200000))
        return 12;
    if (flags & 0x1)
        return flags & 0x1000000 ? 10 : flags & 0x2000000 ? 11 : 3;
    if (flags & 0x200000)
        return 9;
    if (flags & 0x400)
        return 4;
    if (flags & 0x100000)
        return 8;
    if (flags & 0x200)
        return 2;
    return 0;
}

uint32_t sPrimitive::outputClass(const uint32_t (&header)[2], uint32_t set)
{
    if ((header[0] & kAltLayoutBit) || (header[1] & FLAG_NO_COLOUR))
        return 0;
    if (set == 3 || set == 9 || set == 10 || set == 11 || set == 12)
        return 2;
    uint32_t mode = header[0] >> PrimTag::kBlendShift & PrimTag::kBlendMask;
    mode = mode >= cBlendState::kEntryNum ? 1 : mode % cBlendState::kSecondHalf;
    return kOutputClass[mode];
}

uint32_t sPrimitive::blendEntry(const uint32_t (&header)[2], bool secondHalf)
{
    uint32_t mode = header[0] >> PrimTag::kBlendShift & PrimTag::kBlendMask;
    if ((header[1] & FLAG_SECOND_BLEND) || secondHalf)
        mode += cBlendState::kSecondHalf;
    return mode < cBlendState::kEntryNum ? mode : 1;
}

uint32_t sPrimitive::depthStencilIndex(uint32_t flags, int32_t stencilFunc)
{
    const bool a = flags & FLAG_DEPTH_ROW_A, b = flags & FLAG_DEPTH_ROW_B;
    const uint32_t row = a && b ? 0 : a ? 1 : b ? 2 : 3;
    // Stencil functions other than 1 use column 0.
    return flags & FLAG_STENCIL ? kStencilState[row][stencilFunc == 1 ? 1 : 0] : kDepthState[row];
}

uint32_t sPrimitive::alphaTestWord(float alphaClip)
{
    if (!(alphaClip > 0.0f))
        return kCompareAlways << cDraw::kAlphaFuncShift;
    const uint32_t reference = uint32_t(std::min(alphaClip * 255.0f, 4294967040.0f)) & 0xFF;
    return cDraw::kShaderAlphaTest | kCompareGreaterEqual << cDraw::kAlphaFuncShift |
           reference << cDraw::kAlphaRefShift;
}

uint32_t sPrimitive::copyParamSlot(uint32_t slot, const uint32_t* s, float (&out)[28])
{
    std::fill(std::begin(out), std::end(out), 0.0f);
    auto copy = [&](uint32_t element, uint32_t word) { out[element] = s ? wordAsFloat(s[word]) : 0.0f; };
    switch (slot) {
        case 1:
        case 3:
            for (uint32_t i = 0; i < 4; ++i)
                copy(i, i);
            return 4;
        case 2:
            for (uint32_t i = 0; i < 3; ++i)
                copy(i, i);
            out[3] = s ? 16.0f : 0.0f;
            return 4;
        case 4: {
            constexpr uint32_t kWords[8] = {0, 1, 2, 8, 4, 5, 6, 9};
            for (uint32_t i = 0; i < 8; ++i)
                copy(i, kWords[i]);
            return 8;
        }
        case 5:
            for (uint32_t i = 0; i < 3; ++i)
                copy(i, i);
            copy(4, 3);
            copy(5, 4);
            for (uint32_t i = 0; i < 4; ++i) {
                out[8 + i] = s ? float(s[5] >> (8 * i) & 0xFF) * (1.0f / 255.0f) : 0.0f;
                out[12 + i] = s ? float(s[6] >> (8 * i) & 0xFF) * (1.0f / 255.0f) : 0.0f;
            }
            for (uint32_t i = 0; i < 12; ++i)
                copy(16 + i, 8 + i);
            return 28;
        case 6:
            for (uint32_t i = 0; i < 3; ++i)
                copy(i, 3 + i);
            copy(4, 0);
            copy(5, 1);
            out[6] = s ? float(int32_t(s[2])) : 0.0f;
            return 8;
        case 7: {
            constexpr float kNull[8] = {0, 0, 0, 0, 1.0f, 0, 1.0f, 1.0f};
            for (uint32_t i = 0; i < 8; ++i)
                out[i] = s ? wordAsFloat(s[i]) : kNull[i];
            return 8;
        }
        default:
            return 0;
    }
}

uint32_t sPrimitive::setupBatchShader(cDraw* list, const uint32_t (&header)[2], const void** inputCache,
                                      const void* const* param)
{
    const uint32_t set = programSet(header[1], mParallaxEnable);
    const uint32_t output = outputClass(header, set);
    const uint32_t kind = header[0] & PrimTag::kKindMask;
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t layout = (header[0] & kAltLayoutBit) ? 1 : (kind == 17 || kind == 18) ? 2 : 0;
    if (const uint32_t code = shaders ? shaders->findObjectByName(kLayoutNames[layout]) : 0) {
        if (list->getState().samplerWords[0] != code)
            list->setSamplerWord(0, code);
    }
    setupBatchInputs(list, header, inputCache, param);
    const uint32_t textures = setupBatchTextures(list, header[0] >> PrimTag::kTextureShift & PrimTag::kTextureMask);
    uint8_t options[ROLE_NUM];
    chooseProgramInputs(header, set, output, textures, param, mOcclusionVTF, options);
    for (uint32_t role = 0; role < ROLE_NUM; ++role)
        selectProgramInput(list, role, options[role]);
    const uint32_t word = list->getShaderWord();
    const uint32_t alpha = alphaTestWord(mPrimAlphaClip);
    if ((word & kAlphaMask) != alpha)
        list->setShaderWord((word & ~kAlphaMask) | alpha);
    return output;
}

void sPrimitive::setupBatchInputs(cDraw* list, const uint32_t (&header)[2], const void** inputCache,
                                  const void* const* param)
{
    const uint32_t flags = header[1];
    const uint32_t kind = header[0] & PrimTag::kKindMask;
    const bool enabled[cPrim::kParamSlots] = {
        (flags & 0x80) != 0,     (flags & 0x20) != 0,      (flags & 0x10000) != 0,    (flags & 0x80000) != 0,
        (flags & 0x800000) != 0, kind == 17 || kind == 18, (flags & 0x60000000) != 0, (flags & 0x80000000) != 0};
    for (uint32_t slot = 0; slot < cPrim::kParamSlots; ++slot) {
        const void* source = param ? param[slot] : nullptr;
        if (!enabled[slot] || source == inputCache[slot])
            continue;
        inputCache[slot] = source;
        if (slot == 0) {
            // {x, y, z, light-group mask}: the scene lights a small sphere
            // there.
            sScene* scene = sScene::mpInstance;
            if (scene && source) {
                const auto* words = static_cast<const uint32_t*>(source);
                const KxVector4 sphere{wordAsFloat(words[0]), wordAsFloat(words[1]), wordAsFloat(words[2]),
                                       kLightRadius};
                scene->setupAmbientLighting(list, words[3], kAllLightKinds, sphere);
                scene->setupMaterialDraw(list, words[3], 0, sphere);
            }
            continue;
        }
        float block[28];
        const uint32_t count = copyParamSlot(slot, static_cast<const uint32_t*>(source), block);
        writeNamedBlock(list, kParamBlockNames[slot], block, count);
    }
}

uint32_t sPrimitive::setupBatchTextures(cDraw* list, uint32_t handle)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (handle == 0 || !shaders || !mpTexHandleManager)
        return 0;
    const PrimTexSet& set = mpTexHandleManager->getEntry(handle);
    const bool resource = set.mFlags & PrimTexSet::TEXTURE0_RESOURCE;
    // Textures of a resource set are texture resources, else device
    // textures.
    auto device = [resource](const void* texture) {
        return resource ? texture ? static_cast<const rTexture*>(texture)->getTexture() : nullptr
                        : static_cast<nDraw::Texture*>(const_cast<void*>(texture));
    };
    const bool present[4] = {resource || (set.mFlags & PrimTexSet::TEXTURE0_DEVICE),
                             (set.mFlags & PrimTexSet::TEXTURE1) != 0, (set.mFlags & PrimTexSet::TEXTURE2) != 0,
                             resource && (set.mFlags & PrimTexSet::TEXTURE3)};
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        nDraw::Texture* texture = present[i] ? device(set.mpTexture[i]) : nullptr;
        mask |= texture ? 1u << i : 0u;
        const uint32_t code = texture ? shaders->findObjectByName(kTextureNames[i]) : 0;
        if (code && list->getParam(code).mValue != reinterpret_cast<uintptr_t>(texture))
            sScene::bindTexture(list, code & sShader2::kIndexMask, texture, code & ~sShader2::kIndexMask);
        if (i != 0 || !texture)
            continue;
        float size[4] = {};
        if (resource) {
            const auto* r = static_cast<const rTexture*>(set.mpTexture[0]);
            size[0] = r->getInvWidth();
            size[1] = r->getInvHeight();
        } else if (texture->getWidth() && texture->getHeight()) {
            size[0] = 1.0f / float(texture->getWidth());
            size[1] = 1.0f / float(texture->getHeight());
        }
        writeNamedBlock(list, kTexture0BlockName, size, 4);
    }
    return mask;
}

void sPrimitive::setupBlend(cDraw* list, const uint32_t (&header)[2])
{
    const uint32_t entry = blendEntry(header, (list->getLayerMask() & kSecondBlendLayer) != 0);
    list->setBlendState(blendObject(list, mBlendState.getState(entry) & sShader2::kIndexMask),
                        list->getState().blendFactor);
}

void sPrimitive::bindBlendState(cDraw* list, const uint32_t (&header)[2])
{
    const uint32_t words[2] = {header[0], 0};
    setupBlend(list, words);
}

void sPrimitive::bindModelState(cDraw* list, uint32_t flags)
{
    list->setDepthStencilState(depthObject(list, depthStencilIndex(flags & (FLAG_DEPTH_ROW_A | FLAG_DEPTH_ROW_B), 0)),
                               0);
    list->setRasterizerState(rasterizerObject(list, kRasterizerState[0]));
    const uint32_t word = list->getShaderWord();
    const uint32_t off = kCompareAlways << cDraw::kAlphaFuncShift;
    if ((word & kAlphaMask) != off)
        list->setShaderWord((word & ~kAlphaMask) | off);
}

void sPrimitive::setupDepthStencil(cDraw* list, const uint32_t (&header)[2])
{
    const uint32_t flags = header[1];
    list->setDepthStencilState(depthObject(list, depthStencilIndex(flags, mPrimStencilFunc)),
                               flags & FLAG_STENCIL ? mPrimStencilRef : 0);
    list->setRasterizerState(rasterizerObject(list, kRasterizerState[flags & FLAG_ALT_RASTERIZER ? 1 : 0]));
}

uint32_t sPrimitive::drawBatch(cDraw* list, const PrimTagKey* first, uint32_t tagNum, uint32_t vertexNum,
                               uint32_t indexNum)
{
    const PrimTag* head = first && mpTagManager ? mpTagManager->getTag(first->mTag) : nullptr;
    if (!head || tagNum == 0 || vertexNum == 0 || indexNum == 0 || !mDrawPrimitive)
        return 0;
    const bool line = PrimTag::isLineKind(head->getKind());
    const uint32_t topology = (line ? kLineStrip : kTriangleStrip) << kTopologyShift;
    if ((list->getShaderWord() & 0xFFu << kTopologyShift) != topology)
        list->setShaderWord((list->getShaderWord() & ~(0xFFu << kTopologyShift)) | topology);
    const sShader2* shaders = sShader2::mpInstance;
    const char* technique = techniqueName(head->getKind(), head->mFlags);
    if (const uint32_t id = shaders && technique ? shaders->findObjectByName(technique) : 0) {
        list->setTechniqueId(id);
        list->setTechnique();
    }
    uint16_t* indices = nullptr;
    auto* vertices =
        static_cast<uint8_t*>(list->allocIndexData(0, vertexNum, indexNum, cPrimBuffer::kVertexSize, &indices));
    if (!vertices || !indices)
        return 0;

    constexpr uint32_t kSize = cPrimBuffer::kVertexSize;
    uint32_t j = 0;
    uint32_t indexPos = 0;
    uint32_t drawn = 0;
    for (const PrimTagKey* key = first; drawn < tagNum; ++key) {
        const PrimTag* tag = mpTagManager->getTag(key->mTag);
        if (!tag)
            continue;
        ++drawn;
        const uint32_t n = tag->mVertexNum;
        if (n == 0)
            continue;
        if (line) {
            // The tag's strip between two colourless copies of its ends.
            if (j + n + 2 > vertexNum || indexPos + n + 2 > indexNum)
                break;
            for (uint32_t k = 0; k < n + 2; ++k)
                indices[indexPos + k] = uint16_t(j + k);
            indexPos += tag->mIndexNum;
            uint8_t* v = vertices + size_t(j) * kSize;
            std::memcpy(v, tag->mpVertex, kSize);
            std::memcpy(v + kSize, tag->mpVertex, size_t(n) * kSize);
            std::memcpy(v + size_t(n + 1) * kSize, tag->mpVertex + size_t(n - 1) * kSize, kSize);
            std::memset(v + kColourOffset, 0, 4);
            std::memset(v + size_t(n + 1) * kSize + kColourOffset, 0, 4);
            j += n + 2;
        } else {
            // Degenerate triangles join the strips: a leading repeat (not
            // for the first), the strip padded to even, a trailing repeat.
            const uint32_t m = (n + 1) & ~1u;
            if (j + n > vertexNum || indexPos + (j > 0 ? 1 : 0) + m + 1 > indexNum)
                break;
            const uint32_t base = j;
            if (j > 0)
                indices[indexPos++] = uint16_t(j);
            for (uint32_t k = 0; k < m; ++k) {
                if (k < n)
                    indices[indexPos++] = uint16_t(j++);
                else
                    indices[indexPos++] = uint16_t(j - 1);
            }
            indices[indexPos++] = uint16_t(j - 1);
            std::memcpy(vertices + size_t(base) * kSize, tag->mpVertex, size_t(n) * kSize);
        }
    }
    // Space a malformed batch left unwritten draws nothing.
    std::fill(indices + indexPos, indices + indexNum, uint16_t(0));
    std::memset(vertices + size_t(j) * kSize, 0, size_t(vertexNum - std::min(j, vertexNum)) * kSize);
    list->flushState();
    return tagNum;
}
