#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class KxStreamReader;

// The mesh of a collision body that deforms with its owner model ("dsc"):
// rest positions with four bone indices and weights per vertex, triangles
// with attribute records, the bones' inverse bind matrices, the map from the
// model's joint numbers to bones and the parts' triangle lists. Loaded under
// the path of the owner's model resource and shared by reference count.
class rDynamicSbc : public cResource {
    KX_DTI_DECLARE(rDynamicSbc)

public:
    static constexpr uint32_t kMagic = 0x63627364; // "dsbc"
    static constexpr uint32_t kVersion = 0x77CF9370;
    static constexpr uint32_t kAttr = 18;
    static constexpr uint32_t kBoneMapSize = 256;
    static constexpr uint8_t kNoBone = 255;

    // Three vertex numbers and an attribute record number.
    struct Triangle {
        uint16_t mVertex[3];
        uint16_t mAttribute;
    };
    // The attribute word, then seven values the hit records hand out.
    struct Attribute {
        uint32_t mWord[8];
    };
    struct BoneSet {
        uint8_t mIndex[4];
    };
    // The inverse bind matrix (rows, translation in row 3) and 16 bytes
    // kept as read.
    struct Bone {
        KxMatrix44 mInvBind;
        uint8_t mExtra[16];
    };
    // A part's number (its display bit on the owner) and its triangles as
    // numbers into the triangle table.
    struct PartEntry {
        uint32_t mPartNo = 0;
        std::vector<uint32_t> mTriangles;
    };

    rDynamicSbc();
    ~rDynamicSbc() override;

    const char* getExtension() override { return "dsc"; }
    // False, the resource left empty, on a wrong magic or version, counts
    // whose arrays cannot fit in the stream, a bone index (of a vertex or
    // the bone map) not below the bone count, a corner not below the vertex
    // count, an attribute number not below the record count, a part's
    // triangle number not below the triangle count, a part too large for
    // four trees, or a file that ends early.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    // Frees every array; counts to 0 and the bone map to none.
    void clear();

    uint32_t getVertexNum() const { return uint32_t(mPositions.size()); }
    uint32_t getTriangleNum() const { return uint32_t(mTriangles.size()); }
    uint32_t getBoneNum() const { return uint32_t(mBones.size()); }
    uint32_t getAttributeNum() const { return uint32_t(mAttributes.size()); }
    uint32_t getPartNum() const { return uint32_t(mParts.size()); }

    std::vector<Triangle> mTriangles;
    std::vector<BoneSet> mBoneSets;
    std::vector<KxVector4> mPositions;
    std::vector<KxVector4> mWeights;
    std::vector<Bone> mBones;
    std::vector<Attribute> mAttributes;
    std::vector<PartEntry> mParts;
    uint8_t mBoneMap[kBoneMapSize];

private:
    bool read(KxStreamReader& reader);
};
