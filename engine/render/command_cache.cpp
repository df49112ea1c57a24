#include "engine/render/command_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/core/object/crc32.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_program.h"

KX_DTI_DEFINE(nDraw::CommandCache, KxObject, 0, 0)

namespace nDraw {

namespace {

constexpr uint32_t kSkipBit = 0x8000;
constexpr uint32_t kUseShift = 16;
constexpr uint32_t kUseMask = 0xFFFF;

uint32_t headerOf(const void* command)
{
    uint32_t header = 0;
    std::memcpy(&header, command, sizeof(header));
    return header;
}

// Frame memory holding a copy of size bytes, or null when it ran out.
void* copyToFrame(sRender& render, const void* bytes, size_t size)
{
    void* copy = render.allocFrameMemory(uint32_t(size));
    if (copy)
        std::memcpy(copy, bytes, size);
    return copy;
}

} // namespace

template <class T>
int32_t CommandCache::BlockRing<T>::add(const T* block)
{
    if (!block)
        return -1;
    for (int32_t r : mRing) {
        if (r >= 0 && std::memcmp(mCopies[r].data(), block, sizeof(T)) == 0)
            return r;
    }
    Bytes<T> copy;
    std::memcpy(copy.data(), block, sizeof(T));
    mCopies.push_back(copy);
    const int32_t index = int32_t(mCopies.size() - 1);
    mRing[mNext] = index;
    mNext = (mNext + 1) % kRingSize;
    return index;
}

CommandCache* CommandCache::create(std::span<const uint32_t> keys, std::span<const void* const> commands,
                                   const sShader2::ParamTable& state)
{
    auto* cache = new CommandCache;
    if (!cache->build(keys, commands, state) || cache->mCommands.empty()) {
        delete cache;
        return nullptr;
    }
    return cache;
}

CommandCache::~CommandCache() = default;

bool CommandCache::addShaderBlock(const ShaderBlock* block)
{
    sRender* render = sRender::mpInstance;
    const uint32_t size = ShaderBlock::sizeFor(block->valueNum);
    std::vector<uintptr_t> words((size + sizeof(uintptr_t) - 1) / sizeof(uintptr_t), 0);
    std::memcpy(words.data(), block, size);
    auto* copy = reinterpret_cast<ShaderBlock*>(words.data());
    const uint32_t blockIndex = uint32_t(mShaderBlocks.size());
    for (uint32_t v = 0; v < block->valueNum; ++v) {
        const uint32_t index = block->program ? block->program->mpObjects[v] & sShader2::kIndexMask : 0;
        const void* value = reinterpret_cast<const void*>(block->values[v]);
        if (render && value && render->isFrameMemory(value)) {
            // Written for this frame only: taken from the list at replay.
            copy->values[v] = 0;
            auto d = std::find_if(mDependencies.begin(), mDependencies.end(),
                                  [&](const Dependency& e) { return e.mIndex == index; });
            if (d == mDependencies.end()) {
                if (mDependencies.size() >= kMaxDependencies)
                    return false;
                mDependencies.push_back({index, {}});
                d = mDependencies.end() - 1;
            }
            d->mUses.push_back(blockIndex << kUseShift | v);
        } else if (std::find(mHashedParams.begin(), mHashedParams.end(), index) == mHashedParams.end()) {
            if (mHashedParams.size() >= kMaxHashedParams)
                return false;
            mHashedParams.push_back(uint16_t(index));
        }
    }
    mShaderBlocks.push_back(std::move(words));
    return true;
}

bool CommandCache::build(std::span<const uint32_t> keys, std::span<const void* const> commands,
                         const sShader2::ParamTable& state)
{
    const ShaderBlock* previousShader = nullptr;
    for (size_t i = 0; i < keys.size() && i < commands.size(); ++i) {
        const uint32_t header = headerOf(commands[i]);
        const uint32_t kind = header >> cDraw::kKindShift & cDraw::kKindMask;
        if (kind > cDraw::KIND_DRAW_INDEXED_INSTANCED || (header & kSkipBit))
            continue;
        const auto* draw = static_cast<const cDraw::DrawCommand*>(commands[i]);
        Command c;
        c.mKey = keys[i];
        c.mSize = cDraw::commandSize(draw);
        std::memcpy(c.mBytes.data(), draw, c.mSize);
        c.mSnapshot = mSnapshots.add(draw->mpSnapshot);
        c.mPipeline = mPipelines.add(draw->mpPipeline);
        c.mStream = mStreams.add(draw->mpStream);
        if (draw->mpShader) {
            const ShaderBlock* shader = draw->mpShader;
            const bool same = previousShader && previousShader->valueNum == shader->valueNum &&
                              std::memcmp(previousShader, shader, ShaderBlock::sizeFor(shader->valueNum)) == 0;
            if (!same && !addShaderBlock(shader))
                return false;
            previousShader = shader;
            c.mShader = int32_t(mShaderBlocks.size() - 1);
        }
        mCommands.push_back(c);
    }
    // A parameter taken from the list at replay is not part of the hash.
    std::erase_if(mHashedParams, [&](uint16_t index) {
        return std::any_of(mDependencies.begin(), mDependencies.end(),
                           [&](const Dependency& d) { return d.mIndex == index; });
    });
    mEnable.assign((mCommands.size() + 31) / 32, 0xFFFFFFFFu);
    mStateHash = calcStateHash(state);
    return true;
}

uint32_t CommandCache::calcStateHash(const sShader2::ParamTable& state) const
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint16_t index : mHashedParams) {
        const sShader2::Param& p = state[index];
        uint8_t bytes[12];
        const uint32_t id = p.mId & ~sShader2::kIndexMask;
        const uint64_t value = p.mValue;
        for (uint32_t k = 0; k < 4; ++k)
            bytes[k] = uint8_t(id >> (8 * k));
        for (uint32_t k = 0; k < 8; ++k)
            bytes[4 + k] = uint8_t(value >> (8 * k));
        crc = calcCrc32(bytes, crc);
    }
    return crc;
}

