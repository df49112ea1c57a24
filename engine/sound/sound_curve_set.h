#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

// The distance curves ("scsr") that requests name by entry number: per
// entry up to three curves, one for each kind the sound system asks for.
// Values are gain factors. Files are untrusted: every offset and index is
// checked before the set replaces what it held.
class rSoundCurveSet : public cResource {
    KX_DTI_DECLARE(rSoundCurveSet)

public:
    static constexpr uint32_t kMagic = 0x52534353; // "SCSR"
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kEntrySize = 8;
    static constexpr uint32_t kCurveHeadSize = 16;
    static constexpr uint32_t kPointSize = 8;
    static constexpr uint32_t kKindNum = 3;

    rSoundCurveSet();

    const char* getExtension() override { return "scsr"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // The gain of the entry's curve of the kind at the distance; 1 when
    // nothing is loaded, the entry is out of range or has no such curve.
    float evaluate(uint32_t kind, uint32_t entryIndex, float distance) const;

    uint32_t getEntryNum() const { return static_cast<uint32_t>(mEntries.size()); }
    uint32_t getCurveNum() const { return static_cast<uint32_t>(mCurves.size()); }

private:
    struct Entry {
        uint16_t mReserved;
        int16_t mCurve[kKindNum]; // negative: none
    };
    struct Curve {
        uint32_t mPointNum;
        float mMaxDistance;
        float mZeroValue;
        float mMaxValue;
        uint32_t mOffset; // of its head in the block
    };

    std::vector<Entry> mEntries;
    std::vector<Curve> mCurves;
    std::vector<uint8_t> mBlock;
};
