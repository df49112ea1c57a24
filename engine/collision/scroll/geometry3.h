#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/resource.h"

class KxGeometry;

namespace nCollision {
class cGeometryJointGroup;
}

// Groups of collision geometries that follow a model's joints ("geo3"): an
// 8-byte header, then the resource itself as a binary "QFS" object stream.
// Groups are picked by position or through a table of stable unique ids.
class rGeometry3 : public cResource {
    KX_DTI_DECLARE(rGeometry3)

public:
    static constexpr uint32_t kMagic = 0x336F6567; // "geo3"
    static constexpr uint32_t kVersion = 0x77CFDF9C;

    rGeometry3();
    ~rGeometry3() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "geo3"; }
    bool afterLoad() override { return true; }
    // False on a wrong magic or version and on a failed or truncated object
    // stream; the resource is then left empty.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    // Deletes the groups and frees the id table.
    void clear();

    uint32_t getGroupNum() const { return mGroupArray.getLength(); }
    // Null beyond the array and for an element that is not a group.
    nCollision::cGeometryJointGroup* getGroup(uint32_t position) const;
    // The group whose position the table holds at id; null for an id
    // outside the table or a position outside the array.
    nCollision::cGeometryJointGroup* getGroupByUniqueID(uint32_t id) const;
    // Group group's geometries as a set: its count (0 without the group)
    // and shape i (null for an empty slot or beyond).
    uint32_t getGeometryNum(uint32_t group) const;
    const KxGeometry* getGeometry(uint32_t group, uint32_t i) const;
    // Takes ownership; appended.
    bool addGroup(nCollision::cGeometryJointGroup* group);

    uint32_t getUniqueIDNum() const { return mUniqueIDNum; }
    uint32_t getUniqueID(uint32_t id) const { return id < mUniqueIDNum ? mpUniqueIDTable[id] : 0; }
    void setUniqueID(uint32_t position, uint32_t id);
    // New storage of count entries (zeroed); none for 0 or a count that
    // cannot be allocated.
    void resizeUniqueID(uint32_t count);

    KxArray mGroupArray;
    bool mFlgEnableMotionSequence = false;

private:
    uint32_t* mpUniqueIDTable = nullptr;
    uint32_t mUniqueIDNum = 0;
};
