#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nCollision {

// The type bits and the collision group (mask and number) of a piece of
// scrolled or static collision. A query passes when its type mask shares a
// bit with the type bits and its group mask with the group mask; the group
// number (0-31) chooses the trees the piece lives in.
class cScrCommonFilter : public KxObject {
    KX_DTI_DECLARE(cScrCommonFilter)

public:
    static constexpr uint32_t kGroupNum = 32;

    cScrCommonFilter() = default;
    void registerProperties(KxPropertyList* list) override;
    // The three members under other names (type, group mask, group number).
    void registerPropertiesAs(KxPropertyList* list, const char* typeName, const char* groupName, const char* indexName);

    // Group = the lowest set bit of the mask; no bit gives group 0.
    void setScrGroup(uint32_t mask);
    // Stores the number as given; numbers above 31 get mask 1, so they
    // select group 0's trees (see getTreeGroup).
    void setScrGroupIndex(uint8_t number);
    uint32_t getScrGroup() const { return mScrGroup; }
    uint8_t getScrGroupIndex() const { return mScrGroupIndex; }
    // The group whose trees the piece lives in: the number, or 0 for a
    // number beyond the tree tables.
    uint32_t getTreeGroup() const { return mScrGroupIndex < kGroupNum ? mScrGroupIndex : 0; }
    // Type bits and group, as a filter is copied into another.
    void copyFrom(const cScrCommonFilter& other);

    uint32_t mScrType = 0xFFFFFFFF;

private:
    uint32_t mScrGroup = 1;
    uint8_t mScrGroupIndex = 0;
};

} // namespace nCollision
