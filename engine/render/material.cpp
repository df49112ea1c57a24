#include "engine/render/material.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/render/animation.h"
#include "engine/render/cbuffer.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader2_resource.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(nDraw::Material, KxObject, 0, 0)

namespace nDraw {

namespace {

// Package slots the draw-time set-up reads or writes.
enum Slot : uint32_t {
    SLOT_BLEND = 373,
    SLOT_TRANSLUCENT_BLEND = 376,
    SLOT_CONSTANT_BLEND = 384,
    SLOT_OUTLINE_BLEND = 386,
    SLOT_DEPTH_STENCIL = 425,
    SLOT_OUTLINE_DEPTH = 427,
    SLOT_RASTERIZER = 434,
    SLOT_OUTLINE_BLOCK = 581,
    SLOT_OUTLINE_OUTPUT = 582,
    SLOT_OUTLINE_STENCIL = 583,
    SLOT_OUTLINE_STENCIL_BACK = 584,
    SLOT_DEPTH_MAP_MODE = 587,
    SLOT_DEPTH_MAP_SKIP = 588,
    SLOT_SHADOW_RASTERIZERS = 589,
    SLOT_SCENE_TEXTURE = 907,
    SLOT_ALT_LIGHTING = 1359,
    SLOT_ALT_LIGHTING_OPTION = 1360,
    SLOT_LIGHTING = 1361,
    SLOT_TRANSLUCENT = 1489,
    SLOT_SCENE_TEXTURE_SWITCH = 1815,
    SLOT_SCENE_TEXTURE_OPTION = 1816,
    SLOT_DEPTH_MAP_SWITCH = 1895,
};
constexpr uint32_t kAltLightingOptionId = 0x602F6550;
constexpr uint32_t kFullLightingId = 0x9180189F;
constexpr uint32_t kApproximateLightingId = 0x59C258A1;
constexpr uint32_t kSceneTextureOptionId = 0x49D9B718;
constexpr uint32_t kSceneTextureBase = 0x0A820000;
constexpr uint32_t kDepthMapSwitchOption = 0xDA122767;
// The render system's scene attribute that allows the alternative
// lighting option.
constexpr uint32_t kAltLightingAttribute = 1u << 21;
constexpr uint32_t kConstantBlendFactor = 0xFF0000FF;
constexpr uint32_t kWhiteBlendFactor = 0xFFFFFFFF;
// Material constant block floats.
constexpr uint32_t kUVScale[2] = {8, 13};
constexpr uint32_t kUVOffset[2] = {11, 15};
// Outline block words: the stencil switch and the variant.
constexpr uint32_t kOutlineStencilWord = 40;
constexpr uint32_t kOutlineVariantWord = 41;

constexpr uint32_t slotOf(uint32_t id)
{
    return id & sShader2::kIndexMask;
}

uint32_t memberRows(uint32_t member)
{
    return ((member >> 8) & 3) + 1;
}
uint32_t memberColumns(uint32_t member)
{
    return ((member >> 10) & 3) + 1;
}
uint32_t memberOffset(uint32_t member)
{
    return (member >> 12) & 0x3FF;
}

// A block's size in floats as the package describes it; 0 when unknown.
uint32_t blockFloats(uint32_t slot)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(slot) : nullptr;
    if (!o || o->getKind() != rShader2::KIND_CBUFFER)
        return 0;
    return std::max<uint32_t>(o->mSizeWords, uint32_t(o->mData.size()));
}

uint32_t objectKind(uint32_t slot)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(slot) : nullptr;
    return o ? o->getKind() : ~0u;
}

bool isStateKind(uint32_t kind)
{
    return kind == rShader2::KIND_SAMPLER || kind == rShader2::KIND_BLEND || kind == rShader2::KIND_DEPTHSTENCIL ||
           kind == rShader2::KIND_RASTERIZER || kind == rShader2::KIND_SAMPLER_EX;
}

// A held object (state object or texture) of an entry; null otherwise.
Resource* heldObject(const Material::Parameter& p)
{
    if (!p.mValue)
        return nullptr;
    if (p.getKind() == Material::PARAM_TEXTURE)
        return reinterpret_cast<Texture*>(p.mValue);
    if (p.getKind() == Material::PARAM_STATE && isStateKind(objectKind(slotOf(p.mId))))
        return reinterpret_cast<Resource*>(p.mValue);
    return nullptr;
}

void stamp(Resource* resource)
{
    if (resource && sRender::mpInstance)
        resource->setRefFrame(int32_t(sRender::mpInstance->getFrame() + sRender::mpInstance->getFramesInFlight()));
}

uintptr_t defaultValue(uint32_t slot)
{
    const sShader2* shaders = sShader2::mpInstance;
    return shaders ? shaders->getDefaults()[slotOf(slot)].mValue : 0;
}

// The state object a list's slot holds when the slot is of that kind.
template <class T>
T* stateOfSlot(const cDraw* list, uint32_t slot, uint32_t kind)
{
    return objectKind(slotOf(slot)) == kind ? reinterpret_cast<T*>(list->getParam(slot).mValue) : nullptr;
}

template <class T>
T* defaultState(uint32_t code, uint32_t kind)
{
    return code && objectKind(slotOf(code)) == kind ? reinterpret_cast<T*>(defaultValue(code)) : nullptr;
}

