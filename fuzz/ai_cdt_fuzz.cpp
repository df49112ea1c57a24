// Loads arbitrary bytes as "cdt" condition trees and runs them for 100
// frames as the conditions of a fixed two-node script (every tree guards a
// link each way and a transition from all) on an interpreter with script
// containers registered. A refused load leaves no tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "fuzz/ai_script_fuzz_harness.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:createInstance\n";
}

namespace {

cAIFSMNode* makeNode(uint32_t id, const rAIConditionTree& trees)
{
    auto* node = new cAIFSMNode;
    node->mId = id;
    node->mUniqueId = id;
    node->mSetting = id == 1 ? 1 : 5 | 8;
    const uint32_t n = trees.getTreeNum() < 16 ? trees.getTreeNum() : 16;
    node->links().resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        auto* link = new cAIFSMLink;
        link->mDestinationNodeId = 3 - id;
        link->mExistCondition = true;
        const rAIConditionTree::TreeInfo* tree = trees.getTree(i);
        link->mConditionId = tree ? tree->mName.mId : 0;
        node->links().set(i, link);
    }
    if (n > 0 && trees.getTree(0)) {
        node->mExistConditionTrainsitionFromAll = true;
        node->mConditionTrainsitionFromAllId = trees.getTree(n - 1) ? trees.getTree(n - 1)->mName.mId : 0;
    }
    node->processes().resize(1);
    node->processes().set(0, new cAIFSMNodeProcess(id == 1 ? "A" : "B"));
    return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    fuzz_script::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* trees = new rAIConditionTree;
    if (!trees->load(&stream)) {
        if (trees->getTreeNum() != 0)
            std::abort();
        trees->release();
        return 0;
    }
    auto* script = new rAIFSM;
    script->mFSMAttribute = rAIFSM::kAttrTransitionOnceLog;
    auto* root = new cAIFSMCluster;
    root->mInitialStateId = 1;
    root->nodes().resize(2);
    root->nodes().set(0, makeNode(1, *trees));
    root->nodes().set(1, makeNode(2, *trees));
    script->mpRootCluster.set(root);
    script->mpConditionTree.set(trees);
    script->resolve();
    fuzz_script::run(script);
    script->release();
    return 0;
}
