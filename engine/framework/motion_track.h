#pragma once
#include <cstdint>
#include <span>

#include "engine/math/vector.h"

// The key-frame codec of motion tracks: the key formats, the quantisation of
// each, how a frame maps to a pair of keys and how the pair interpolates.
// Track views point into a loaded file (the motion list or camera list that
// resolved and checked them); the codec never reads past a track's keys,
// whatever the frame.
namespace nMotionTrack {

// Sizes of the file records.
constexpr uint32_t kTrackSize = 36;
constexpr uint32_t kFloatTrackSize = 20;
constexpr uint32_t kDequantSize = 32;
// Fields of a vector track record.
constexpr uint32_t kTrackFormatField = 0;
constexpr uint32_t kTrackKindField = 1;
constexpr uint32_t kTrackJointTypeField = 2;
constexpr uint32_t kTrackJointNoField = 3;
constexpr uint32_t kTrackWeightField = 4;
constexpr uint32_t kTrackKeyField = 12;
constexpr uint32_t kTrackConstantField = 16;
constexpr uint32_t kTrackDequantField = 32;
// Fields of a float track record.
constexpr uint32_t kFloatTrackBaseField = 8;
constexpr uint32_t kFloatTrackRangeField = 12;
constexpr uint32_t kFloatTrackKeyField = 16;

constexpr uint32_t kVectorFormatNum = 16;
constexpr uint32_t kFloatFormatNum = 6;

// What a track animates (its kind byte).
enum TrackKind : uint8_t {
    KIND_JOINT_ROTATION = 0,
    KIND_JOINT_TRANSLATION = 1,
    KIND_JOINT_SCALE = 2,
    KIND_ROOT_ROTATION = 3,
    KIND_ROOT_TRANSLATION = 4,
};

// Key size in bytes of a vector format below kVectorFormatNum; 0 for the
// formats without keys (0, 1, 2 and 10).
uint32_t getKeySize(uint8_t format);
uint32_t getFloatKeySize(uint8_t format);
// Formats 8 and 9 carry no span: one key per frame of the motion.
bool isPerFrameFormat(uint8_t format);
// Formats whose keys need the dequantisation block.
bool needsDequant(uint8_t format);
// The span of a key of a keyed vector or float format.
uint32_t readSpan(uint8_t format, const uint8_t* key);
uint32_t readFloatSpan(uint8_t format, const uint8_t* key);

// A resolved vector track: its 36-byte record, its first key (null for
// none), how many keys may be read and its dequantisation block (null for
// none). mKeyNum counts the keys up to and including the span-0 key, or
// the motion's frame count for the per-frame formats.
struct Track {
    const uint8_t* mpRecord = nullptr;
    const uint8_t* mpKey = nullptr;
    uint32_t mKeyNum = 0;
    const uint8_t* mpDequant = nullptr;

    uint8_t getFormat() const { return mpRecord[kTrackFormatField]; }
    uint8_t getKind() const { return mpRecord[kTrackKindField]; }
    uint8_t getJointType() const { return mpRecord[kTrackJointTypeField]; }
    uint8_t getJointNo() const { return mpRecord[kTrackJointNoField]; }
    float getWeight() const;
    KxVector4 getConstant() const;
};

// A resolved float track (camera motions): its 20-byte record, first key
// and readable key count as for Track.
struct FloatTrack {
    const uint8_t* mpRecord = nullptr;
    const uint8_t* mpKey = nullptr;
    uint32_t mKeyNum = 0;

    uint8_t getFormat() const { return mpRecord[0]; }
    float getBase() const;
    float getRange() const;
};

// Where a user of a track stands: the key holding the last frame asked for
// (an index into the track's keys) and the frame that key starts at.
struct TrackCursor {
    const Track* mpTrack = nullptr;
    float mStart = 0.0f;
    uint32_t mKey = 0;
    float mWeight = 0.0f;
};

struct FloatTrackCursor {
    const FloatTrack* mpTrack = nullptr;
    float mStart = 0.0f;
    uint32_t mKey = 0;
};

// Resolves the track whose record lies in file, its offsets counted from
// the file's start (0: none). False when the format is above 15, a key or
// the dequantisation block lies outside the file, the keys do not end with
// a span-0 key inside it, a per-frame track holds fewer keys than
// frameCount, or a quantised track with keys has no dequantisation block.
bool resolveTrack(std::span<const uint8_t> file, const uint8_t* record, uint32_t frameCount, Track& track);
// The same for a float track; format 1 holds one key per frame.
bool resolveFloatTrack(std::span<const uint8_t> file, const uint8_t* record, uint32_t frameCount, FloatTrack& track);

void initTrackCursor(TrackCursor& cursor, const Track* track);
// The track's value at the frame; moves the cursor to the key holding it.
// (0, 0, 0, 1) without a track.
KxVector4 evalTrack(TrackCursor& cursor, float frame);
void initFloatTrackCursor(FloatTrackCursor& cursor, const FloatTrack* track);
// 0 without a track.
float evalFloatTrack(FloatTrackCursor& cursor, float frame);

// One key decoded alone, as at t = 0 (dequant may be null for the formats
// that do not need it).
KxVector4 decodeKey(uint8_t format, const uint8_t* key, const uint8_t* dequant);

} // namespace nMotionTrack
