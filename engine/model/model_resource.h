#pragma once
#include <cstdint>

#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class rMaterial;
namespace nDraw {
class Material;
class VertexBuffer;
class IndexBuffer;
} // namespace nDraw

// The resource of model files ("mod"): one model's vertex and 16-bit index
// buffers, its joints, one primitive record per indexed draw with its
// bounding volumes, its part records, bounds and material names, and the
// vertex data of the GPU vertex-update passes. After loading it binds each
// material name to a material of the "mrl" resource of the same path.
// Load refuses any file whose offsets, counts or indices point outside
// what the file or the model holds, so readers index without checks.
class rModel : public cResource {
    KX_DTI_DECLARE(rModel)

public:
    static constexpr uint32_t kMagic = 0x444F4D;
    static constexpr uint16_t kVersion = 210;
    static constexpr uint32_t kHeaderSize = 128;
    static constexpr uint32_t kJointInfoSize = 24;
    static constexpr uint32_t kMatrixSize = 64;
    static constexpr uint32_t kJointNoTableSize = 256;
    static constexpr uint32_t kBoundSize = 144;
    static constexpr uint32_t kPartSize = 32;
    static constexpr uint32_t kPrimitiveSize = 48;
    static constexpr uint32_t kMaterialNameSize = 128;
    static constexpr uint32_t kInlineMaterialNum = 4;
    static constexpr uint8_t kNoJoint = 0xFF;
    static constexpr uint32_t kMaxJointNum = 255;
    // Parts display bits of a model unit; part numbers index them.
    static constexpr uint32_t kMaxPartNo = 512;
    static constexpr uint32_t kMaxFileSize = 256u << 20;

    struct JointInfo {
        uint8_t mNo;
        uint8_t mParent;
        uint8_t mSymmetry;
        uint8_t mReserved;
        float mRadius;
        float mLength;
        float mOffset[3];
    };

    // Model-space volumes of a primitive, carried by joint mJoint.
    struct Bound {
        uint32_t mJoint;
        uint32_t mReserved[3];
        KxVector4 mSphere;
        KxVector4 mMin;
        KxVector4 mMax;
        // Three axis rows, the centre row, then the half extents.
        KxVector4 mOBB[5];
    };

    struct Part {
        uint32_t mNo;
        uint8_t mRest[28];
    };

    // One indexed draw. mFirstBound is an index into the bound records.
    struct Primitive {
        uint32_t mDrawMode;
        uint32_t mIndices;
        uint8_t mFlags;
        uint8_t mKeyBias;
        uint8_t mStride;
        uint8_t mStateSelector;
        uint32_t mWord12;
        uint32_t mVertexOffset;
        uint32_t mVertexDecl;
        uint32_t mFirstIndex;
        uint32_t mIndexCount;
        uint32_t mBaseVertex;
        uint8_t mByte36;
        uint8_t mBoundNum;
        uint16_t mStateGroup;
        uint32_t mWord40;
        uint32_t mFirstBound;

        uint32_t getPartNo() const { return mIndices & 0xFFF; }
        uint32_t getMaterialNo() const { return (mIndices >> 12) & 0xFFF; }
        uint32_t getLODBits() const { return mIndices >> 24; }
        bool isDrawable() const { return (mFlags & 1) != 0; }
        // Sorted by its own depth in the transparent passes.
        bool sortsByOwnDepth() const { return (mFlags & 4) != 0; }
        uint32_t getVertexShaderVariant() const { return mFlags >> 3; }
        uint32_t getStateSelector() const { return mStateSelector & 0x3F; }
    };

    rModel();
    ~rModel() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override;
    // Binds the materials; always true.
    bool afterLoad() override;
    // False, with nothing kept, for a wrong magic or version and for any
    // file that points outside itself or outside the model's tables.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // The bound material of a slot below getMaterialNum(); null before
    // the materials are bound.
    virtual nDraw::Material* getMaterial(uint32_t index) const { return mpMaterials ? mpMaterials[index] : nullptr; }
    virtual rMaterial* getMaterialResource() const { return mpMaterialResource; }

    // The first primitive of that part; 0 also when none has it.
    uint32_t findPrimitiveByPart(uint32_t part) const;

