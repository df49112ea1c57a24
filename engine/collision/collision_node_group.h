#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/math/primitives.h"

namespace nCollision {

class cCollisionNode;

// Nodes collected under one area box, so that one box test can reject them
// all. The group does not own its nodes; node lists pool their groups.
class cCollisionNodeGroup : public KxObject {
    KX_DTI_DECLARE(cCollisionNodeGroup)

public:
    cCollisionNodeGroup();
    ~cCollisionNodeGroup() override = default;

    void registerProperties(KxPropertyList* list) override;

    // Empty box and no nodes; the storage is kept.
    void reset();
    // Refuses (false) a node whose box lies apart from the area box of a
    // group that holds nodes; otherwise the box grows to hold it and the
    // node is appended.
    bool addNode(cCollisionNode* node);
    // index below getNodeNum.
    cCollisionNode* getNode(uint32_t index) const;
    uint32_t getNodeNum() const { return mGroupNodeArray.getLength(); }
    const KxAABB& getAreaAABB() const { return mAreaAABB; }

    KxAABB mAreaAABB;
    KxArray mGroupNodeArray;
    // The group's leaf in its list's group tree while entered there.
    void* mpLeaf = nullptr;
};

} // namespace nCollision