// A slot of the list still holds its own default option (a package
// without the switch leaves the slot as the defaults have it).
bool holdsDefault(const cDraw* list, uint32_t slot)
{
    const sShader2::Param& p = list->getParam(slot);
    const sShader2* shaders = sShader2::mpInstance;
    return slotOf(p.mId) == slot || (shaders && p == shaders->getDefaults()[slot]);
}

const float* blockOfSlot(const cDraw* list, uint32_t slot)
{
    return reinterpret_cast<const float*>(list->getParam(slot).mValue & ~uintptr_t(0xF));
}

uint32_t firstWord(const cDraw* list, uint32_t slot)
{
    const float* block = blockOfSlot(list, slot);
    return block ? std::bit_cast<uint32_t>(block[0]) : 0;
}

// Zeros for the float array's absent elements.
alignas(16) const float kZeros[4] = {};

} // namespace

Material::Material(uint32_t kind) : mKind(kind)
{
    if (const sShader2* shaders = sShader2::mpInstance) {
        mBlend = shaders->makeObjectCode(SLOT_BLEND);
        mRasterizer = shaders->makeObjectCode(SLOT_RASTERIZER);
        mDepthStencil = shaders->makeObjectCode(SLOT_DEPTH_STENCIL);
    } else {
        mBlend = kDefaultBlendId;
        mRasterizer = SLOT_RASTERIZER;
        mDepthStencil = SLOT_DEPTH_STENCIL;
    }
}

Material::~Material()
{
    releaseParameters();
    if (mpAnimation)
        mpAnimation->release();
    if (mpCBuffers)
        mpCBuffers->release();
}

void Material::setSettings(uint32_t word1, uint32_t word2, uint32_t word3)
{
    mSettings[0] = word1;
    mSettings[1] = word2;
    mSettings[2] = word3;
}

void Material::setBlendState(uint32_t code, const float (&factor)[4])
{
    mBlend = code;
    std::copy(std::begin(factor), std::end(factor), mBlendFactor);
}

void Material::setDepthStencilState(uint32_t code, uint32_t stencilRef)
{
    mDepthStencil = code;
    mSettings[0] = (mSettings[0] & ~kStencilMask) | (stencilRef & kStencilMask);
}

// ---- Parameters ----

void Material::releaseParameters()
{
    for (const Parameter& p : mParameters) {
        if (Resource* held = heldObject(p)) {
            stamp(held);
            held->release();
        }
    }
    mParameters.clear();
    for (std::vector<uint16_t>& list : mLists)
        list.clear();
    mData.clear();
}

void Material::setParameterTable(std::vector<Parameter> parameters, std::span<const uint8_t> data, bool firstTime)
{
    releaseParameters();
    // A block may be shorter in the file than the shader reads it: the
    // copy reaches at least every bound block's described size (zeros).
    size_t size = data.size();
    for (const Parameter& p : parameters) {
        if (p.getKind() == PARAM_BLOCK && p.mValue != 0 && p.mValue < data.size())
            size = std::max<size_t>(size, p.mValue + size_t(blockFloats(p.getSlot())) * sizeof(float));
    }
    mData.assign((size + sizeof(DataRow) - 1) / sizeof(DataRow), DataRow{});
    if (!data.empty())
        std::memcpy(mData.data(), data.data(), data.size());
    // The package has no render-target objects, so declarations (and
    // anything else past the four kinds) bind nothing.
    std::erase_if(parameters, [](const Parameter& p) { return p.getKind() >= PARAM_KINDS; });
    // Index lists are 16 bits wide.
    if (parameters.size() > 0xFFFF)
        parameters.resize(0xFFFF);
    for (Parameter& p : parameters) {
        if (p.getKind() == PARAM_BLOCK)
            p.mValue = p.mValue != 0 && p.mValue < data.size()
                           ? reinterpret_cast<uintptr_t>(reinterpret_cast<uint8_t*>(mData.data()) + p.mValue)
                           : 0;
        else if (Resource* held = heldObject(p); held && !held->tryAddRef())
            p.mValue = 0;
    }
    mParameters = std::move(parameters);
    for (uint32_t i = 0; i < mParameters.size(); ++i)
        mLists[mParameters[i].getKind()].push_back(uint16_t(i));
    for (std::vector<uint16_t>& list : mLists)
        std::stable_sort(list.begin(), list.end(),
                         [&](uint16_t a, uint16_t b) { return mParameters[a].getSlot() < mParameters[b].getSlot(); });
    mbFirstTime = firstTime;
    updateSwitches();
}

