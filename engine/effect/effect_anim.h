#pragma once
#include <cstdint>

#include "engine/effect/effect_block.h"
#include "engine/framework/resource.h"

// An effect animation ("ean"): one block of texture-animation records and
// their pattern arrays, kept byte for byte for the particle kinds and the 2D
// sprites, with a 24-bit header value and a flag written back as read.
class rEffectAnim : public cResource {
    KX_DTI_DECLARE(rEffectAnim)

public:
    static constexpr uint32_t kVersion = 0x20120224;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kAttr = 22;
    static constexpr uint32_t kValueMask = 0x00FFFFFF;

    rEffectAnim();
    ~rEffectAnim() override;

    const char* getExtension() override { return "ean"; }
    // False, keeping nothing, for an empty or short stream, another magic or
    // version, a data size of 0 or one past the file.
    bool load(KxStream* stream) override;
    // The header (flag written as 1 or 0) and the data; true when every
    // byte was written.
    bool save(KxStream* stream) override;
    void unload() override;

    // A zeroed data block; false (size 0) for 0 bytes or a failed allocation.
    bool allocData(uint32_t size);

    uint32_t getDataSize() const { return mData.size(); }
    const uint8_t* getData() const { return mData.data(); }
    uint32_t getHeaderValue() const { return mHeaderValue; }
    bool getHeaderFlag() const { return mbHeaderFlag; }

private:
    uint32_t mHeaderValue = 0;
    bool mbHeaderFlag = false;
    EffectBlock mData;
};