bool CommandCache::isValid(const cDraw& list) const
{
    return list.mpParams && calcStateHash(*list.mpParams) == mStateHash;
}

bool CommandCache::replay(cDraw* list, const std::function<uint32_t(uint32_t)>& rekey) const
{
    sRender* render = sRender::mpInstance;
    if (!render || !list || !list->mpParams)
        return false;
    // Shader blocks first: every dependency must have its value.
    std::vector<ShaderBlock*> shaders(mShaderBlocks.size(), nullptr);
    for (size_t s = 0; s < mShaderBlocks.size(); ++s) {
        shaders[s] = static_cast<ShaderBlock*>(
            copyToFrame(*render, mShaderBlocks[s].data(), mShaderBlocks[s].size() * sizeof(uintptr_t)));
        if (!shaders[s])
            return false;
    }
    for (const Dependency& d : mDependencies) {
        const uintptr_t value = list->getParam(d.mIndex).mValue;
        if (value == 0)
            return false;
        for (uint32_t use : d.mUses)
            shaders[use >> kUseShift]->values[use & kUseMask] = value;
    }
    const auto copies = [&](const auto& ring, auto* type, auto& out) {
        using T = std::remove_pointer_t<decltype(type)>;
        out.assign(ring.mCopies.size(), nullptr);
        for (size_t k = 0; k < ring.mCopies.size(); ++k) {
            out[k] = static_cast<T*>(copyToFrame(*render, ring.mCopies[k].data(), sizeof(T)));
            if (!out[k])
                return false;
        }
        return true;
    };
    std::vector<StateSnapshot*> snapshots;
    std::vector<PipelineBlock*> pipelines;
    std::vector<StreamCommand*> streams;
    if (!copies(mPipelines, static_cast<PipelineBlock*>(nullptr), pipelines) ||
        !copies(mStreams, static_cast<StreamCommand*>(nullptr), streams))
        return false;
    // Without a scene set-up the commands draw into the list's own targets.
    const StateSnapshot* own = nullptr;
    if (!list->getScene()) {
        own = list->currentSnapshot();
        if (!own)
            return false;
    } else if (!copies(mSnapshots, static_cast<StateSnapshot*>(nullptr), snapshots)) {
        return false;
    }

    for (size_t i = 0; i < mCommands.size(); ++i) {
        if (!(mEnable[i / 32] >> (i % 32) & 1))
            continue;
        const Command& c = mCommands[i];
        std::array<std::byte, cDraw::kMaxCommandSize> bytes = c.mBytes;
        auto* draw = reinterpret_cast<cDraw::DrawCommand*>(bytes.data());
        draw->mpSnapshot = own ? own : (c.mSnapshot >= 0 ? snapshots[c.mSnapshot] : nullptr);
        draw->mpPipeline = c.mPipeline >= 0 ? pipelines[c.mPipeline] : nullptr;
        draw->mpShader = c.mShader >= 0 ? shaders[c.mShader] : nullptr;
        draw->mpStream = c.mStream >= 0 ? streams[c.mStream] : nullptr;
        if (!list->writeCopy(bytes.data(), c.mSize, rekey ? rekey(c.mKey) : c.mKey))
            return false;
    }
    return true;
}

} // namespace nDraw
