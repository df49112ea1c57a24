#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

// One compiled variant in a file of its own (under "sc", named after its
// check word and key), loaded when dynamic shader loading finds a variant
// missing: the key, the check word, six stage blobs (a blob is the code's
// hash word followed by its tokens; an empty one is absent) and the stream
// layout block (four layout ids and the declaration key seed). So far the
// record only; reading the file comes with the shader files.
class rShaderCache : public cResource {
    KX_DTI_DECLARE(rShaderCache)

public:
    // State bits: loaded, and loading finished (with or without success).
    static constexpr uint32_t kStateLoaded = 0x01;
    static constexpr uint32_t kStateFinished = 0x10;
    static constexpr uint32_t kStageCount = 6;
    static constexpr uint32_t kLayoutWords = 5;

    rShaderCache();
    ~rShaderCache() override;

    // Loaded, or failed: the wait for it is over.
    bool isFinished() const { return (getState() & (kStateLoaded | kStateFinished)) != 0; }

    uint32_t mKey = 0;
    uint32_t mCheck = 0;
    std::vector<uint8_t> mBlob[kStageCount];
    uint32_t mLayout[kLayoutWords] = {};
};
