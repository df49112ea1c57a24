#pragma once
#include <cstdint>

class cPrimBuffer;

// One recorded primitive: its state words, sort key, parameter block and
// vertices. Words that hold addresses are native pointers here; the record
// size is not seen outside the tag storage.
struct PrimTag {
    // Word 0: kind (bits 0-4), blend mode (5-15), texture handle (16-25),
    // the producer's bits (26-29); bits 30-31 are cleared on append.
    static constexpr uint32_t kKindMask = 0x1F;
    static constexpr uint32_t kBlendShift = 5;
    static constexpr uint32_t kBlendMask = 0x7FF;
    static constexpr uint32_t kTextureShift = 16;
    static constexpr uint32_t kTextureMask = 0x3FF;
    static constexpr uint32_t kBatchHeaderMask = 0x3FFFFFF;
    static constexpr uint32_t kAppendClearMask = 0x3FFFFFFF;
    // Word 2: scene pass (27-31), depth (12-26), owner (0-11).
    static constexpr uint32_t kPassShift = 27;
    static constexpr uint32_t kDepthShift = 12;
    static constexpr uint32_t kDepthMask = 0x7FFF;
    static constexpr uint32_t kOwnerMask = 0xFFF;
    static constexpr int32_t kMaxDepth = 32766;
    // Word 1 bits that make the recorder attach its parameter block.
    static constexpr uint32_t kParamFlags = 0xF08900A0;

    uint32_t mHeader = 0;
    uint32_t mFlags = 0;
    uint32_t mKey = 0;
    cPrimBuffer* mpBuffer = nullptr;
    const void* const* mpParam = nullptr;
    const uint8_t* mpVertex = nullptr;
    uint32_t mReserved = 0;
    uint32_t mVertexNum = 0;
    uint32_t mIndexNum = 0;
    uint32_t mUnwritten = 0;

    PrimTag() = default;
    // Words 0-8 from their parts (word 9 stays as it is).
    PrimTag(const uint32_t (&header)[2], uint32_t key, cPrimBuffer* buffer, const void* const* param,
            const uint8_t* vertex, uint32_t reserved, uint32_t vertexNum, uint32_t indexNum)
        : mHeader(header[0]), mFlags(header[1]), mKey(key), mpBuffer(buffer), mpParam(param), mpVertex(vertex),
          mReserved(reserved), mVertexNum(vertexNum), mIndexNum(indexNum)
    {}

    uint32_t getKind() const { return mHeader & kKindMask; }
    uint32_t getBlendMode() const { return mHeader >> kBlendShift & kBlendMask; }
    uint32_t getTextureHandle() const { return mHeader >> kTextureShift & kTextureMask; }

    static uint32_t makeKey(uint32_t pass, uint32_t depth, uint32_t owner)
    {
        return (pass & 31) << kPassShift | (depth & kDepthMask) << kDepthShift | (owner & kOwnerMask);
    }
    // Kinds drawn as line strips joined through two invisible vertices.
    static bool isLineKind(uint32_t kind) { return kind == 1 || kind == 9; }
    // Kinds the batch draw can draw: line strips 1 and 9, triangle strips
    // 2-4, 10-13, 17 and 18.
    static bool isDrawableKind(uint32_t kind)
    {
        return (kind >= 1 && kind <= 4) || (kind >= 9 && kind <= 13) || kind == 17 || kind == 18;
    }
    // The index count a primitive of kind with vertexNum vertices takes:
    // vertices + 2 for line strips, for triangle strips the vertices
    // rounded up to even plus a leading and a trailing repeat.
    static uint32_t indexCountFor(uint32_t kind, uint32_t vertexNum)
    {
        return isLineKind(kind) ? vertexNum + 2 : ((vertexNum + 1) & ~1u) + 2;
    }
};

// A sort entry: the tag's key and its index in the tag storage.
struct PrimTagKey {
    uint32_t mKey = 0;
    uint32_t mTag = 0;
    bool operator==(const PrimTagKey&) const = default;
};
static_assert(sizeof(PrimTagKey) == 8, "the sort moves 8-byte entries");
