#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/framework/motion_track.h"
#include "engine/framework/resource.h"
#include "engine/math/quaternion.h"

// The resource of motion-list files ("lmt"): a numbered list of motions,
// each with its tracks, its four sequence blocks and its key-frame curves.
// The file stays as read and its offsets stay offsets; load checks every
// table, key run and block they lead to and keeps one view per motion that
// the motion layers read in place. A file that points outside itself is
// refused whole.
class rMotionList : public cResource {
    KX_DTI_DECLARE(rMotionList)

public:
    static constexpr uint32_t kMagic = 0x00544D4C;
    static constexpr uint16_t kVersion = 67;
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr uint32_t kRecordSize = 60;
    static constexpr uint32_t kSequenceBlockSize = 72;
    static constexpr uint32_t kSequenceBlockNum = 4;
    static constexpr uint32_t kSequenceEntrySize = 8;
    static constexpr uint32_t kCurveRowSize = 12;
    static constexpr uint32_t kCurveKeySize = 16;
    // Motion flags: attributes taken over by the layers, the curve count and
    // the bits that keep offsets from being followed.
    static constexpr uint32_t FLAG_FULL_SAMPLER = 1u << 0;
    static constexpr uint32_t FLAG_FULL_PRODUCT = 1u << 1;
    static constexpr uint32_t kCurveNumShift = 16;
    static constexpr uint32_t kCurveNumMask = 0x1F;
    static constexpr uint32_t FLAG_KEEP_TRACK_OFFSETS = 1u << 24;
    static constexpr uint32_t FLAG_KEEP_SEQUENCE_OFFSETS = 1u << 25;
    static constexpr uint32_t FLAG_KEEP_CURVE_OFFSETS = 1u << 26;

    // The entries of one sequence block: flags and a span in frames each.
    struct SequenceBlock {
        const uint8_t* mpEntries = nullptr;
        uint32_t mEntryNum = 0;

        // The OR of the flags of every entry that ends after frame from, up
        // to and including the first that ends after frame to; 0 for a
        // missing block.
        uint32_t getFlags(int32_t from, int32_t to) const;
    };

    // One key-frame curve row and its keys.
    struct KeyFrameCurve {
        enum Interpolation : uint8_t { INTERP_STEP = 0, INTERP_LINEAR = 1, INTERP_HERMITE = 2 };
        enum Kind : uint8_t { KIND_INT = 0, KIND_FLOAT = 1 };

        const uint8_t* mpRow = nullptr;
        const uint8_t* mpKeys = nullptr;
        uint32_t mKeyNum = 0;

        uint8_t getKind() const { return mpRow[0]; }
        uint32_t getWorkTag() const;
        uint8_t getInterpolation(uint32_t key) const { return mpKeys[key * kCurveKeySize]; }
        uint32_t getFrame(uint32_t key) const;
        // The key's 32-bit value, integer or float bits by the row's kind.
        uint32_t getValue(uint32_t key) const;
        float getTangent0(uint32_t key) const;
        float getTangent1(uint32_t key) const;
    };

    // One motion record read in place, with its tracks resolved.
    class Motion {
    public:
        uint32_t getTrackNum() const { return uint32_t(mTracks.size()); }
        const nMotionTrack::Track& getTrack(uint32_t i) const { return mTracks[i]; }
        uint32_t getFrameCount() const;
        int32_t getLoopFrame() const;
        KxVector4 getEndTrans() const;
        KxQuaternion getEndRot() const;
        uint32_t getFlags() const;
        // False for a motion without a sequence block (four missing blocks).
        bool hasSequence() const { return mbSequence; }
        const SequenceBlock& getSequenceBlock(uint32_t k) const { return mSequence[k]; }
        uint32_t getCurveNum() const { return uint32_t(mCurves.size()); }
        const KeyFrameCurve* getCurves() const { return mCurves.empty() ? nullptr : mCurves.data(); }

    private:
        friend class rMotionList;
        const uint8_t* mpRecord = nullptr;
        std::vector<nMotionTrack::Track> mTracks;
        bool mbSequence = false;
        SequenceBlock mSequence[kSequenceBlockNum];
        std::vector<KeyFrameCurve> mCurves;
    };

    rMotionList();
    ~rMotionList() override;

    const char* getExtension() override { return "lmt"; }
    // False, holding nothing, for an empty stream, another magic or version
    // and any file whose tables, keys or blocks lie outside it.
    bool load(KxStream* stream) override;
    void unload() override;

    // Motion index, or null when nothing is loaded, the index is past the
    // list or its entry is empty.
    const Motion* getMotion(uint32_t index) const;
    uint32_t getMotionNum() const { return uint32_t(mMotions.size()); }
    bool hasData() const { return mSize != 0; }

private:
    struct BlockDeleter {
        void operator()(uint8_t* p) const;
    };

    bool parse();
    bool parseMotion(uint32_t offset, Motion& motion) const;
    bool parseTrack(const uint8_t* record, bool followOffsets, uint32_t frameCount, nMotionTrack::Track& track) const;
    // The block's bytes at offset when [offset, offset + bytes) lies in it.
    const uint8_t* at(uint64_t offset, uint64_t bytes) const;

    std::unique_ptr<uint8_t, BlockDeleter> mpBlock;
    uint32_t mSize = 0;
    std::vector<Motion> mMotions;
};
