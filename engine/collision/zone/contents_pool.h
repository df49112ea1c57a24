#pragma once
#include <cstdint>

#include "engine/core/base/array.h"

class cZoneContents;

namespace nZone {

// The contents lists of a zone resource or layout. A resource builds its
// lists in its data block (mFlgNativeData): they are destroyed in place and
// never freed one by one. A layout that does not use the resource's pool
// owns a copy built on the heap.
class cContentsPool : public KxObject {
    KX_DTI_DECLARE(cContentsPool)

public:
    // One list of contents; an element names it by index or by mGroupID.
    class cContentsList : public KxObject {
        KX_DTI_DECLARE(cContentsList)

    public:
        // Notification stamps: one per zone thread slot.
        static constexpr uint32_t kStampNum = 41;

        cContentsList() = default;
        // Deletes every content, whatever the array's own flag says.
        ~cContentsList() override;
        void registerProperties(KxPropertyList* list) override;

        // Resizes to other's length and copies each content by the contents
        // copy protocol, creating missing ones of the source's class.
        void copyFrom(const cContentsList& other);
        uint32_t getZoneContentsNum() const { return mZoneContentsArray.getLength(); }
        cZoneContents* getContents(uint32_t n) const;

        KxArray mZoneContentsArray;
        int32_t mGroupID = -1;
        uint32_t mStamps[kStampNum] = {};
        bool mFlgNativeData = false;

    private:
        void setZoneContentsNum(uint32_t) {}
    };

    cContentsPool();
    ~cContentsPool() override;
    void registerProperties(KxPropertyList* list) override;

    // Deletes (or, native, destroys in place) every list and frees the
    // pointer storage.
    void clear();
    // Makes this pool a copy of other: list i takes other's list i's group
    // and contents; lists other lacks are dropped.
    void copyFrom(const cContentsPool& other);
    // Constructs count default lists one after another at block (room for
    // count lists) and marks the pool native; false without a block.
    bool buildNative(void* block, uint32_t count);
    // The list at index, null out of range.
    cContentsList* getList(int32_t index) const;
    uint32_t getListNum() const { return mContentsListArray.getLength(); }

    KxArray mContentsListArray;
    bool mFlgNativeData = false;
};

} // namespace nZone
