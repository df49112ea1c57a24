#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/move_matrix.h"

class KxGeometry;

// A set of collision geometries carried along with an owner model and
// found by the world queries. So far what the hit records read: the
// geometries (a shape and an attribute record each) and the move matrix
// that places them. The caller owns the entries.
class uScrollCollisionGeometry : public uScrollCollision {
    KX_DTI_DECLARE(uScrollCollisionGeometry)

public:
    // Attribute record: the attribute word, then four user words.
    static constexpr uint32_t kAttributeWords = 5;
    struct Entry {
        KxGeometry* mpShape = nullptr;
        uint32_t mAttributes[kAttributeWords] = {0x3FFFFFFF, 0, 0, 0, 0};
    };

    uScrollCollisionGeometry() = default;

    uint32_t getGeometryNum() const { return mEntryNum; }
    // Geometry i's shape for changes; the unit then updates once more.
    // Null beyond the count.
    KxGeometry* getGeometryForEdit(uint32_t i);
    // Geometry i's attribute record, null beyond the count.
    const uint32_t* getAttributes(uint32_t i) const { return i < mEntryNum ? mpEntries[i].mAttributes : nullptr; }
    bool isUpdateRequested() const { return mbUpdateOnce; }

    // What the unit follows; not owned.
    KxObject* mpOwner = nullptr;
    Entry* mpEntries = nullptr;
    uint32_t mEntryNum = 0;
    nCollision::cScrCollisionMoveMatrix mMoveMatrix;

private:
    bool mbUpdateOnce = false;
};
