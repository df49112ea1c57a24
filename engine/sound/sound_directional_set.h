#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

// The directional curves ("sdsr") that requests name by id: the gain by the
// angle between a source's facing and the listener, as a fraction of pi.
// Files are untrusted: every offset and id is checked before the set
// replaces what it held.
class rSoundDirectionalSet : public cResource {
    KX_DTI_DECLARE(rSoundDirectionalSet)

public:
    static constexpr uint32_t kMagic = 0x52534453; // "SDSR"
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kEntrySize = 12;
    static constexpr uint32_t kCurveSize = 20;
    static constexpr uint32_t kPointSize = 8;
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kMaxId = 65534;

    rSoundDirectionalSet();

    const char* getExtension() override { return "sdsr"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // The gain of the id's curve at the angle fraction; 1 for an id the set
    // does not hold or an entry without a curve.
    float evaluate(uint32_t id, float angle) const;

    uint32_t getEntryNum() const { return static_cast<uint32_t>(mEntries.size()); }

private:
    struct Entry {
        uint32_t mId;
        uint32_t mReserved;
        uint32_t mCurve; // index into mCurves, or kNone
    };
    struct Curve {
        uint32_t mPointNum;
        float mZeroValue;
        float mPiValue;
        uint32_t mReserved;
        uint32_t mPointOffset; // in the block, or kNone
    };

    const Entry* findEntry(uint32_t id) const;

    std::vector<Entry> mEntries;
    std::vector<Curve> mCurves;
    std::vector<uint8_t> mBlock;
    std::vector<uint16_t> mIdIndex;
};
