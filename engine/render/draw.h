#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/object/object.h"

// The draw command list of one thread. So far it holds what the unit draw
// needs: the list's view number, layer mask and filter (which units draw
// into it), its worker number, and the main level's 8-byte sort tags. The
// render system owns the main list; the unit system owns sixteen worker
// lists prepared from it by splitLists and joined back by appendLists.
class cDraw : public KxObject {
    KX_DTI_DECLARE(cDraw)

public:
    struct Tag {
        uint32_t mKey;
        uint32_t mValue;
    };
    // Tags a list holds at most.
    static constexpr uint32_t kMaxTag = 65536;

    cDraw();
    ~cDraw() override;

    void registerProperties(KxPropertyList* list) override;

    // Empties the tags; the view, masks and worker number stay.
    void resetList();
    // Records one tag; false when the list is full.
    bool addTag(uint32_t key, uint32_t value);
    std::span<const Tag> getTags() const { return mTags; }
    uint32_t getTagNum() const { return static_cast<uint32_t>(mTags.size()); }

    // Prepares count worker lists for parallel recording: each is reset and
    // takes this list's view, masks and filter, and worker number i.
    void splitLists(cDraw* const* workers, uint32_t count);
    // Appends the workers' tags to this list's, in worker order, and
    // empties the workers. Tags beyond the capacity are dropped and counted.
    void appendLists(cDraw* const* workers, uint32_t count);

    // The view (group) number: 0-7 viewports, 8 "Overlay", 9 "Common".
    uint32_t getView() const { return mView; }
    void setView(uint32_t view) { mView = view; }
    uint16_t getLayerMask() const { return mLayerMask; }
    void setLayerMask(uint16_t mask) { mLayerMask = mask; }
    uint16_t getFilterMask() const { return mFilterMask; }
    uint16_t getFilterValue() const { return mFilterValue; }
    void setFilter(uint16_t mask, uint16_t value)
    {
        mFilterMask = mask;
        mFilterValue = value;
    }
    uint32_t getWorkerNo() const { return mWorkerNo; }
    // Tags refused because the list was full.
    uint32_t getDroppedTagNum() const { return mDroppedTags; }

private:
    uint32_t getTagNumValue() const { return getTagNum(); }

    std::vector<Tag> mTags;
    uint32_t mView = 0;
    uint16_t mLayerMask = 0xFFFF;
    uint16_t mFilterMask = 0;
    uint16_t mFilterValue = 0;
    uint32_t mWorkerNo = 0;
    uint32_t mDroppedTags = 0;
};
