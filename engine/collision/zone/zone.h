#pragma once
#include <cstdint>

#include "engine/collision/zone/contents_pool.h"
#include "engine/collision/zone/element_bounds.h"
#include "engine/framework/resource.h"

class cGridCollision;
class cLoadBlock;
class KxStreamReader;
class KxStreamWriter;

namespace nZone {
class cLayoutElement;
}

// Zone resource ("zon"): the authored zones of one layout: elements with
// their shapes, the contents pool, groups with their element lists, the
// static search grids and the element bounding records. Everything variable
// lives in one data block sized from the file's counts before the rest is
// read; nothing in it is freed one by one. Many layouts may share one.
class rZone : public cResource {
    KX_DTI_DECLARE(rZone)

public:
    static constexpr uint32_t kMagic = 0x006E6F7A; // "zon\0"
    static constexpr uint32_t kVersion = 0x77ED28E0;
    static constexpr uint32_t kMaxNameLength = 511;
    static constexpr uint32_t kDefaultFlags = 0x17FF;
    // Layouts borrow the resource's shapes instead of copying them.
    static constexpr uint32_t FLAG_SHARE_SHAPES = 0x8000;
    // Layouts use the resource's contents pool itself.
    static constexpr uint32_t FLAG_NATIVE_CONTENTS = 0x10000;
    // Search structure of the layouts built from it: 1 per group, 2 one for
    // the whole layout, anything else none.
    static constexpr uint32_t KIND_GROUPED = 1;
    static constexpr uint32_t KIND_LAYOUT = 2;
    // Shape code saved for an element without a shape (the loader gives any
    // code above 11 no shape and no shape record).
    static constexpr uint32_t kNoShapeKind = 12;

    // One group of the resource's elements; built in the data block.
    class cGroupManager : public KxObject {
        KX_DTI_DECLARE(cGroupManager)

    public:
        ~cGroupManager() override;
        void registerProperties(KxPropertyList* list) override;

        // Entry i of the element list, -1 past it.
        int32_t getElementIndex(uint32_t i) const;
        int32_t getGlobalElementIndex(uint32_t i) const;
        uint32_t getElementNum() const { return mElementNum; }
        uint32_t getGlobalElementNum() const { return mGlobalElementNum; }

        rZone* mpOwner = nullptr;
        // Carried, not interpreted.
        uint32_t mGroupValue = 0;
        int32_t mGroupID = -1;
        uint32_t mElementNum = 0;
        const uint32_t* mpElementList = nullptr;
        uint32_t mGlobalElementNum = 0;
        const uint32_t* mpGlobalElementList = nullptr;
        uint32_t mKind = 0;
        // Kind 1 with grid cells: the group's grid (indices are positions in
        // the element list) and one record per element-list entry.
        cGridCollision* mpGrid = nullptr;
        const nZone::ElementBounds* mpElementBounds = nullptr;
    };

    rZone();
    ~rZone() override;
    void registerProperties(KxPropertyList* list) override;

    const char* getExtension() override { return "zon"; }
    // False for an unreadable stream, a wrong magic or version, or any
    // record that fails its checks; the resource is then empty.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { releaseData(); }

    bool read(KxStreamReader& reader);
    bool write(KxStreamWriter& writer);
    // Destroys everything in the data block in place and frees it.
    void releaseData();

    // Entry i of the global-element table / entry id of the id table; -1
    // past the end.
    int32_t getGlobalElementIndex(uint32_t i) const;
    int32_t getElementIndexById(uint32_t id) const;
    // Element i, null past the count.
    nZone::cLayoutElement* getElement(uint32_t i) const;
    cGroupManager* getGroup(uint32_t i) const { return i < mGroupNum ? &mpGroups[i] : nullptr; }
    uint32_t getGroupNum() const { return mGroupNum; }
    uint32_t getGlobalElementNum() const { return mGlobalElementNum; }
    uint32_t getIdNum() const { return mIdNum; }
    const char* getName() const { return mName; }
    uint32_t getNameLength() const { return mNameLength; }

    uint32_t mFlags = kDefaultFlags;
    uint32_t mSpare = 0;
    uint32_t mKind = 0;
    uint32_t mElementNum = 0;
    nZone::cLayoutElement* mpElements = nullptr;
    uint32_t mGlobalElementNum = 0;
    const uint32_t* mpGlobalElementTable = nullptr;
    nZone::cContentsPool mContentsPool;
    uint32_t mIdNum = 0;
    const uint32_t* mpIdTable = nullptr;
    uint32_t mGroupNum = 0;
    cGroupManager* mpGroups = nullptr;
    // Kind 2: the layout's grid (indices are element indices) and one
    // record per element.
    cGridCollision* mpGrid = nullptr;
    const nZone::ElementBounds* mpElementBounds = nullptr;

private:
    struct Counts;
    bool readCounts(KxStreamReader& reader, Counts& counts);
    bool allocateData(const Counts& counts, cLoadBlock& block);
    bool readContents(KxStreamReader& reader, uint32_t listNum);
    bool readElement(KxStreamReader& reader, nZone::cLayoutElement& element);
    bool readGroup(KxStreamReader& reader, cGroupManager& group);
    bool readGrid(KxStreamReader& reader, cGridCollision*& grid, const nZone::ElementBounds*& bounds,
                  uint32_t recordNum, uint32_t indexLimit, cLoadBlock& block);
    void writeElement(KxStreamWriter& writer, nZone::cLayoutElement& element);

    char mName[kMaxNameLength + 1] = {};
    uint32_t mNameLength = 0;
    void* mpData = nullptr;
};
