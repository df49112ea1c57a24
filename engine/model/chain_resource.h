#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/framework/resource.h"

// Chain data of the joint-chain unit ("chn"): one opaque block that the
// unit interprets, and the setting word whose low byte is its chain count.
class rChain : public cResource {
    KX_DTI_DECLARE(rChain)

public:
    static constexpr uint32_t kMagic = 0x004E4843; // "CHN\0"
    static constexpr uint32_t kVersion = 0x80618;
    static constexpr uint32_t kHeaderBytes = 16;
    // The unit reads one entry of this size per chain at the block's start.
    static constexpr uint32_t kChainEntryBytes = 32;

    // Takes the main system's frame timer as the creation-time word.
    rChain();
    ~rChain() override;

    const char* getExtension() override { return "chn"; }
    // False for a wrong magic or version, for a data size the file cannot
    // hold, for data too small for one entry per chain of the setting byte,
    // and for a file that ends early; a refused file keeps no block.
    bool load(KxStream* stream) override;
    // Drops the data block.
    void unload() override;

    uint32_t getChainNum() const { return mSetting & 0xFF; }
    std::span<const uint8_t> getData() const { return mData; }
    uint32_t getCreateTime() const { return mCreateTime; }

    uint32_t mMagic = kMagic;
    uint32_t mVersion = kVersion;
    uint32_t mDataSize = 0;
    uint32_t mSetting = 0;

private:
    std::vector<uint8_t> mData;
    uint32_t mCreateTime = 0;
};
