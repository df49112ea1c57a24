#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/system.h"
#include "engine/render/light.h"

class cUnit;

// The scene system: the scene objects (lights, shadows, fogs, tone map,
// winds) that registered themselves, sorted once a frame into category
// slices, and the texture settings the texture loader reads. One
// instance, reached through mpInstance.
class sScene : public cSystem {
    KX_DTI_DECLARE(sScene)

public:
    // "HIGHEST" 0 ... "LOWEST" 4.
    static constexpr uint32_t kLowestDetail = 4;
    // "1", "2", "4", "8", "16", "32" as 0-5.
    static constexpr uint32_t kLargestMipLimit = 5;

    static constexpr uint32_t kCategoryCount = 10;
    static constexpr uint32_t kDefaultCapacity = 2048;
    static constexpr uint32_t kLightTreeLeaves = 1000;

    // One category's slice of the sorted object list.
    struct Range {
        uint32_t mFirst = 0;
        uint32_t mCount = 0;
    };

    explicit sScene(uint32_t capacity = kDefaultCapacity);
    ~sScene() override;

    void registerProperties(KxPropertyList* list) override;
    // Empties the entry list (and with it the sorted list).
    void reset() override;
    // Rebuilds the sorted list from the entries drawn this frame.
    void move() override;

    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    // Appends a unit; null units and registrations past the capacity are
    // dropped. A unit added twice is listed twice.
    void addObject(cUnit* unit);
    // Takes out the first entry equal to unit (the last entry fills the gap).
    void removeObject(cUnit* unit);

    // Up to capacity lights for a draw into view with a group bit in
    // groupMask: the global lights in sorted order first, then the local
    // lights whose sphere touches sphere (centre, radius), the whole list
    // ordered by priority, highest first. A full list drops its lowest.
    uint32_t getLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity, const KxVector4& sphere);

    // Takes the handle's node out of its tree (the tree is cleared once
    // empty); the handle is empty afterwards.
    void removeTreeNode(uLight::TreeHandle* handle);
    bool getUseBVH() const { return mUseBVH; }
    void setUseBVH(bool on) { mUseBVH = on; }
    const cDynamicBVHCollision& getLightTree() const { return *mpLightTree; }

    uint32_t getUnitNum() const { return mUnitNum; }
    uint32_t getUnitEntryNum() const { return mUnitEntryNum; }
    uint32_t getCapacity() const { return mCapacity; }
    cUnit* getObject(uint32_t index) const { return index < mUnitNum ? mSorted[index] : nullptr; }
    // Categories above the last answer an empty range.
    Range getRange(uint32_t category) const { return category < kCategoryCount ? mRanges[category] : Range{}; }

    // The "TextureDetail" setting for a texture path (0-4); the game's
    // scene system may answer per path.
    virtual uint32_t getTextureDetail(const char* path);
    // The "TextureMipLimite" setting (0-5).
    uint32_t getTextureMipLimit() const { return mTextureMipLimit; }
    // Values above the range are clamped.
    void setTextureDetail(uint32_t detail);
    void setTextureMipLimit(uint32_t limit);

    static sScene* mpInstance;

private:
    // Puts light into the count-long list by priority; false when it
    // ranks below every entry of a full list.
    static bool insertLight(uLight** list, uint32_t* count, uint32_t capacity, uLight* light);
    // Keeps the local lights' tree nodes at their boxes.
    void updateLightTree();
    // Builds the sorted list and the ranges from the entries (only the
    // drawn ones when drawnOnly).
    void sortEntries(bool drawnOnly);

    uint32_t mCapacity;
    std::vector<cUnit*> mEntries;
    std::vector<cUnit*> mSorted;
    // Sort scratch, reserved at the capacity so a frame allocates nothing.
    struct SortItem {
        uint32_t mKey;
        uint32_t mIndex;
        uint32_t mCategory;
        cUnit* mpUnit;
    };
    std::vector<SortItem> mSortItems;
    Range mRanges[kCategoryCount];
    uint32_t mUnitNum = 0;
    uint32_t mUnitEntryNum = 0;
    bool mUseBVH = true;
    cDynamicBVHCollision* mpLightTree;
    uint32_t mTextureDetail = 0;
    uint32_t mTextureMipLimit = 0;
};
