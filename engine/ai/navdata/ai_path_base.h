#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

class KxGeometry;
class KxStreamReader;
class KxStreamWriter;

// The resource base of navigation data that carries an area hierarchy: named
// areas with bounding shapes, a node span, a parent, children and links. The
// navigation mesh keeps the areas as a block inside its own file; the "are"
// resource itself has no body. Owns its areas.
class rAIPathBase : public cResource {
    KX_DTI_DECLARE(rAIPathBase)

public:
    // One area. Owns its shapes, child and link lists.
    class HierarchyArea : public KxObject {
        KX_DTI_DECLARE(HierarchyArea)

    public:
        HierarchyArea() = default;
        ~HierarchyArea() override;
        HierarchyArea(const HierarchyArea&) = delete;
        HierarchyArea& operator=(const HierarchyArea&) = delete;

        void registerProperties(KxPropertyList* list) override;

        KxGeometry* getGeometry(uint32_t i);
        // Stores shape at i (in range); the shape it replaces is deleted.
        // Only shapes are taken.
        void setGeometry(KxObject* shape, uint32_t i);
        // Deletes every shape and holds count empty slots (eight bits).
        void resizeGeometry(uint32_t count);
        // The entry as a byte value; -1 out of range.
        int32_t getChild(uint32_t i);
        void setChild(int32_t value, uint32_t i);
        void resizeChild(uint32_t count);
        int32_t getLink(uint32_t i);
        void setLink(int32_t value, uint32_t i);
        void resizeLink(uint32_t count);

        // The counts a writer may trust: a count member set apart from its
        // list (a property text can do that) never reaches past the list.
        uint32_t geometryCount() const
        {
            return mNumberOfGeometry < mGeometryCapacity ? mNumberOfGeometry : mGeometryCapacity;
        }
        uint32_t childCount() const { return mNumberOfChild < mChildCapacity ? mNumberOfChild : mChildCapacity; }
        uint32_t linkCount() const { return mNumberOfLink < mLinkCapacity ? mNumberOfLink : mLinkCapacity; }

        KxString mName;
        uint8_t mNumberOfGeometry = 0;
        KxGeometry** mpGeometryList = nullptr;
        uint16_t mID = 0;
        uint16_t mFirstIndex = 0;
        uint16_t mLastIndex = 0;
        uint32_t mAttribute = 0;
        int16_t mParentID = -1;
        uint8_t* mpChild = nullptr;
        uint8_t mNumberOfChild = 0;
        uint8_t* mpLink = nullptr;
        uint8_t mNumberOfLink = 0;

    private:
        uint32_t mGeometryCapacity = 0;
        uint32_t mChildCapacity = 0;
        uint32_t mLinkCapacity = 0;
    };

    // Shape kinds of the binary block.
    enum ShapeKind : uint8_t { SHAPE_AABB = 0, SHAPE_OBB = 1, SHAPE_SPHERE = 2 };
    // An area may hold no more shapes than its eight-bit count.
    static constexpr uint32_t kMaxShapes = 255;
    // Name buffer of the block: 255 characters and the terminator.
    static constexpr uint32_t kNameBuffer = 256;

    rAIPathBase();
    ~rAIPathBase() override;
    rAIPathBase(const rAIPathBase&) = delete;
    rAIPathBase& operator=(const rAIPathBase&) = delete;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "are"; }
    // The base has no body of its own.
    bool load(KxStream*) override { return true; }
    bool save(KxStream*) override { return true; }

    HierarchyArea* getArea(uint32_t i);
    // Stores area at i (in range); the area it replaces is deleted. Only
    // areas are taken.
    void setArea(KxObject* area, uint32_t i);
    // Deletes every area, then holds count empty entries.
    void resizeArea(uint32_t count);
    void clearArea() { resizeArea(0); }
    uint32_t areaCount() const { return mNumberOfArea < mAreaCapacity ? mNumberOfArea : mAreaCapacity; }

    // The binary area block. False (and no areas) for a block that names
    // more areas than the bytes left could hold or an area with more than
    // kMaxShapes shapes; bytes past the end of the data read as zero.
    bool readArea(KxStreamReader* reader);
    // Empty shape slots and shapes of other classes are not written (the
    // block has no record for them); the count written says so.
    void writeArea(KxStreamWriter* writer);

protected:
    // After a property load: the counts follow their lists, every area and
    // shape is held once, everything the load handed over and that is not
    // held is deleted once.
    void settleOwnership(std::vector<KxObject*>& handedBack);

public:
    HierarchyArea** mpHierarchyArea = nullptr;
    uint16_t mNumberOfArea = 0;
    uint16_t mTotalNumberOfChild = 0;
    uint16_t mTotalNumberOfLink = 0;

private:
    KxObject* getAreaObject(uint32_t i) { return getArea(i); }
    uint32_t getAreaCount() { return areaCount(); }

    uint32_t mAreaCapacity = 0;
};

// The area set as property-tree XML ("are.xml").
class rAIPathBaseXml : public rAIPathBase {
    KX_DTI_DECLARE(rAIPathBaseXml)

public:
    // Object-table entries of a load or save.
    static constexpr uint32_t kObjectTable = 0x10000;

    rAIPathBaseXml();
    const char* getExtension() override { return "are.xml"; }
    // The XML reader's and writer's results.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
};