const Material::Parameter* Material::findEntry(uint32_t kind, uint32_t id) const
{
    if (kind >= PARAM_KINDS)
        return nullptr;
    const std::vector<uint16_t>& list = mLists[kind];
    const uint32_t key = slotOf(id);
    const auto slotAt = [&](uint32_t i) { return mParameters[list[i]].getSlot(); };
    if (list.size() <= 2) {
        for (uint32_t i = 0; i < list.size(); ++i) {
            if (slotAt(i) == key)
                return &mParameters[list[i]];
        }
        return nullptr;
    }
    int32_t low = 0, high = int32_t(list.size()) - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const uint32_t slot = slotAt(uint32_t(middle));
        if (slot == key)
            return &mParameters[list[uint32_t(middle)]];
        if (slot < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

Material::Parameter* Material::findEntryMutable(uint32_t kind, uint32_t id)
{
    return const_cast<Parameter*>(findEntry(kind, id));
}

float* Material::findParameter(uint32_t id) const
{
    const Parameter* p = findEntry(PARAM_BLOCK, id);
    return p && p->mValue >= 16 ? reinterpret_cast<float*>(p->mValue & ~uintptr_t(0xF)) : nullptr;
}

bool Material::setSwitch(uint32_t switchId, uint32_t optionId)
{
    Parameter* p = findEntryMutable(PARAM_SWITCH, switchId);
    if (!p)
        return false;
    p->mValue = defaultValue(optionId);
    p->mId = sShader2::selectId(switchId, optionId);
    return true;
}

uint32_t Material::getSwitchOption(uint32_t switchId) const
{
    const Parameter* p = findEntry(PARAM_SWITCH, switchId);
    const sShader2* shaders = sShader2::mpInstance;
    return p && shaders ? shaders->makeObjectCode(slotOf(p->mId)) : 0;
}

bool Material::setStateObject(uint32_t id, uint32_t object)
{
    Parameter* p = findEntryMutable(PARAM_STATE, id);
    if (!p)
        return false;
    const uintptr_t value = isStateKind(objectKind(slotOf(object))) ? defaultValue(object) : 0;
    if (value == p->mValue)
        return true;
    if (Resource* held = heldObject(*p)) {
        stamp(held);
        held->release();
    }
    p->mValue = 0;
    p->mId = object;
    if (value && reinterpret_cast<Resource*>(value)->tryAddRef())
        p->mValue = value;
    return true;
}

bool Material::setTextureObject(uint32_t id, Texture* texture)
{
    Parameter* p = findEntryMutable(PARAM_TEXTURE, id);
    if (!p)
        return false;
    if (reinterpret_cast<Texture*>(p->mValue) == texture)
        return true;
    if (Resource* held = heldObject(*p)) {
        stamp(held);
        held->release();
    }
    p->mValue = 0;
    p->mId = 0;
    if (texture && texture->tryAddRef()) {
        p->mValue = reinterpret_cast<uintptr_t>(texture);
        p->mId = (id & ~sShader2::kIndexMask) | slotOf(texture->getIdentifier());
    }
    return true;
}

Texture* Material::getTexture(uint32_t id) const
{
    const Parameter* p = findEntry(PARAM_TEXTURE, id);
    return p ? reinterpret_cast<Texture*>(p->mValue) : nullptr;
}

uint32_t Material::getTextures(Texture** out, uint32_t max) const
{
    uint32_t n = 0;
    for (const Parameter& p : mParameters) {
        if (n >= max)
            break;
        if (p.getKind() == PARAM_TEXTURE && p.mValue)
            out[n++] = reinterpret_cast<Texture*>(p.mValue);
    }
    return n;
}

// ---- Constant values ----

float* Material::memberAt(uint32_t block, uint32_t member, uint32_t* rows, uint32_t* columns) const
{
    float* data = findParameter(block);
    if (!data)
        return nullptr;
    const uint32_t r = memberRows(member), c = memberColumns(member), offset = memberOffset(member);
    // The block's room: as the package describes it, never past the copy.
    const auto* end = reinterpret_cast<const uint8_t*>(mData.data() + mData.size());
    const uint32_t room = uint32_t((end - reinterpret_cast<const uint8_t*>(data)) / sizeof(float));
    const uint32_t described = blockFloats(slotOf(block));
    const uint32_t size = described ? std::min(described, room) : room;
    if (uint64_t(offset) + uint64_t(r - 1) * 4 + c > size)
        return nullptr;
    if (rows)
        *rows = r;
    if (columns)
        *columns = c;
    return data + offset;
}

KxVector4 Material::blockColor(uint32_t block, uint32_t first) const
{
    const float* b = memberAt(block, (first << 12) | (3u << 10), nullptr, nullptr);
    return b ? KxVector4(b[0], b[1], b[2], b[3]) : KxVector4(1.0f, 1.0f, 1.0f, 1.0f);
}

void Material::setBlockColor(uint32_t block, uint32_t first, const KxVector4& colour)
{
    if (float* b = memberAt(block, (first << 12) | (3u << 10), nullptr, nullptr)) {
        b[0] = colour.x;
        b[1] = colour.y;
        b[2] = colour.z;
        b[3] = colour.w;
    }
}

uint32_t Material::blockWord(uint32_t block, uint32_t word) const
{
    const float* b = memberAt(block, word << 12, nullptr, nullptr);
    return b ? std::bit_cast<uint32_t>(*b) : 0;
}

KxVector4 Material::getBaseColor() const
{
    return blockColor(kMaterialBlock, 0);
}

void Material::setBaseColor(const KxVector4& colour)
{
    setBlockColor(kMaterialBlock, 0, colour);
}

Material::UV Material::getUVPair(const uint32_t (&members)[2]) const
{
    const float* a = memberAt(kMaterialBlock, members[0] << 12, nullptr, nullptr);
    const float* b = memberAt(kMaterialBlock, members[1] << 12, nullptr, nullptr);
    return a && b ? UV{*a, *b} : UV{0.0f, 0.0f};
}

void Material::setUVPair(const uint32_t (&members)[2], const UV& value)
{
    setFloatMember(kMaterialBlock, members[0] << 12, value[0]);
    setFloatMember(kMaterialBlock, members[1] << 12, value[1]);
}

Material::UV Material::getUVOffset() const
{
    return getUVPair(kUVOffset);
}

void Material::setUVOffset(const UV& offset)
{
    setUVPair(kUVOffset, offset);
}

Material::UV Material::getLayerUVOffset(uint32_t layer) const
{
    const uint32_t members[2] = {kUVOffset[0] + 8 * layer, kUVOffset[1] + 8 * layer};
    return getUVPair(members);
}

void Material::setLayerUVOffset(uint32_t layer, const UV& offset)
{
    const uint32_t members[2] = {kUVOffset[0] + 8 * layer, kUVOffset[1] + 8 * layer};
    setUVPair(members, offset);
}

Material::UV Material::getUVScale() const
{
    return getUVPair(kUVScale);
}

void Material::setUVScale(const UV& scale)
{
    setUVPair(kUVScale, scale);
}

float Material::getFloatArrayElement(uint32_t member) const
{
    const float* e = memberAt(kFloatArray, member & (0x3FFu << 12), nullptr, nullptr);
    return e ? *e : 0.0f;
}

const float* Material::getFloatArrayElementPtr(uint32_t member) const
{
    const float* e = memberAt(kFloatArray, member & (0x3FFu << 12), nullptr, nullptr);
    return e ? e : kZeros;
}

void Material::setFloatArrayElement(uint32_t member, float value)
{
    setFloatMember(kFloatArray, member & (0x3FFu << 12), value);
}

void Material::setFloatArrayMember(uint32_t member, std::span<const uint32_t> words)
{
    setMember(kFloatArray, member, words);
}

void Material::setIntMember(uint32_t block, uint32_t member, int32_t value)
{
    if (float* m = memberAt(block, member & (0x3FFu << 12), nullptr, nullptr))
        *m = std::bit_cast<float>(value);
}

void Material::setFloatMember(uint32_t block, uint32_t member, float value)
{
    if (float* m = memberAt(block, member & (0x3FFu << 12), nullptr, nullptr))
        *m = value;
}

void Material::setMember(uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    uint32_t columns = 0;
    // One row of the member's columns.
    float* m = memberAt(block, member & ~(3u << 8), nullptr, &columns);
    if (!m)
        return;
    const size_t n = std::min<size_t>(columns, words.size());
    std::memcpy(m, words.data(), n * sizeof(float));
}

void Material::setMemberRows(uint32_t block, uint32_t member, std::span<const uint32_t> words)
{
    uint32_t rows = 0, columns = 0;
    float* m = memberAt(block, member, &rows, &columns);
    if (!m)
        return;
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t first = size_t(r) * columns;
        if (first >= words.size())
            break;
        const size_t n = std::min<size_t>(columns, words.size() - first);
        std::memcpy(m + r * 4, words.data() + first, n * sizeof(float));
    }
}

// ---- Clone ----

Material* Material::clone() const
{
    auto* m = static_cast<Material*>(getDTI()->createInstance());
    if (!m)
        return nullptr;
    constexpr uint32_t kCopiedFlags = kStencilMask | kFlagAlphaFields | kFlagClonedField | 0xFC000000u;
    m->mSettings[0] = (m->mSettings[0] & ~kCopiedFlags) | (mSettings[0] & kCopiedFlags);
    constexpr uint32_t kCopiedCount = (0xFFu << kCountIdShift) | kCountBit30;
    m->mSettings[1] = (m->mSettings[1] & ~kCopiedCount) | (mSettings[1] & kCopiedCount);
    m->mSettings[2] = (m->mSettings[2] & ~3u) | (mSettings[2] & 3u);
    m->mAnimationSpeed = mAnimationSpeed;
    m->mBlend = mBlend;
    m->mDepthStencil = mDepthStencil;
    m->mRasterizer = mRasterizer;
    // Blocks go back to offsets into this material's data for the copy.
    const auto* base = reinterpret_cast<const uint8_t*>(mData.data());
    std::vector<Parameter> parameters = mParameters;
    for (Parameter& p : parameters) {
        if (p.getKind() == PARAM_BLOCK && p.mValue)
            p.mValue = reinterpret_cast<const uint8_t*>(p.mValue) - base;
    }
    m->setParameterTable(std::move(parameters), {base, mData.size() * sizeof(DataRow)}, false);
    m->setAnimation(mpAnimation);
    return m;
}

// ---- Animation ----

void Material::setAnimation(Animation* animation)
{
    if (animation == mpAnimation)
        return;
    if (animation && !animation->tryAddRef())
        animation = nullptr;
    if (mpAnimation)
        mpAnimation->release();
    if (mpCBuffers)
        mpCBuffers->release();
    mpAnimation = animation;
    mpCBuffers = nullptr;
    if (animation) {
        auto* buffers = new CBufferSystem(animation, {});
        if (buffers->hasBuffers())
            mpCBuffers = buffers;
        else
            buffers->release();
    }
    resetAnimationSlots();
}

bool Material::hasAnimatedConstants() const
{
    return mpCBuffers && mpCBuffers->hasBuffers();
}

void Material::resetAnimationSlots()
{
    for (AnimationSlot& slot : mSlots)
        slot = AnimationSlot{};
    if (!mpAnimation)
        return;
    uint32_t next = 0;
    for (uint32_t s = 0; s < mpAnimation->getSequenceNum() && s <= 0x7FFF && next < kAnimationSlots; ++s) {
        if (mpAnimation->getSequence(s).isAutoPlay())
            mSlots[next++].sequence = int16_t(s);
    }
}

void Material::setAnimationSlot(uint32_t slot, int32_t sequence)
{
    if (slot >= kAnimationSlots)
        return;
    const bool known = mpAnimation && sequence >= 0 && uint32_t(sequence) < mpAnimation->getSequenceNum();
    mSlots[slot] = {int16_t(known ? sequence : -1), 0, 0.0f};
}

void Material::setAnimationTime(uint32_t slot, float time)
{
    if (slot < kAnimationSlots)
        mSlots[slot].time = time;
}

void Material::updateAnimation(float dt)
{
    if (!mpAnimation)
        return;
    for (AnimationSlot& slot : mSlots) {
        if (slot.sequence < 0 || uint32_t(slot.sequence) >= mpAnimation->getSequenceNum())
            continue;
        const Animation::Sequence& sequence = mpAnimation->getSequence(uint32_t(slot.sequence));
        for (uint32_t i = 0; i < sequence.getTrackNum(); ++i) {
            const Animation::Track track = mpAnimation->getTrack(sequence, i);
            if (!track.hasKeys())
                continue;
            const Animation::Value v = mpAnimation->evaluate(track, slot.time, sequence.length);
            uint32_t words[8];
            std::memcpy(words, v.f, sizeof(words));
            switch (track.getKind()) {
                case Animation::TRACK_FLOAT:
                    setFloatMember(track.target, track.member, v.f[0]);
                    break;
                case Animation::TRACK_VECTOR:
                    setMember(track.target, track.member, std::span<const uint32_t>(words, 4));
                    break;
                case Animation::TRACK_INT:
                    setIntMember(track.target, track.member, int32_t(v.word));
                    break;
                case Animation::TRACK_TEXTURE:
                    bindTexture(track.target, v.texture);
                    break;
                case Animation::TRACK_WAVE:
                    if (v.count == 1) {
                        setFloatMember(track.target, track.member, v.f[0]);
                    } else if (memberRows(track.member) == 1) {
                        setMember(track.target, track.member, std::span<const uint32_t>(words, v.count));
                    } else {
                        const float rows[8] = {v.f[2], 0.0f, 0.0f, v.f[0], 0.0f, v.f[3], 0.0f, v.f[1]};
                        std::memcpy(words, rows, sizeof(words));
                        setMemberRows(track.target, track.member, words);
                    }
                    break;
                case Animation::TRACK_STATE:
                    setStateObject(track.target, v.word);
                    break;
                default: // the two UV kinds: two rows of four
                    setMemberRows(track.target, track.member, words);
                    break;
            }
        }
        slot.time = Animation::advance(slot.time, mAnimationSpeed * dt, sequence.length, sequence.isLoop());
    }
}

// Calls f with the block ids of every slot that plays a sequence, in slot
// order, until f answers false.
template <class F>
void Material::forEachAnimatedBlock(F f) const
{
    for (const AnimationSlot& slot : mSlots) {
        if (slot.sequence < 0)
            continue;
        const Animation::Sequence& sequence = mpAnimation->getSequence(uint32_t(slot.sequence));
        for (uint32_t i = 0; i < sequence.getBlockIdNum(); ++i)
            if (!f(mpAnimation->getBlockId(sequence, i)))
                return;
    }
}

void Material::applyAnimationToBuffers()
{
    CBuffer* buffer = mpCBuffers ? mpCBuffers->getAnimatedBuffer() : nullptr;
    if (!buffer)
        return;
    forEachAnimatedBlock([&](uint32_t id) {
        if (const float* data = findParameter(id))
            buffer->update(id, data);
        return true;
    });
}

void Material::applyAnimatedConstants(cDraw* list) const
{
    CBuffer* buffer = mpCBuffers ? mpCBuffers->getAnimatedBuffer() : nullptr;
    if (!buffer)
        return;
    const uint32_t parity = sRender::mpInstance ? sRender::mpInstance->getBufferIndex() : 0;
    forEachAnimatedBlock([&](uint32_t id) {
        const float* region = buffer->findRegion(id, parity);
        const uintptr_t value = region ? reinterpret_cast<uintptr_t>(region) : defaultValue(id);
        // setParam skips a value the slot already holds.
        list->setParam(slotOf(id), value, list->getParam(slotOf(id)).mId);
        return true;
    });
}

void Material::bakeAnimatedConstants(cDraw* list) const
{
    if (!mpAnimation)
        return;
    forEachAnimatedBlock([&](uint32_t id) {
        const uint32_t floats = blockFloats(slotOf(id));
        if (!id || !floats)
            return true;
        float* copy = list->newConstantBlock(slotOf(id), floats);
        if (!copy)
            return false;
        list->setParam(slotOf(id), reinterpret_cast<uintptr_t>(copy), list->getParam(slotOf(id)).mId);
        return true;
    });
}

// ---- Drawing ----

uint32_t Material::packedBlendFactor() const
{
    uint32_t packed = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const float v = mBlendFactor[c];
        const uint32_t byte = v > 1.0f ? 255u : v > 0.0f ? uint32_t(v * 255.0f) : 0u;
        packed |= byte << (8 * c);
    }
    return packed;
}

