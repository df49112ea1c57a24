#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/vector.h"

class cDraw;

// The primitive system's state of one kind of primitive: the lists it
// records into, the scene pass its tags go to and the plane that orders
// its transparent primitives. So far what the depth key reads; the rest
// comes with the primitives.
class cPrim {
public:
    // Scene passes ordered by view depth instead of the sort plane.
    static constexpr uint32_t kDepthPassA = 17;
    static constexpr uint32_t kDepthPassB = 21;
    static constexpr uint32_t kMaxViewDepth = 32767;
    static constexpr int32_t kMaxPlaneDistance = 32765;

    struct ListEntry {
        cDraw* mpDraw = nullptr;
        uint32_t mWords[2] = {};
    };

    // The sort key of a primitive at position: its view depth (0-32767)
    // in passes 17 and 21, 0 there without a list; elsewhere its distance
    // to the sort plane, at most 32765.
    uint32_t depthKey(const KxVector3& position) const;

    // An index into mLists; 0 designates no list.
    uint32_t mCurrentList = 0;
    std::vector<ListEntry> mLists;
    uint32_t mDrawMode = 0;
    KxVector4 mSortPlane;
};
