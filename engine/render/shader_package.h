#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

namespace nDraw {
struct ShaderProgram;
}
namespace platform::gfx {
class Shader;
class VertexDeclaration;
} // namespace platform::gfx

// A package of compiled shader variants ("spkg", a shader cache below
// "sc"): hash nodes {key, second key, next, record} chained from 4096
// buckets chosen by the key's low 12 bits, each naming a shader record,
// which becomes a program over the package's own device shaders and
// declarations. Read from a file or built in memory (tools and tests);
// owns its programs and device objects. Lookups go through two tables
// built beside the chains (by key, and by key and second key), each
// holding what the first matching node of the key's chain names: the
// file's buckets use only the key's low bits, so its chains grow long.
class rShaderPackage : public cResource {
    KX_DTI_DECLARE(rShaderPackage)

public:
    static constexpr uint32_t kBucketCount = 4096;
    static constexpr uint32_t kBucketMask = kBucketCount - 1;
    // Record word bit: the node is not found by the one-key lookup.
    static constexpr uint32_t kHiddenBit = 0x80000000;
    // File layout: the 36-byte header, the table block, the body of code.
    static constexpr uint32_t kMagic = 0x004B5053;
    static constexpr uint32_t kHeaderSize = 36;
    static constexpr uint32_t kMaxFileSize = 64u << 20;
    // Table block: seven table offsets, the buckets, the shader records.
    static constexpr uint32_t kArrayAOffset = 0, kArrayBOffset = 4, kLayoutsOffset = 8, kVertexOffset = 12;
    static constexpr uint32_t kPixelOffset = 16, kGeometryOffset = 20, kNodesOffset = 24;
    static constexpr uint32_t kBuckets = 28;
    static constexpr uint32_t kRecords = kBuckets + 4 * kBucketCount;
    static constexpr uint32_t kRecordSize = 36, kNodeSize = 16, kShaderEntrySize = 12, kLayoutEntrySize = 24;
    // A shader entry whose first word is below this carries no code.
    static constexpr uint32_t kCodeThreshold = 1024;

    struct Node {
        uint32_t mKey = 0;
        uint32_t mSecondKey = 0;
        uint32_t mNext = 0;
        uint32_t mRecord = 0;
    };
    // What two caches' copies of one variant are compared by: the code
    // hash words of both stages and the program's words.
    struct DataRecord {
        uint32_t mHash[2] = {};
        std::vector<uint32_t> mWords;
        bool operator==(const DataRecord&) const = default;
    };

    rShaderPackage();
    ~rShaderPackage() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override;
    // False, with nothing kept, on a malformed file (any offset, index or
    // chain outside its table, a chain that loops, a name hash the shader
    // system does not know, code the device would refuse, a size other
    // than the header's); needs a shader system.
    bool load(KxStream* stream) override;
    void unload() override;

    // The program of key: none for key 0, no node, or a node hidden from
    // the one-key lookup.
    nDraw::ShaderProgram* findShader(uint32_t key) const;
    // The program whose node matches both keys; none when both are 0.
    nDraw::ShaderProgram* findShader(uint32_t key, uint32_t secondKey) const;
    // Adds a variant and takes the program over; false (the program stays
    // the caller's) when the pair is there already.
    bool addProgram(uint32_t key, uint32_t check, nDraw::ShaderProgram* program, DataRecord data);
    // The data record of the first node of that key, or none.
    const DataRecord* findData(uint32_t key) const;

    uint32_t getNodeNum() const { return uint32_t(mNodes.size()); }
    const Node& getNode(uint32_t i) const { return mNodes[i]; }
    // The data record of a node's record word; an empty one when the node
    // names none.
    const DataRecord& getData(uint32_t record) const;
    uint32_t getRecordNum() const { return uint32_t(mPrograms.size()); }

private:
    static constexpr uint32_t kNoRecord = 0xFFFFFFFF;
    // Lookup table entries: open addressing, probed from a multiplicative
    // hash; key 0 (with second key 0) marks a free entry, as neither form
    // looks it up. A hidden node's key entry holds no program.
    struct KeyEntry {
        uint32_t mKey = 0;
        uint32_t mRecord = kNoRecord;
        nDraw::ShaderProgram* mpProgram = nullptr;
    };
    struct PairEntry {
        uint32_t mKey = 0;
        uint32_t mSecondKey = 0;
        nDraw::ShaderProgram* mpProgram = nullptr;
    };
    static constexpr uint32_t kMinIndexSize = 16;

    bool loadFile(const std::vector<uint8_t>& bytes);
    // Fills both tables from the chains, walking each bucket's chain in
    // order (at most as many steps as there are nodes), so a key's first
    // node wins as in a chain walk.
    void buildIndex();
    // Where key (and secondKey in the pair table) is, or the free entry
    // where it goes.
    uint32_t keySlot(uint32_t key) const;
    uint32_t pairSlot(uint32_t key, uint32_t secondKey) const;
    // Puts the node's record into both tables; over an earlier node of
    // the same key(s) only when replace is set (a node added at a chain's
    // head).
    void indexNode(const Node& node, bool replace);

    uint32_t mBuckets[kBucketCount] = {};
    std::vector<Node> mNodes;
    // Both tables have the same power-of-two size, at least twice the
    // node count; mIndexShift maps a hash onto it.
    std::vector<KeyEntry> mKeyIndex;
    std::vector<PairEntry> mPairIndex;
    uint32_t mIndexShift = 0;
    std::vector<nDraw::ShaderProgram*> mPrograms;
    std::vector<DataRecord> mData;
    std::vector<platform::gfx::Shader*> mShaders;
    std::vector<platform::gfx::VertexDeclaration*> mDeclarations;
    // The header's counts.
    uint16_t mShaderNum = 0;
    uint16_t mVertexShaderNum = 0;
    uint16_t mPixelShaderNum = 0;
    uint16_t mGeometryShaderNum = 0;
    uint16_t mInputLayoutNum = 0;
    uint32_t mShaderTableNum = 0;
    uint32_t mBodySize = 0;
};
