#pragma once
#include <cstdint>

struct KxHermiteCurve;
class KxProperty;

// Keyed tracks of GUI layouts and the constant values objects are built
// with, applied to reflected properties of their targets.
namespace nGUI {

// Value kinds of tracks and value records.
enum ValueKind : uint8_t {
    VALUE_INT = 1,
    VALUE_FLOAT = 2,
    VALUE_BOOL = 3,
    VALUE_VECTOR = 4, // four floats: vectors and colours
    VALUE_IGNORED_5 = 5,
    VALUE_TEXT = 6,
    VALUE_EVENT = 12, // an event with the key's value
    VALUE_EVENT_NO_VALUE = 15,
    VALUE_BYTE = 17,
    VALUE_WORD = 18,
};

// Interpolation modes of a key.
enum KeyMode : uint8_t {
    KEY_HOLD = 0,
    KEY_COUNTER = 1,
    KEY_TRIGGER = 2, // held, applied only in the frame the playhead passes it
    KEY_LINEAR = 3,
    KEY_COUNTER_4 = 4,
    KEY_CUBIC = 5,
    KEY_EASE_IN = 6,
    KEY_EASE_OUT = 7,
    KEY_CURVE = 8,
};

struct AnimKey {
    // Bits 0-23 the frame, 24-31 the mode.
    uint32_t mFrameMode = 0;
    // Easing of mode 8.
    const KxHermiteCurve* mpCurve = nullptr;

    uint32_t getFrame() const { return mFrameMode & 0xFFFFFF; }
    uint32_t getMode() const { return mFrameMode >> 24; }
};

// A track as the evaluator reads it: one value per key, laid out by kind
// (s32, f32, one byte for bools, four f32, a text pointer; events and other
// kinds a 32-bit word).
struct AnimTrack {
    uint8_t mKind = 0;
    uint8_t mKeyNum = 0;
    const AnimKey* mpKeys = nullptr;
    const void* mpValues = nullptr;
};

// One track playing on one target property; mKeyIndex caches the key found
// last so that playing forward does not search from the start.
struct TrackPlayback {
    const AnimTrack* mpTrack = nullptr;
    uint32_t mKeyIndex = 0;
    const KxProperty* mpProperty = nullptr;
};

// A constant value of a layout: the kind and its stored bytes (a 32-bit
// word, four floats, or a text pointer for texts).
struct ValueRecord {
    uint8_t mKind = 0;
    const void* mpValue = nullptr;
};

// Bytes one value of the kind takes in a track's value table.
uint32_t getValueStride(uint32_t kind);

// Float to 32-bit integer by truncation; NaN and values outside the range
// give 0x80000000.
int32_t toInt(float value);

// Evaluates the track at time and sets the target property; previous is the
// time of the last call (for trigger keys). A single-key track applies only
// when forced, unless it is an event track.
void applyTrack(float time, float previous, TrackPlayback& playback, bool force);

// Sets the property from a constant value record.
void applyValue(const KxProperty& target, const ValueRecord& record);

// 30 frames per second for frame mode 1, 60 for any other.
uint32_t getFrameRate(uint32_t frameMode);

} // namespace nGUI
