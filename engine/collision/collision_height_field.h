#pragma once
#include <cstdint>

#include "engine/collision/leaf_query.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class cGridCollision;
class KxGeometry;
class KxStreamReader;

// Terrain collision without a mesh ("sbch"): a regular grid of height
// samples cut into cells of two triangles each, with a grid index telling
// which cell records cover which ground. Every cell keeps a visit stamp per
// thread slot and depth, so a cell found in several grid cells is reported
// once per query.
class rCollisionHeightField : public cResource {
    KX_DTI_DECLARE(rCollisionHeightField)

public:
    static constexpr uint32_t kAttr = 18;
    static constexpr uint32_t kMagic = 0x48434253; // "SBCH"
    static constexpr uint32_t kVersion = 0x77CF9564;
    static constexpr uint32_t kCellSize = 69;
    static constexpr uint32_t kAttributeSize = 32;
    static constexpr uint32_t kNoCell = 0xFFFFFFFFu;

    struct Cell {
        float mNormal0[3];
        uint16_t mAttribute[2];
        float mNormal1[3];
        uint16_t mUnused;
        uint8_t mPlanar;
        uint8_t mFlat;
        // Bytes 32-59 of the file, kept for saving.
        uint8_t mKept[28];
        uint32_t mStamps[41][2];
        int16_t mX0, mZ0, mX1, mZ1;
        uint8_t mDiagonal;
    };

    struct Attribute {
        uint32_t mWord[8];
    };

    rCollisionHeightField();
    ~rCollisionHeightField() override;
    const char* getExtension() override { return "sbch"; }
    bool afterLoad() override { return true; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    void clear();
    // The reader behind load; false leaves the resource cleared.
    bool read(KxStreamReader& reader);

    // Null for a number beyond the cells.
    const Cell* getCell(uint32_t cell) const { return cell < mCellNum ? &mpCells[cell] : nullptr; }
    // The cell record under grid cell (x, z); kNoCell outside or when the
    // grid cell is empty.
    uint32_t getCellIndex(int32_t x, int32_t z) const;
    // Null when (x, z) has no cell.
    const Attribute* getTriangleAttribute(int32_t x, int32_t z, uint32_t t) const;
    // Triangle t's 16-byte record (its normal first), null without cell.
    const float* getTriangleRecord(int32_t x, int32_t z, uint32_t t) const;
    // Whether the cell at (x, z) has not been seen by the stamp's query.
    bool isCellNew(int32_t x, int32_t z, const void* stamp) const;
    // Corners of triangle t of the cell (w 0); false for a bad cell.
    bool getCellTriangle(uint32_t cell, uint32_t t, KxVector4* corners) const;
    // (x0, z0), (x0, z1), (x1, z0), (x1, z1) and both triangles.
    bool getCellQuad(uint32_t cell, KxVector4* corners, KxVector4 (*triangles)[3]) const;

    // Every cell record the shape's grid cells hold, once per query:
    // callback(cell x, cell z, cell number, query, stamps). slot -1: the
    // caller's slot.
    uint32_t query(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::CellCallback callback,
                   void* queryArgument, int32_t slot);

    cGridCollision* getGrid() const { return mpGrid; }
    uint32_t getCellNum() const { return mCellNum; }
    uint32_t getAttributeNum() const { return mAttributeNum; }
    uint32_t getHeightNum() const { return mHeightNum; }
    const float* getHeights() const { return mpHeights; }

private:
    struct VisitFilter;
    KxVector4 sample(int32_t x, int32_t z) const;
    // Coordinates, samples, attributes and grid items inside their arrays.
    bool checkCells() const;

    uint32_t mMagic = 0;
    uint32_t mVersion = 0;
    cGridCollision* mpGrid = nullptr;
    Cell* mpCells = nullptr;
    uint32_t mCellNum = 0;
    Attribute* mpAttributes = nullptr;
    uint32_t mAttributeNum = 0;
    float* mpHeights = nullptr;
    uint32_t mHeightNum = 0;
};
