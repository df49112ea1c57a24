#include "engine/collision/collision_node_group.h"

#include "engine/collision/collision_node.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

namespace nCollision {

KX_DTI_DEFINE_RECORD(cCollisionNodeGroup, "nCollision::cCollisionNodeGroup", KxObject, 0, 0,
                     KxDTIFor<cCollisionNodeGroup>)

cCollisionNodeGroup::cCollisionNodeGroup() : mAreaAABB(emptyAABB()) {}

void cCollisionNodeGroup::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_AABB>(this, "mAreaAABB", mAreaAABB));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGroupNodeArray", mGroupNodeArray));
}

void cCollisionNodeGroup::reset()
{
    mAreaAABB = emptyAABB();
    mGroupNodeArray.clear(false);
    mpLeaf = nullptr;
}

cCollisionNode* cCollisionNodeGroup::getNode(uint32_t index) const
{
    return static_cast<cCollisionNode*>(mGroupNodeArray.elements()[index]);
}

bool cCollisionNodeGroup::addNode(cCollisionNode* node)
{
    const KxAABB& box = node->getBoundingAABB();
    if (getNodeNum() == 0) {
        mAreaAABB = {KxVector3(box.minpos), KxVector3(box.maxpos)};
    } else {
        if (!overlapAABB(mAreaAABB, box))
            return false;
        mergeAABB(mAreaAABB, mAreaAABB, box);
    }
    return mGroupNodeArray.push(node) != nullptr;
}

} // namespace nCollision
