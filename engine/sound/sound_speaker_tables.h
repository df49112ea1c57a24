#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/vector.h"

class KxStreamWriter;

// The speaker-set records that the request tables carry. Index fields keep
// the values of the file (saves write them back unchanged); the pointers
// beside them are resolved by the loader after it checked every index.
struct SoundSpeakerCurvePoint {
    float mAngle; // fraction of pi
    float mLevel; // decibels
};

struct SoundSpeakerCurve {
    uint32_t mPointNum = 0;
    float mZeroLevel = 0.0f; // decibels at angle 0
    float mPiLevel = 0.0f;   // decibels at angle pi
    uint32_t mPointIndex = 0;
    const SoundSpeakerCurvePoint* mpPoints = nullptr;

    // The points that exist: none when the index is -1.
    std::span<const SoundSpeakerCurvePoint> points() const { return {mpPoints, mpPoints ? mPointNum : 0u}; }
};

struct SoundSpeaker {
    KxVector3 mPosition;
    KxVector3 mAngle; // radians about x, y, z
    uint32_t mCurveIndex = 0;
    const SoundSpeakerCurve* mpCurve = nullptr;
};

struct SoundSpeakerSet {
    uint32_t mCoordinate = 0; // 0 listener, 1 world, 2 object, 3 object facing the listener
    uint32_t mSpeakerNum = 0;
    uint32_t mSpeakerIndex = 0;
    const SoundSpeaker* mpSpeakers = nullptr;

    // Null when the index is not below the count or the set has no speakers.
    const SoundSpeaker* getSpeaker(uint32_t index) const
    {
        return mpSpeakers && index < mSpeakerNum ? &mpSpeakers[index] : nullptr;
    }
};

// The four speaker tables of a request table (sets, speakers, directional
// curves, curve points) as read from its block, with the header's offsets
// kept so that a save writes the same layout.
class cSoundSpeakerTables {
public:
    enum Table : uint32_t { SET, SPEAKER, CURVE, POINT, kTableNum };
    static constexpr uint32_t kRecordSize[kTableNum] = {12, 28, 16, 8};
    // A header offset, or an index, that names nothing.
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // Reads the tables at the given header offsets; false when a table with
    // records has no offset, a table leaves the block, or an index leaves
    // its table.
    bool load(std::span<const uint8_t> block, const uint32_t counts[kTableNum], const uint32_t offsets[kTableNum]);
    // The same with the four counts and the four offsets read from the
    // block's header at the given places.
    bool loadFromHeader(std::span<const uint8_t> block, uint32_t countsAt, uint32_t offsetsAt);
    void clear();

    uint32_t getCount(Table table) const;
    // A table is written when the file had it.
    bool isPresent(Table table) const { return mbPresent[table]; }
    // The set of a request's index: null for -1; false when out of range.
    bool resolveSet(uint32_t index, const SoundSpeakerSet** out) const;
    // Identity used for the header reference of a table.
    const void* getReferenceKey(Table table) const { return &mbPresent[table]; }
    // The header offset of a table as loaded, kNone when absent.
    uint32_t getOffset(Table table) const { return mOffsets[table]; }
    // Writes the four header offsets: a reference for each present table,
    // -1 for the others.
    void writeReferences(KxStreamWriter& writer) const;
    // Places each present table's reference and writes its records.
    void save(KxStreamWriter& writer) const;

private:
    std::vector<SoundSpeakerSet> mSets;
    std::vector<SoundSpeaker> mSpeakers;
    std::vector<SoundSpeakerCurve> mCurves;
    std::vector<SoundSpeakerCurvePoint> mPoints;
    bool mbPresent[kTableNum] = {};
    uint32_t mOffsets[kTableNum] = {kNone, kNone, kNone, kNone};
};
