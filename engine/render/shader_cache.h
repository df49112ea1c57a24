#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

class KxStream;

// One compiled variant in a file of its own (under "sc", named after its
// check word and key), loaded when dynamic shader loading finds a variant
// missing: the key, the check word, six stage blobs (a blob is the code's
// hash word followed by its tokens; an empty one is absent) and the stream
// layout block (four layout ids and the declaration key seed). The file
// carries the shader request it was compiled for; it is kept only when the
// running shader system still resolves that request to the same key and
// the same digest.
class rShaderCache : public cResource {
    KX_DTI_DECLARE(rShaderCache)

public:
    // State bits: loaded, and loading finished (with or without success).
    static constexpr uint32_t kStateLoaded = 0x01;
    static constexpr uint32_t kStateFinished = 0x10;
    static constexpr uint32_t kStageCount = 6;
    static constexpr uint32_t kLayoutWords = 5;
    // File layout: magic "SCH\0", two format words, the layout ids from 20,
    // the seed at 36, six block offsets 12 bytes apart from 52, the digest
    // from 116 and the request from 136. A block is its byte count and the
    // bytes.
    static constexpr uint32_t kMagic = 0x00484353;
    static constexpr uint16_t kVersion = 16437;
    static constexpr uint16_t kHeaderWord = 36;
    static constexpr uint32_t kLayoutOffset = 20;
    static constexpr uint32_t kSeedOffset = 36;
    static constexpr uint32_t kBlockSlots = 52;
    static constexpr uint32_t kBlockSlotSize = 12;
    static constexpr uint32_t kDigestOffset = 116;
    static constexpr uint32_t kRequestOffset = 136;
    static constexpr uint32_t kRequestFixed = 48;
    static constexpr uint32_t kMaxFileSize = 16u << 20;

    rShaderCache();
    ~rShaderCache() override;

    const char* getExtension() override;
    // False, with nothing kept, on a malformed file, a name the shader
    // system does not know, a request it no longer produces or a digest
    // that differs; needs a shader system.
    bool load(KxStream* stream) override;
    void unload() override;

    // Loaded, or failed: the wait for it is over.
    bool isFinished() const { return (getState() & (kStateLoaded | kStateFinished)) != 0; }

    uint32_t mKey = 0;
    uint32_t mCheck = 0;
    std::vector<uint8_t> mBlob[kStageCount];
    uint32_t mLayout[kLayoutWords] = {};
};