void Material::applyAlphaBits(cDraw* list, uint32_t flags) const
{
    const uint32_t word = list->getShaderWord();
    uint32_t alpha = ((flags >> kFlagAlphaFuncShift) & 0xF) << cDraw::kAlphaFuncShift |
                     ((flags >> kFlagAlphaRefShift) & 0xFF) << cDraw::kAlphaRefShift;
    if (flags & kFlagAltAlpha)
        alpha |= cDraw::kShaderDeviceAlpha;
    if (flags & kFlagAlphaTest)
        alpha |= cDraw::kShaderAlphaTest;
    constexpr uint32_t kFields = (0xFFu << cDraw::kAlphaFuncShift) | (0xFFu << cDraw::kAlphaRefShift) |
                                 cDraw::kShaderDeviceAlpha | cDraw::kShaderAlphaTest;
    if ((word & kFields) != alpha)
        list->setShaderWord((word & ~kFields) | alpha);
}

void Material::writeParameters(cDraw* list) const
{
    for (const Parameter& p : mParameters)
        list->setParam(p.getSlot(), p.mValue, p.mId);
    list->setShaderWord(list->getShaderWord() | cDraw::kShaderLookup);
}

void Material::applyAnimated(cDraw* list) const
{
    if (mbBake)
        bakeAnimatedConstants(list);
    else
        applyAnimatedConstants(list);
}

