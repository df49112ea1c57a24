#pragma once
// Way-point networks made node by node, the way an "ewy" file fills them.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/ai/navdata/ai_way_point_expand.h"

namespace kx::test::ewy {

struct NodeDesc {
    uint16_t mID;
    KxVector3 mPos;
    std::vector<uint32_t> mAttributes;
};

// Fills way with one node per entry, in order.
inline void fillNodes(rAIWayPointExpand::WayPoint& way, std::initializer_list<NodeDesc> nodes)
{
    way.resizeNodes(uint32_t(nodes.size()));
    uint32_t i = 0;
    for (const NodeDesc& d : nodes) {
        auto* node = new rAIWayPoint::Node;
        node->mID = d.mID;
        node->mPos = d.mPos;
        node->resizeAttribute(uint32_t(d.mAttributes.size()));
        for (uint32_t k = 0; k < d.mAttributes.size(); ++k)
            node->setAttribute(d.mAttributes[k], k);
        way.setNode(node, i++);
    }
}

} // namespace kx::test::ewy
