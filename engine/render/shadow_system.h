#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/system.h"

class cDraw;
class uShadow;

// The shadow system: the shadow units registered as nodes, in
// registration order. The camera system's viewport set-up asks it to let
// every unit prepare its shadow view for that viewport's draw list. One
// instance, reached through mpInstance.
class sShadow : public cSystem {
    KX_DTI_DECLARE(sShadow)

public:
    static constexpr uint32_t kViewNum = 8;

    struct Node {
        uShadow* mpShadow = nullptr;
    };

    sShadow();
    ~sShadow() override;

    // A null unit does nothing; under the lock.
    void addNode(uShadow* unit);
    // Removes the unit's first node, keeping the others' order; a unit
    // without a node changes nothing. Under the lock.
    void removeNode(uShadow* unit);
    uint32_t getNodeNum() const { return uint32_t(mNodes.size()); }
    const Node& getNode(uint32_t i) const { return mNodes[i]; }

    // For the list's view (its viewport number): when it is below 8, that
    // camera viewport is visible with a camera and management or
    // continuous cache validation is on, every node's unit prepares its
    // view (uShadow::setupView).
    void setupView(cDraw* list);

    static sShadow* mpInstance;

    // The shadow-map cache's size in texels a side; only stored so far.
    void setupCache(uint32_t size) { mCacheSize = size; }
    uint32_t getCacheSize() const { return mCacheSize; }

    bool mManagementEnable = false;
    bool mContinuousShadowMapCacheValidation = false;
    // Whether shadows are drawn, and the draw mode (0 none).
    bool mbDraw = false;
    int32_t mMode = 0;

private:
    std::vector<Node> mNodes;
    uint32_t mCacheSize = 0;
};