void Material::applyRenderStates(cDraw* list, uint32_t variant) const
{
    const DrawState& state = list->getState();
    if (state.techniqueId != mKind || list->getVariant() != variant || state.materialKey != kMaterialKey) {
        list->setTechniqueId(mKind);
        list->setVariant(uint8_t(variant));
        list->setMaterialKey(kMaterialKey);
        list->setTechniqueIndexWord(slotOf(mKind) | (variant & 0xFF) << 16);
        list->setShaderWord(list->getShaderWord() | cDraw::kShaderLookup);
    }
    list->setDepthStencilState(defaultState<DepthStencilState>(mDepthStencil, rShader2::KIND_DEPTHSTENCIL),
                               getStencilRef());
    list->setBlendState(stateOfSlot<BlendState>(list, mBlend, rShader2::KIND_BLEND), packedBlendFactor());
    list->setRasterizerState(defaultState<RasterizerState>(mRasterizer, rShader2::KIND_RASTERIZER));
    applyAlphaBits(list, mSettings[0]);
    writeParameters(list);
    applyAnimated(list);
}

void Material::setConstantState(cDraw* list, uint32_t mode) const
{
    list->setTechniqueId(mKind);
    list->setVariant(uint8_t(mode));
    for (const Parameter& p : mParameters)
        list->setParam(p.getSlot(), p.mValue, p.mId);
}

