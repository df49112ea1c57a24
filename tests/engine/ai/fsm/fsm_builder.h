#pragma once
// Builders of state-machine scripts in code, shared by the script,
// interpreter, fuzz-seed and benchmark code.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/ai/fsm/ai_fsm_resource.h"

namespace fsm_test {

struct Link {
    uint32_t destination;
    uint32_t condition; // 0: a link without condition
};

// A node with id (also its unique id), setting, links in test order and
// one node process per container name.
inline cAIFSMNode* node(uint32_t id, uint32_t setting, std::initializer_list<Link> links,
                        std::initializer_list<const char*> containers = {"Rec"}, cAIFSMCluster* sub = nullptr)
{
    auto* n = new cAIFSMNode;
    n->mId = id;
    n->mUniqueId = id;
    n->mSetting = setting;
    n->links().resize(static_cast<uint32_t>(links.size()));
    uint32_t i = 0;
    for (const Link& l : links) {
        auto* link = new cAIFSMLink;
        link->mDestinationNodeId = l.destination;
        link->mExistCondition = l.condition != 0;
        link->mConditionId = l.condition;
        n->links().set(i++, link);
    }
    n->processes().resize(static_cast<uint32_t>(containers.size()));
    i = 0;
    for (const char* name : containers)
        n->processes().set(i++, new cAIFSMNodeProcess(name));
    n->mpSubCluster.set(sub);
    return n;
}

// Makes node a transition-from-all node guarded by condition.
inline cAIFSMNode* fromAll(cAIFSMNode* n, uint32_t condition)
{
    n->mExistConditionTrainsitionFromAll = true;
    n->mConditionTrainsitionFromAllId = condition;
    return n;
}

inline cAIFSMCluster* cluster(uint32_t initial, std::initializer_list<cAIFSMNode*> nodes, uint32_t ownerUnique = 0)
{
    auto* c = new cAIFSMCluster;
    c->mInitialStateId = initial;
    c->mOwnerNodeUniqueId = ownerUnique;
    c->nodes().resize(static_cast<uint32_t>(nodes.size()));
    uint32_t i = 0;
    for (cAIFSMNode* n : nodes)
        c->nodes().set(i++, n);
    return c;
}

} // namespace fsm_test
