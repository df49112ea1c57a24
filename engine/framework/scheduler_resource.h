#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"

// A timeline resource ("sdl"): tracks that create units, find systems and
// objects, and key frames for reflected properties of those objects. It
// only holds the file; uScheduler binds and plays it. The file is read as
// one block and every offset, count and index is checked at load; the
// block stays as read and is reached through checked accessors.
class rScheduler : public cResource {
    KX_DTI_DECLARE(rScheduler)

public:
    static constexpr uint32_t kVersion = 22;
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kTrackSize = 32;

    // Track kinds.
    enum Kind : uint8_t {
        KIND_LABEL = 1,
        KIND_UNIT = 2,
        KIND_SYSTEM = 3,
        KIND_NONE = 4,
        KIND_REFERENCE = 5,
        KIND_S32 = 6,
        KIND_S64 = 7,
        KIND_VECTOR = 8,
        KIND_F32 = 9,
        KIND_F64 = 10,
        KIND_BOOL = 11,
        KIND_OBJECT = 12,
        KIND_RESOURCE = 13,
        KIND_TEXT = 14,
        KIND_EVENT = 15,
        KIND_MATRIX = 16,
    };
    // Key modes (bits 24-31 of a key).
    enum KeyMode : uint32_t {
        MODE_STEP = 0,
        MODE_COUNT = 1,
        MODE_EVENT = 2,
        MODE_LINEAR = 3,
        MODE_COUNT2 = 4,
        MODE_SMOOTH = 5,
    };
    static constexpr uint32_t kKeyFrameMask = 0xFFFFFF;

    // One track as checked at load.
    struct Track {
        uint8_t mKind = 0;
        uint8_t mPropertyType = 0;
        uint16_t mKeyCount = 0;
        // Unit tracks: the move line; reference and property tracks: the
        // owner track.
        uint32_t mLineOrOwner = 0;
        // In the text area; none without a name.
        const char* mpName = nullptr;
        // Unit and system tracks: the class; none when not registered.
        const KxDTI* mpClass = nullptr;
        // Property tracks on array properties: the element.
        uint32_t mElementIndex = 0;
        uint64_t mGroupMask = 0;
        // Offsets of the key and value tables in the block; 0 = none.
        uint32_t mKeyOffset = 0;
        uint32_t mValueOffset = 0;
        // Kinds 13 and 14: the first of the track's resolved values.
        uint32_t mFirstResolved = 0;
    };

    rScheduler();
    ~rScheduler() override;

    const char* getExtension() override { return "sdl"; }
    // Reads and checks the whole file; false (holding nothing) for a file
    // of another magic or version, or whose tables leave the file.
    bool load(KxStream* stream) override;
    // Nothing: the block lives until the next load or the destructor.
    void unload() override;

    virtual uint32_t getTrackNum();
    // Header bits 0-23.
    virtual uint32_t getFrameNum();
    // Header bit 24: keys are evaluated at whole frames.
    virtual bool getFloorFrame();
    const Track* getMarkerTrack() const;
    const Track* getTrack(uint32_t i) const { return i < mTrackCount ? &mpTracks[i] : nullptr; }
    // The index of a track of this resource.
    uint32_t indexOf(const Track* track) const { return static_cast<uint32_t>(track - mpTracks.get()); }

    // Key i of a track: frame in bits 0-23, mode in 24-31 (0 past the end).
    uint32_t getKey(const Track& track, uint32_t i) const;
    static uint32_t keyFrame(uint32_t key) { return key & kKeyFrameMask; }
    static uint32_t keyMode(uint32_t key) { return key >> 24; }
    // Bytes of one value of a kind; 0 for kinds without values.
    static uint32_t valueSize(uint32_t kind);
    // Value i of a property track, read as its kind stores it; zero past
    // the end.
    uint32_t valueU32(const Track& track, uint32_t i) const;
    int64_t valueS64(const Track& track, uint32_t i) const;
    float valueF32(const Track& track, uint32_t i, uint32_t component = 0) const;
    double valueF64(const Track& track, uint32_t i) const;
    KxVector4 valueVector(const Track& track, uint32_t i) const;
    KxMatrix44 valueMatrix(const Track& track, uint32_t i) const;
    // Kind 13: the resource got at load (none for 0 or an unknown class).
    cResource* valueResource(const Track& track, uint32_t i) const;
    // Kind 14: the text (none for 0).
    const char* valueText(const Track& track, uint32_t i) const;

private:
    // The value's bytes, or null when the track has no such value.
    const uint8_t* valueAt(const Track& track, uint32_t i) const;
    // A zero-terminated text at offset of the text area; null when the
    // text leaves it.
    const char* textAt(uint32_t offset) const;
    bool parse();
    void releaseBlock();

    // The file as read.
    std::unique_ptr<uint8_t[]> mpBlock;
    uint32_t mSize = 0;
    uint32_t mTextOffset = 0;
    uint32_t mFrameWord = 0;
    uint32_t mMarkerTrack = 0;
    std::unique_ptr<Track[]> mpTracks;
    uint32_t mTrackCount = 0;
    // Resolved values of kinds 13 (resources, one reference each) and 14.
    std::unique_ptr<const void*[]> mpResolved;
    uint32_t mResolvedCount = 0;
};
