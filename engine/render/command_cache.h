#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/render/draw.h"
#include "engine/render/draw_state.h"
#include "engine/render/shader_system.h"

namespace nDraw {

// The draw commands one object recorded into a draw list in one frame,
// baked with copies of the blocks they point at, so that later frames
// replay them by copying the blocks into the frame's command memory,
// patching the parameters that change from draw to draw and appending the
// tags. Valid while the parameters it was baked under keep their values
// (the state hash); owned by whoever ended the recording.
class CommandCache : public KxObject {
    KX_DTI_DECLARE(CommandCache)

public:
    static constexpr uint32_t kMaxHashedParams = 64;
    static constexpr uint32_t kMaxDependencies = 32;
    // Snapshot, pipeline and stream blocks are shared with any of the
    // last four distinct ones of their type.
    static constexpr uint32_t kRingSize = 4;
    // A parameter the baked commands read through a shader block: its
    // object index and where the value goes (shader block << 16 | value).
    struct Dependency {
        uint32_t mIndex = 0;
        std::vector<uint32_t> mUses;
    };

    // Bakes the draw commands (kinds 0-3 without the skip flag) among the
    // tags' commands; none when there is no such command or the recording
    // would need more than kMaxHashedParams hashed parameters or
    // kMaxDependencies dependencies.
    // An empty cache (the type record's form); create makes the cache of a
    // recording.
    CommandCache() = default;
    static CommandCache* create(std::span<const uint32_t> keys, std::span<const void* const> commands,
                                const sShader2::ParamTable& state);
    ~CommandCache() override;

    // CRC-32 over the hashed parameters' bound ids (bits 0-11 cleared)
    // and values, in order.
    uint32_t calcStateHash(const sShader2::ParamTable& state) const;
    bool isValid(const cDraw& list) const;
    // Copies the blocks into the list's frame memory, writes the current
    // value of every dependency and appends the enabled commands with
    // their keys, each passed through rekey when given (the owner moved
    // since the recording). False, with nothing appended, when a
    // dependency has no current value or memory runs out. A list without a
    // scene set-up draws every command with its own current snapshot.
    bool replay(cDraw* list, const std::function<uint32_t(uint32_t)>& rekey = {}) const;

    uint32_t getCommandNum() const { return uint32_t(mCommands.size()); }
    uint32_t getSnapshotNum() const { return uint32_t(mSnapshots.mCopies.size()); }
    uint32_t getPipelineNum() const { return uint32_t(mPipelines.mCopies.size()); }
    uint32_t getStreamNum() const { return uint32_t(mStreams.mCopies.size()); }
    uint32_t getShaderBlockNum() const { return uint32_t(mShaderBlocks.size()); }
    std::span<const Dependency> getDependencies() const { return mDependencies; }
    std::span<const uint16_t> getHashedParams() const { return mHashedParams; }
    uint32_t getStateHash() const { return mStateHash; }
    // One bit per command, all set at creation; the owner clears bits to
    // leave commands out of the next replays.
    std::span<uint32_t> getEnableBits() { return mEnable; }

private:
    template <class T>
    using Bytes = std::array<std::byte, sizeof(T)>;
    struct Command {
        uint32_t mKey = 0;
        uint32_t mSize = 0;
        std::array<std::byte, cDraw::kMaxCommandSize> mBytes{};
        int32_t mSnapshot = -1;
        int32_t mPipeline = -1;
        int32_t mShader = -1;
        int32_t mStream = -1;
    };
    // Copies of one block type with the ring of the last distinct ones.
    template <class T>
    struct BlockRing {
        std::vector<Bytes<T>> mCopies;
        int32_t mRing[kRingSize] = {-1, -1, -1, -1};
        uint32_t mNext = 0;
        int32_t add(const T* block);
    };

    // False when a capacity is exceeded.
    bool build(std::span<const uint32_t> keys, std::span<const void* const> commands,
               const sShader2::ParamTable& state);
    bool addShaderBlock(const ShaderBlock* block);

    std::vector<Command> mCommands;
    BlockRing<StateSnapshot> mSnapshots;
    BlockRing<PipelineBlock> mPipelines;
    BlockRing<StreamCommand> mStreams;
    // Each shader block as words, sizeFor(valueNum) bytes rounded up.
    std::vector<std::vector<uintptr_t>> mShaderBlocks;
    std::vector<Dependency> mDependencies;
    std::vector<uint16_t> mHashedParams;
    std::vector<uint32_t> mEnable;
    uint32_t mStateHash = 0;
};

} // namespace nDraw
