#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class KxGeometry;
class KxStreamReader;
class KxStreamWriter;

// An object's collision as an "obc" file: parts, each a box and convex
// primitive shapes with one value per shape, and a list of 32-byte blocks
// kept as read. The words and blocks mean what the code using the resource
// says; the resource keeps them and writes them back unchanged.
class rCollisionObj : public cResource {
    KX_DTI_DECLARE(rCollisionObj)

public:
    static constexpr uint32_t kVersion = 0x77B15DD8;
    static constexpr uint32_t kAttr = 22;
    static constexpr uint32_t kBlockSize = 32;

    // One part: its word, box and shapes (owned) with their values.
    class cPartsData : public KxObject {
        KX_DTI_DECLARE(cPartsData)

    public:
        cPartsData();
        ~cPartsData() override;
        cPartsData(const cPartsData&) = delete;
        cPartsData& operator=(const cPartsData&) = delete;

        // Deletes the shapes and frees the buffers.
        void clear();

        uint32_t mValue = 0;
        KxVector4 mMin;
        KxVector4 mMax;
        KxArray mShapes;
        uint32_t* mpShapeValues = nullptr;
        void* mpBuffer[2] = {};
    };

    rCollisionObj();
    ~rCollisionObj() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "obc"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    // False, with what was read freed, on a wrong version, a shape code
    // without a shape, counts whose records cannot fit in the rest of the
    // stream or a file that ends early.
    virtual bool readBody(KxStreamReader& reader);
    // Writes magic and version; false (after those two words) when the
    // version is not kVersion.
    virtual bool writeBody(KxStreamWriter& writer);
    // Frees the parts and blocks.
    void clear();
    // The shapes as one geometry set: every part's shapes in part order.
    uint32_t getGeometryNum() const;
    // Null beyond the set.
    const KxGeometry* getGeometry(uint32_t index) const;

    uint32_t mMagic = 0;
    uint32_t mVersion = 0;
    cPartsData* mpParts = nullptr;
    uint32_t mPartsNum = 0;
    uint8_t* mpBlocks = nullptr;
    uint32_t mBlockNum = 0;
};
