#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/framework/motion_track.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class rCameraList;

// Where a key-framed track sits in a camera list and how far it has been
// read: the track header's offset in the file, the key data's offset (0 for
// none), the header's word at offset 4, the frame last asked for, and the
// codec's cursor on the track the list resolved at load.
struct cTrackCursor {
    const rCameraList* mpList = nullptr;
    uint32_t mHeader = 0;
    uint32_t mKeyData = 0;
    uint32_t mKeyCount = 0;
    float mTime = 0.0f;
    // The list's load count the cursor's track belongs to.
    uint32_t mLoadCount = 0;
    bool mbScalar = false;
    nMotionTrack::TrackCursor mCursor;
    nMotionTrack::FloatTrackCursor mFloatCursor;

    // A vector (or quaternion) track at header offset.
    void initVector(const rCameraList* list, uint32_t header);
    // A scalar track at header offset.
    void initScalar(const rCameraList* list, uint32_t header);
    // The track's value at the frame; (0, 0, 0, 1) or 0 for no track.
    KxVector4 evalVector(float frame);
    float evalScalar(float frame);
};

// A camera list resource ("lcm"): numbered cuts, each a camera take with
// key-framed eye, target, rotation and field of view. The file stays as
// read and its offsets stay offsets: every cut, cut field, track header and
// key-data offset is checked at load to lie inside the file and is reached
// through checked accessors; each cut's tracks are resolved then with the
// motion key-frame codec, which never reads past their keys.
class rCameraList : public cResource {
    KX_DTI_DECLARE(rCameraList)

public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kHeaderSize = 8;
    // A cut record up to the end of its field-of-view track header.
    static constexpr uint32_t kCutSize = 172;
    static constexpr uint32_t kVectorTrackSize = 36;
    static constexpr uint32_t kScalarTrackSize = 20;
    // Offsets of the cut's fields.
    static constexpr uint32_t kFrameCountField = 32;
    static constexpr uint32_t kFovTypeField = 36;
    static constexpr uint32_t kPositionTrack = 44;
    static constexpr uint32_t kTargetTrack = 80;
    static constexpr uint32_t kRotationTrack = 116;
    static constexpr uint32_t kFovTrack = 152;
    // Offsets inside a track header.
    static constexpr uint32_t kKeyCountField = 4;
    static constexpr uint32_t kVectorKeyField = 12;
    static constexpr uint32_t kVectorConstantField = 16;
    static constexpr uint32_t kVectorSecondField = 32;
    static constexpr uint32_t kScalarConstantField = 8;
    static constexpr uint32_t kScalarKeyField = 16;

    // One cut, read in place, with its tracks resolved.
    class Cut {
    public:
        Cut(const rCameraList* list, uint32_t offset) : mpList(list), mOffset(offset) {}
        // Resolves the four tracks; false when one cannot be read.
        bool resolve();
        uint32_t getFrameCount() const;
        uint32_t getFovType() const;
        // Track header offsets in the file.
        uint32_t getTrack(uint32_t field) const { return mOffset + field; }
        // The tracks at a frame, each with a fresh cursor.
        KxVector4 getPosition(float frame) const;
        KxVector4 getTarget(float frame) const;
        KxVector4 getRotation(float frame) const;
        float getFov(float frame) const;

        // The resolved track at a header offset of this cut; null for none.
        const nMotionTrack::Track* findVectorTrack(uint32_t header) const;
        const nMotionTrack::FloatTrack* findFovTrack(uint32_t header) const;

    private:
        KxVector4 evalVector(uint32_t field, float frame) const;

        const rCameraList* mpList;
        uint32_t mOffset;
        // Position, target and rotation.
        nMotionTrack::Track mTracks[3];
        nMotionTrack::FloatTrack mFov;
    };

    rCameraList();
    ~rCameraList() override;

    const char* getExtension() override { return "lcm"; }
    // False, holding nothing, for another magic or version, for a cut, cut
    // field, track header or key-data offset outside the file, or for a
    // track the codec cannot resolve (a vector format above 15, keys that do
    // not end with a span-0 key inside the file, fewer per-frame keys than
    // the cut's frames, a quantised track without its block).
    bool load(KxStream* stream) override;
    void unload() override;

    // Cut n, or null when nothing is loaded, n is past the list or the
    // cut's offset is 0.
    const Cut* getCut(uint32_t n) const;
    uint32_t getCutNum() const { return uint32_t(mCuts.size()); }
    bool hasData() const { return mSize != 0; }
    // Changes with every load and unload: cursors made before read again.
    uint32_t getLoadCount() const { return mLoadCount; }

    // Checked reads at a file offset: zeros outside the file.
    uint8_t read8(uint32_t offset) const;
    uint32_t read32(uint32_t offset) const;
    float readF32(uint32_t offset) const;
    uint32_t getSize() const { return mSize; }
    // The resolved tracks whose header lies at a file offset; null for none.
    const nMotionTrack::Track* findVectorTrack(uint32_t header) const;
    const nMotionTrack::FloatTrack* findFovTrack(uint32_t header) const;

private:
    bool parse();

    std::unique_ptr<uint8_t[]> mpBlock;
    uint32_t mSize = 0;
    uint32_t mLoadCount = 0;
    // One entry per cut number; offset 0 for none.
    std::vector<Cut> mCuts;
};