void Material::applySceneTexture(cDraw* list, uint32_t pass) const
{
    const Scene* scene = list->getScene();
    Texture* texture = (pass == 12 || pass == 13) && scene ? scene->mpTempDistortionTex : nullptr;
    if (texture) {
        list->setParam(SLOT_SCENE_TEXTURE_SWITCH, defaultValue(SLOT_SCENE_TEXTURE_OPTION), kSceneTextureOptionId);
        stamp(texture);
        list->setParam(SLOT_SCENE_TEXTURE, reinterpret_cast<uintptr_t>(texture),
                       kSceneTextureBase + slotOf(texture->getIdentifier()));
    } else {
        list->setParam(SLOT_SCENE_TEXTURE_SWITCH, defaultValue(SLOT_SCENE_TEXTURE_SWITCH), SLOT_SCENE_TEXTURE_SWITCH);
        list->setParam(SLOT_SCENE_TEXTURE, 0, 0);
    }
}

uint32_t Material::setupDraw(cDraw* list, uint32_t requested)
{
    if (getBaseColor().w < kInvisibleAlpha)
        return 0;
    const uint32_t pass = requested < kDefaultPassFrom ? requested : (mSettings[0] >> kFlagDefaultPassShift) & 0x1F;
    const uint32_t layers = list->getLayerMask();
    list->setScenePass((layers & kLayersDepthMap) ? 6 : pass);
    applySceneTexture(list, pass);
    if (layers & kLayersNormal)
        return setupNormalDraw(list, pass) ? 1 : 0;
    if (layers & kLayerVelocity)
        return setupVelocityDraw(list, pass) ? 1 : 0;
    if (layers & kLayerOutline)
        return setupOutlineDraw(list, pass) ? 1 : 0;
    if (layers & kLayersShadowCast)
        return setupShadowCastDraw(list, pass, !(layers & kLayerShadowCast)) ? 1 : 0;
    if (layers & kLayersDepthMap) {
        uint32_t mapped = pass;
        const bool translucentDefault = holdsDefault(list, SLOT_TRANSLUCENT);
        if ((pass == 12 || pass == 13) && list->getState().ropTestValue < 1.0f)
            mapped = translucentDefault ? 17 : 13;
        else if (pass == 17 && !translucentDefault)
            mapped = 13;
        return setupDepthMapDraw(list, mapped, !(layers & kLayerDepthMap)) ? 1 : 0;
    }
    return 0;
}

