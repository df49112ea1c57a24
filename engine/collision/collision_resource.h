#pragma once
#include <cstdint>

#include "engine/collision/leaf_query.h"
#include "engine/framework/resource.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class cBVHCollision;
class cGridCollision;
class KxGeometry;
class KxStreamReader;

// A static collision mesh ("sbc"): triangles grouped in parts and, within a
// part, in edge-sharing pairs, with vertices, attribute records and the
// partitions that lead a query to the few pairs near its shape (one over the
// parts, one per part over its pairs). Read-only after loading; everything
// lives in one block allocated at load.
class rCollision : public cResource {
    KX_DTI_DECLARE(rCollision)

public:
    static constexpr uint32_t kAttr = 22;
    static constexpr uint32_t kVersionDiv100 = 20111206;
    static constexpr uint32_t kHeaderSize = 80;
    static constexpr uint32_t kPartSize = 80;
    static constexpr uint32_t kTriangleSize = 32;
    static constexpr uint32_t kVertexSize = 16;
    static constexpr uint32_t kAttributeSize = 32;
    static constexpr uint32_t kPairSize = 10;
    static constexpr uint16_t kNoTriangle = 0xFFFF;

    // Partition kinds of the header: 0 and 1 a tree, 2 a grid, other none.
    static constexpr uint32_t kPartitionGrid = 2;

    struct Header {
        uint8_t mMagic[4];
        uint32_t mVersion;
        uint32_t mBodyKind;
        uint32_t mPartKind;
        uint16_t mPartNum;
        uint16_t mAttributeNum;
        uint32_t mPairNum;
        uint32_t mTriangleNum;
        uint32_t mVertexNum;
        uint32_t mKept;
        float mBodyMin[4];
        float mBodyMax[4];
    };

    // A grid partition's item: its box, a kept word and the owner's visit
    // stamps (zeroed at load).
    struct GridItem {
        float mMin[3];
        uint32_t mKept;
        float mMax[3];
        uint32_t mStamps[41][2];
    };
    static constexpr uint32_t kGridItemSize = 28;

    struct Part {
        float mMin[4];
        float mMax[4];
        cBVHCollision* mpTree;
        cGridCollision* mpGrid;
        GridItem* mpGridItems;
        uint32_t mFirstPair;
        uint16_t mPairNum;
        uint32_t mFirstTriangle;
        uint32_t mFirstVertex;
        uint32_t mId;
    };

    struct Pair {
        uint16_t mTriangle[2];
        uint16_t mUnused[2];
        uint16_t mAttribute;
    };

    struct Triangle {
        float mNormal[3];
        uint16_t mVertex[3];
        uint16_t mAttribute;
    };

    struct Attribute {
        uint32_t mWord[8];
    };

    rCollision();
    ~rCollision() override;
    const char* getExtension() override { return "sbc"; }
    bool afterLoad() override { return true; }
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override { clear(); }
    // Releases everything; counts and pointers zero.
    void clear();
    // The reader behind load; false leaves the resource cleared.
    bool read(KxStreamReader& reader);

    // Leaf numbers are part numbers.
    int32_t query(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                  void* argument, int32_t slot) const;
    int32_t queryFirst(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                       void* argument, int32_t slot) const;
    // Leaf numbers are pair numbers of the part.
    int32_t queryPart(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                      cLeafQueryContext::Callback callback, void* argument, int32_t slot) const;
    int32_t queryPartFirst(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                           cLeafQueryContext::Callback callback, void* argument, int32_t slot) const;
    // The per-child test of the vertical-ray walks: inside the box's x-z
    // rectangle (border included) and the box on the ray's side of its start.
    static bool testRayYBox(const KxRayY& ray, const KxAABB& box);

    uint32_t getPartsNum() const { return mHeader.mPartNum; }
    const Header& getHeader() const { return mHeader; }
    const Part* getPart(uint32_t i) const { return i < mHeader.mPartNum ? &mpParts[i] : nullptr; }
    const Pair* getPairs() const { return mpPairs; }
    const Triangle* getTriangles() const { return mpTriangles; }
    const KxVector4* getVertices() const { return mpVertices; }
    const Attribute* getAttributes() const { return mpAttributes; }
    const cBVHCollision* getBodyTree() const { return mpBodyTree; }
    cGridCollision* getBodyGrid() const { return mpBodyGrid; }
    const GridItem* getBodyGridItems() const { return mpBodyGridItems; }

    // The mesh's bounding box as stored.
    KxVector3 mAABBMin{};
    KxVector3 mAABBMax{};

private:
    int32_t queryBody(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                      void* argument, int32_t slot, bool first) const;
    int32_t queryOnePart(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                         cLeafQueryContext::Callback callback, void* argument, int32_t slot, bool first) const;
    // Every number in the records stays inside its array.
    bool checkReferences() const;

    Header mHeader{};
    cBVHCollision* mpBodyTree = nullptr;
    cGridCollision* mpBodyGrid = nullptr;
    GridItem* mpBodyGridItems = nullptr;
    Part* mpParts = nullptr;
    Attribute* mpAttributes = nullptr;
    Pair* mpPairs = nullptr;
    Triangle* mpTriangles = nullptr;
    KxVector4* mpVertices = nullptr;
    void* mpBlock = nullptr;
};
