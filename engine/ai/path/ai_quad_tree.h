#pragma once
#include <cstdint>
#include <functional>

#include "engine/ai/system/ai_task.h"
#include "engine/math/vector.h"

class KxGeomAABB;

// The base of the AI's spatial trees: the cells of every level in one
// array, each holding a list of entries {value, object}. Owns the cells
// and their entry arrays, not the objects.
class cAITreeBase : public cAITask {
    KX_DTI_DECLARE(cAITreeBase)

public:
    struct Entry {
        uint32_t mValue;
        void* mpObject;
    };

    // One cell.
    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // Gives a cell without entries k zeroed entries; 0 does nothing.
        // False when the array cannot be had.
        bool setEntryCount(uint32_t k);

        uint32_t mNumberOfEntry = 0;
        Entry* mpEntry = nullptr;
    };

    // The deepest tree: 8 levels, 128 cells a side at the finest.
    static constexpr uint32_t kMaxLevels = 8;

    cAITreeBase() = default;
    ~cAITreeBase() override;

    Node* getNode(uint32_t i) const { return mpNode && i < mNodeNum ? &mpNode[i] : nullptr; }
    uint32_t getNodeNum() const { return mNodeNum; }
    uint8_t getLevelNum() const { return mLevelNum; }
    uint8_t getResolution() const { return mResolution; }

    // Cleared by loaders that give every cell its own entry array.
    uint8_t mbPooledEntry = 1;

protected:
    // Replaces the cells with count empty ones; none when they cannot be
    // had.
    void allocNodes(uint32_t count);
    void releaseNodes();

    uint8_t mLevelNum = 0;
    uint8_t mResolution = 0;
    Node* mpNode = nullptr;
    uint32_t mNodeNum = 0;
};

// The complete quad tree over a box in the x-z plane that indexes every
// navigation data set: level 0 is one cell over the box, each further
// level splits every cell in four; cells are numbered level by level and,
// within a level, by the Morton code of their column and row.
class cAIQuadTree : public cAITreeBase {
    KX_DTI_DECLARE(cAIQuadTree)

public:
    cAIQuadTree() = default;
    ~cAIQuadTree() override = default;

    // Sum of 4^k cells for k below levels; more than kMaxLevels levels
    // give no cells.
    void initByDepth(const KxGeomAABB* box, uint32_t levels, uint8_t kind);
    // The same with the cell count given (a file's).
    void init(const KxGeomAABB* box, uint32_t levels, uint32_t cellCount, uint8_t kind);
    KxGeomAABB* getBox(KxGeomAABB* out) const;
    // A new tree of source's box and cells whose entries keep their values
    // and hold what object() maps each source object to (null leaves the
    // entry empty).
    static cAIQuadTree* copyOf(const cAIQuadTree& source, const std::function<void*(const void*)>& object);
    // The finest-level cell of point as a Morton code (x in the even bits,
    // z in the odd ones); points outside the box are clamped onto it.
    uint32_t getCellCode(const KxVector3* point) const;
    // The cell of level that holds point; null for a level not below the
    // level count or an index past the cells.
    Node* getCell(uint32_t level, const KxVector3* point) const;

    uint8_t mKind = 0;
    KxVector3 mOrigin;
    KxVector3 mSize;

private:
    void setBox(const KxGeomAABB* box, uint32_t levels, uint8_t kind);
};
