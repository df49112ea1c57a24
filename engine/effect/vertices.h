#pragma once
#include <cstdint>

#include "engine/effect/effect_block.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

// A vertices resource ("vts"): a block of 16-byte vertex records (x, y, z
// and a word the program does not read) kept byte for byte; the simple
// effect places one particle at each.
class rVertices : public cResource {
    KX_DTI_DECLARE(rVertices)

public:
    static constexpr uint32_t kVersion = 0x20080811;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kVertexSize = 16;
    static constexpr uint32_t kAttr = 22;

    rVertices();
    ~rVertices() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "vts"; }
    // False, keeping nothing, for an empty or short stream, another magic or
    // version, a data size of 0 or past the file, or more vertices than the
    // data holds.
    bool load(KxStream* stream) override;
    // True when every byte was written.
    bool save(KxStream* stream) override;
    void unload() override;

    // The data size plus the resource object.
    uint32_t getResourceSize() const;
    uint32_t getVertexNum() const { return mVertexNum; }
    uint32_t getDataSize() const { return mData.size(); }
    const uint8_t* getData() const { return mData.data(); }
    // The position of vertex i; zero past the count.
    KxVector3 getVertex(uint32_t i) const;

private:
    EffectBlock mData;
    uint32_t mVertexNum = 0;
};