bool Material::setupNormalDraw(cDraw* list, uint32_t pass) const
{
    sScene* scenes = sScene::mpInstance;
    if (scenes)
        scenes->applyScene(list, mSettings[0] & kFlagFog ? 1 : 0);
    applyRenderStates(list, 0);
    if (scenes && scenes->mUseBruteForceLighting && holdsDefault(list, SLOT_LIGHTING)) {
        const bool approximate = scenes->getUseApproximateLighting();
        list->setParam(SLOT_LIGHTING,
                       defaultValue(approximate ? sShader2::kApproximateLightingOption : sShader2::kFullLightingOption),
                       approximate ? kApproximateLightingId : kFullLightingId);
    }
    const sRender* render = sRender::mpInstance;
    if ((mSettings[2] & kOptionAltLighting) && render && (render->getSceneAttribute() & kAltLightingAttribute))
        list->setParam(SLOT_ALT_LIGHTING, defaultValue(SLOT_ALT_LIGHTING_OPTION), kAltLightingOptionId);
    if (mSettings[0] & kFlagConstantBlend)
        list->setBlendState(stateOfSlot<BlendState>(list, SLOT_CONSTANT_BLEND, rShader2::KIND_BLEND),
                            kConstantBlendFactor);
    if (pass == 12 || pass == 13) {
        if (list->getState().ropTestValue < 1.0f) {
            if (holdsDefault(list, SLOT_TRANSLUCENT)) {
                list->setBlendState(stateOfSlot<BlendState>(list, SLOT_TRANSLUCENT_BLEND, rShader2::KIND_BLEND),
                                    kWhiteBlendFactor);
                list->setScenePass(17);
            } else {
                list->setScenePass(13);
            }
        }
    } else if (pass == 17 && !holdsDefault(list, SLOT_TRANSLUCENT)) {
        list->setScenePass(13);
    }
    return true;
}

void Material::setSpecialTechnique(cDraw* list, uint32_t technique, uint32_t variant) const
{
    const DrawState& state = list->getState();
    if (state.techniqueId == technique && list->getVariant() == variant && state.materialKey == kSpecialKey)
        return;
    list->setTechniqueId(technique);
    list->setVariant(uint8_t(variant));
    list->setMaterialKey(kSpecialKey);
    list->setTechniqueIndexWord(slotOf(technique) | (variant & 0xFF) << 16);
    list->setShaderWord(list->getShaderWord() | cDraw::kShaderLookup);
}

bool Material::setupVelocityDraw(cDraw* list, uint32_t pass) const
{
    if (pass != 12 && pass != 13)
        return false;
    constexpr uint32_t kStatusVelocityOff = 1u << 10;
    setSpecialTechnique(list, kVelocityTechnique, (list->getStatusWord() & kStatusVelocityOff) ? 0 : 1);
    list->setBlendState(stateOfSlot<BlendState>(list, SLOT_BLEND, rShader2::KIND_BLEND), kWhiteBlendFactor);
    list->setDepthStencilState(stateOfSlot<DepthStencilState>(list, SLOT_DEPTH_STENCIL, rShader2::KIND_DEPTHSTENCIL),
                               0);
    list->setRasterizerState(defaultState<RasterizerState>(mRasterizer, rShader2::KIND_RASTERIZER));
    applyAlphaBits(list,
                   (mSettings[0] & ~(kFlagAlphaTest | (0xFu << kFlagAlphaFuncShift))) | 7u << kFlagAlphaFuncShift);
    writeParameters(list);
    return true;
}

