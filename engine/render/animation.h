#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/draw_resource.h"

class sShader2;

namespace nDraw {

class Texture;

// The animation of a material resource, shared by reference between the
// materials made from it: sequences of tracks that change constant-block
// members, textures and state objects over time, from keys or from
// periodic waves. The block keeps the resource's layout with every pointer
// as a byte offset from its start; it is checked whole when the object is
// made, so the accessors never leave it.
class Animation : public Resource {
    KX_DTI_DECLARE(Animation)

public:
    enum TrackKind : uint32_t {
        TRACK_FLOAT = 0,
        TRACK_VECTOR = 1,
        TRACK_INT = 2,
        TRACK_TEXTURE = 3,
        TRACK_WAVE = 4,
        TRACK_STATE = 5,
        TRACK_UV_CENTRE = 6,
        TRACK_UV_PIVOT = 7,
    };
    enum Interpolation : uint32_t {
        INTERP_STEP = 0,
        INTERP_LINEAR = 1,
        INTERP_SPLINE = 2,
        INTERP_LINEAR_LOOP = 3,
        INTERP_SPLINE_LOOP = 4,
    };
    // Sequence word: loop, play automatically, track count, block-id count.
    static constexpr uint32_t kSequenceLoop = 1u << 0;
    static constexpr uint32_t kSequenceAutoPlay = 1u << 1;
    static constexpr uint32_t kTrackCountShift = 2;
    static constexpr uint32_t kTrackCountMask = 0xFFFF;
    static constexpr uint32_t kBlockIdCountShift = 18;
    // Track word: kind (bit 3 also means no keys), interpolation, key count.
    static constexpr uint32_t kTrackKindMask = 0xF;
    static constexpr uint32_t kTrackNoKeys = 1u << 3;
    static constexpr uint32_t kInterpolationShift = 4;
    static constexpr uint32_t kKeyCountShift = 8;
    // Wave channel: 20 words; control word shape, phase mode, period.
    static constexpr uint32_t kWaveWords = 20;
    static constexpr uint32_t kWavePhaseShift = 4;
    static constexpr uint32_t kWavePeriodShift = 8;

    // One sequence as read from the block.
    struct Sequence {
        uint32_t length = 0;
        uint32_t word = 0;
        uint32_t nameHash = 0;
        // Offsets of the block ids and of the track offsets.
        uint32_t blockIds = 0;
        uint32_t tracks = 0;

        bool isLoop() const { return (word & kSequenceLoop) != 0; }
        bool isAutoPlay() const { return (word & kSequenceAutoPlay) != 0; }
        uint32_t getTrackNum() const { return (word >> kTrackCountShift) & kTrackCountMask; }
        uint32_t getBlockIdNum() const { return word >> kBlockIdCountShift; }
    };
    // One track: its header and the offset of its keys.
    struct Track {
        uint32_t target = 0;
        uint32_t word = 0;
        uint32_t member = 0;
        uint32_t keys = 0;

        uint32_t getKind() const { return word & kTrackKindMask; }
        bool hasKeys() const { return (word & kTrackNoKeys) == 0; }
        uint32_t getInterpolation() const { return (word >> kInterpolationShift) & 0xF; }
        uint32_t getKeyNum() const { return word >> kKeyCountShift; }
    };
    // An evaluated track: up to eight floats (two UV rows), an integer
    // (kinds 2 and 5) or a texture (kind 3).
    struct Value {
        float f[8] = {};
        uint32_t count = 0;
        uint32_t word = 0;
        Texture* texture = nullptr;
    };

    // A copy of block; kind-3 keys name textures by index into textures,
    // each held while the object lives. Null when the block is malformed
    // (an offset, count or index outside it).
    static Animation* create(std::span<const uint8_t> block, std::span<Texture* const> textures);
    Animation() = default;
    ~Animation() override;

    uint32_t getSequenceNum() const { return uint32_t(mSequences.size()); }
    const Sequence& getSequence(uint32_t i) const { return mSequences[i]; }
    // The index of the first sequence named name; -1 when none.
    int32_t findSequence(const char* name) const;
    uint32_t getBlockId(const Sequence& sequence, uint32_t i) const;
    Track getTrack(const Sequence& sequence, uint32_t i) const;
    // The track's value at time t of a sequence of length frames.
    Value evaluate(const Track& track, float t, uint32_t length) const;
    std::span<const uint8_t> getBlock() const { return mBlock; }
    // Whether block is well formed for textureNum texture indices (every
    // offset, count and index inside it), as create checks it.
    static bool check(std::span<const uint8_t> block, uint32_t textureNum);
    // Turns the block ids, track targets and state-key object codes into
    // the shader system's codes (0 for unknown names).
    void resolveCodes(const sShader2& shaders);

    // A slot's time after step frames: wrapped into [0, length) when
    // looping, else held at 0 or length. A looping length of 0 stays at 0.
    static float advance(float t, float step, uint32_t length, bool loop);
    // One wave channel (20 words) at time t.
    static float evaluateWave(std::span<const uint32_t, kWaveWords> channel, float t);
    // The two UV rows of kinds 6 and 7 from offset, scale and angle.
    static void uvRows(uint32_t kind, const float (&key)[5], float (&outRows)[8]);

private:
    bool parse();
    static bool parseBlock(std::span<const uint8_t> block, size_t textureNum, std::vector<Sequence>* out);
    uint32_t word(uint32_t offset) const;
    float real(uint32_t offset) const;
    float keyValue(const Track& track, uint32_t key, uint32_t component, uint32_t stride) const;

    std::vector<uint8_t> mBlock;
    std::vector<Sequence> mSequences;
    std::vector<Texture*> mTextures;
};

} // namespace nDraw