    uint32_t getJointNum() const { return mJointNum; }
    uint32_t getPrimitiveNum() const { return mPrimitiveNum; }
    uint32_t getBoundNum() const { return mBoundNum; }
    uint32_t getMaterialNum() const { return mMaterialNum; }
    uint32_t getPolygonNum() const { return mPolygonNum; }
    uint32_t getVertexNum() const { return mVertexNum; }
    uint32_t getIndexNum() const { return mIndexNum; }
    uint32_t getPartNum() const { return mPartNum; }
    uint32_t getVertexDataSize() const { return mVertexDataSize; }
    const JointInfo* getJointInfo() const { return mpJointInfo; }
    const KxMatrix44* getJointLocalMatrix() const { return mpJointLocalMatrix; }
    const KxMatrix44* getJointInvBindMatrix() const { return mpJointInvBindMatrix; }
    const uint8_t* getJointNoTable() const { return mJointNoTable; }
    const Primitive* getPrimitive() const { return mpPrimitive; }
    const Bound* getPrimitiveBounds() const { return mpPrimitiveBounds; }
    const Bound& getFirstBound(const Primitive& primitive) const { return mpPrimitiveBounds[primitive.mFirstBound]; }
    const Part* getPart() const { return mpPart; }
    const char* getMaterialName(uint32_t index) const { return mpMaterialName + index * kMaterialNameSize; }
    nDraw::VertexBuffer* getVertexBuffer() const { return mpVertexBuffer; }
    nDraw::IndexBuffer* getIndexBuffer() const { return mpIndexBuffer; }
    float getExtent() const { return mExtent; }
    const KxVector4& getBoundingSphere() const { return mBoundingSphere; }
    const KxVector4& getBoundingBoxMin() const { return mBoundingBoxMin; }
    const KxVector4& getBoundingBoxMax() const { return mBoundingBoxMax; }
    const KxVector4& getOrigin() const { return mOrigin; }
    int32_t getLODMidDist() const { return mLODMidDist; }
    int32_t getLODLowDist() const { return mLODLowDist; }
    uint32_t getHeaderWord(uint32_t i) const { return mHeaderWords[i & 1]; }
    uint16_t getVtxTexWidth() const { return mVtxTexWidth; }
    uint16_t getVtxTexHeight() const { return mVtxTexHeight; }
    uint32_t getVtxTexBlock() const { return mVtxTexBlock; }
    const uint32_t* getPrimitiveVtxTex() const { return mpPrimitiveVtxTex; }
    nDraw::VertexBuffer* getNormalUpdateVB() const { return mpNormalUpdateVB; }
    nDraw::VertexBuffer* getPositionUpdateVB() const { return mpPositionUpdateVB; }

private:
    JointInfo* mpJointInfo = nullptr;
    uint32_t mJointNum = 0;
    KxMatrix44* mpJointLocalMatrix = nullptr;
    KxMatrix44* mpJointInvBindMatrix = nullptr;
    Primitive* mpPrimitive = nullptr;
    uint32_t mPrimitiveNum = 0;
    Bound* mpPrimitiveBounds = nullptr;
    uint32_t mBoundNum = 0;
    uint32_t mMaterialNum = 0;
    uint32_t mPolygonNum = 0;
    uint32_t mVertexNum = 0;
    uint32_t mIndexNum = 0;
    uint32_t mPartNum = 0;
    Part* mpPart = nullptr;
    uint32_t mVertexDataSize = 0;
    nDraw::IndexBuffer* mpIndexBuffer = nullptr;
    nDraw::VertexBuffer* mpVertexBuffer = nullptr;
    float mExtent = 0.0f;
    KxVector4 mBoundingSphere;
    KxVector4 mBoundingBoxMin;
    KxVector4 mBoundingBoxMax;
    int32_t mLODMidDist = 0;
    int32_t mLODLowDist = 0;
    uint32_t mHeaderWords[2] = {};
    nDraw::Material* mInlineMaterials[kInlineMaterialNum] = {};
    KxVector4 mOrigin;
    uint8_t mJointNoTable[kJointNoTableSize];
    rMaterial* mpMaterialResource = nullptr;
    nDraw::Material** mpMaterials = nullptr;
    char* mpMaterialName = nullptr;
    uint16_t mVtxTexWidth = 0;
    uint16_t mVtxTexHeight = 0;
    uint32_t* mpPrimitiveVtxTex = nullptr;
    uint32_t mVtxTexBlock = 0;
    nDraw::VertexBuffer* mpNormalUpdateVB = nullptr;
    nDraw::VertexBuffer* mpPositionUpdateVB = nullptr;
    // The single block all the fixed-size tables live in.
    void* mpBlock = nullptr;
};