bool Material::setupOutlineDraw(cDraw* list, uint32_t pass) const
{
    if (pass != 12 && pass != 13)
        return false;
    const float* outline = blockOfSlot(list, SLOT_OUTLINE_BLOCK);
    const uint32_t outlineFloats = blockFloats(SLOT_OUTLINE_BLOCK);
    const auto outlineWord = [&](uint32_t w) {
        return outline && w < outlineFloats ? std::bit_cast<uint32_t>(outline[w]) : 0u;
    };
    const uint32_t variant = outlineWord(kOutlineVariantWord) ? 1 : 0;
    setSpecialTechnique(list, kOutlineTechnique, variant);
    const float* channels = blockOfSlot(list, SLOT_OUTLINE_OUTPUT);
    if (!channels || blockFloats(SLOT_OUTLINE_OUTPUT) < 8)
        return false;
    const float* weights = channels + 4;
    if (weights[0] == 0.0f && weights[1] == 0.0f && weights[2] == 0.0f && weights[3] == 0.0f)
        return false;
    const float identifier = float(getStencilRef()) / 255.0f;
    float outputs[4] = {};
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
        const bool inRange =
            outline && 4 * k + 1 < outlineFloats && outline[4 * k] <= identifier && identifier <= outline[4 * k + 1];
        outputs[k] = weights[k] > 0.0f && inRange ? 1.0f : 0.0f;
        any = any || outputs[k] != 0.0f;
    }
    if (!any)
        return false;
    float* block = list->newConstantBlock(SLOT_OUTLINE_OUTPUT, 8);
    if (!block)
        return false;
    std::copy(std::begin(outputs), std::end(outputs), block);
    std::copy(weights, weights + 4, block + 4);
    list->setParam(SLOT_OUTLINE_OUTPUT, reinterpret_cast<uintptr_t>(block), list->getParam(SLOT_OUTLINE_OUTPUT).mId);
    const bool stencil = outlineWord(kOutlineStencilWord) != 0;
    if (variant == 0) {
        list->setBlendState(stateOfSlot<BlendState>(list, SLOT_OUTLINE_BLEND, rShader2::KIND_BLEND), kWhiteBlendFactor);
        list->setDepthStencilState(stateOfSlot<DepthStencilState>(list,
                                                                  stencil ? SLOT_OUTLINE_STENCIL : SLOT_OUTLINE_DEPTH,
                                                                  rShader2::KIND_DEPTHSTENCIL),
                                   getStencilRef());
    } else {
        list->setDepthStencilState(
            stateOfSlot<DepthStencilState>(list, stencil ? SLOT_OUTLINE_STENCIL_BACK : SLOT_DEPTH_STENCIL,
                                           rShader2::KIND_DEPTHSTENCIL),
            getStencilRef());
    }
    list->setRasterizerState(defaultState<RasterizerState>(mRasterizer, rShader2::KIND_RASTERIZER));
    applyAlphaBits(list, mSettings[0]);
    writeParameters(list);
    applyAnimated(list);
    return true;
}

bool Material::setupShadowCastDraw(cDraw* list, uint32_t pass, bool) const
{
    uint32_t variant = 0;
    if (pass == 12)
        variant = 0;
    else if (pass == 13 || pass == 17 || pass == 21)
        variant = 1;
    else
        return false;
    setSpecialTechnique(list, kShadowCastTechnique, variant);
    list->setDepthStencilState(stateOfSlot<DepthStencilState>(list, SLOT_DEPTH_STENCIL, rShader2::KIND_DEPTHSTENCIL),
                               0);
    list->setBlendState(stateOfSlot<BlendState>(list, SLOT_BLEND, rShader2::KIND_BLEND), kWhiteBlendFactor);
    RasterizerState* own = defaultState<RasterizerState>(mRasterizer, rShader2::KIND_RASTERIZER);
    // A table of three rasterizers by cull mode, when the draw put one in
    // the slot (its package default is no table).
    const uintptr_t held = list->getParam(SLOT_SHADOW_RASTERIZERS).mValue;
    const auto* table =
        held != defaultValue(SLOT_SHADOW_RASTERIZERS) ? reinterpret_cast<RasterizerState* const*>(held) : nullptr;
    if (table) {
        const uint32_t cull = own ? std::min<uint32_t>((own->getDescWord() >> 3) & 7, 2) : 2;
        list->setRasterizerState(table[cull]);
    } else {
        list->setRasterizerState(own);
    }
    applyAlphaBits(list, mSettings[0]);
    writeParameters(list);
    applyAnimated(list);
    return true;
}

bool Material::setupDepthMapDraw(cDraw* list, uint32_t pass, bool lacksDepthLayer) const
{
    const bool opaque = pass == 12 || pass == 13;
    if (!opaque && pass != 17 && pass != 21)
        return false;
    if (opaque && (mSettings[0] & kFlagDepthMapSkip) && firstWord(list, SLOT_DEPTH_MAP_SKIP) != 0)
        return false;
    if (!opaque && !holdsDefault(list, slotOf(kDepthMapSwitchOption)))
        return false;
    const uint32_t base = pass == 12 ? 0 : pass == 13 ? 2 : 4;
    setSpecialTechnique(list, kDepthMapTechnique, base + (lacksDepthLayer ? 1 : 0));
    const uint32_t row = (lacksDepthLayer ? 1 : 0) + (firstWord(list, SLOT_DEPTH_MAP_MODE) ? 2 : 0);
    const uint32_t blend = kDepthMapBlend[row][opaque ? 0 : 1];
    list->setBlendState(stateOfSlot<BlendState>(list, slotOf(blend), rShader2::KIND_BLEND), kWhiteBlendFactor);
    list->setRasterizerState(defaultState<RasterizerState>(mRasterizer, rShader2::KIND_RASTERIZER));
    applyAlphaBits(list, mSettings[0]);
    writeParameters(list);
    applyAnimated(list);
    return true;
}

bool Material::setupPart(cDraw*, uint32_t)
{
    return true;
}

void Material::endPart(cDraw*, uint32_t) {}

void Material::bindTexture(cDraw* list, uint32_t slot, Texture* texture)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!texture || !shaders) {
        list->setParam(slot, 0, 0);
        return;
    }
    stamp(texture);
    const uint32_t id =
        (shaders->makeObjectCode(slot) & ~sShader2::kIndexMask) | (texture->getIdentifier() & sShader2::kIndexMask);
    list->setParam(slot, reinterpret_cast<uintptr_t>(texture), id);
}

} // namespace nDraw
