#pragma once
#include <cstdint>

#include "engine/collision/zone/zone_layout.h"
#include "engine/math/geometry/geom_aabb.h"

class cZoneListener;
class cGridCollision;

namespace nZone {

// One point query of a listener against its bound layout, run on one
// thread slot: the slot's hit list collects the candidates that survive the
// listener's priority rule, and the survivors are delivered to the
// listener. Lives on the stack of one check.
class cZoneQuery {
public:
    // Half size of the query box around the point.
    static constexpr float kBoxHalfSize = 1.0f;

    // point: the listener's position in world coordinates.
    cZoneQuery(cZoneListener& listener, cZoneLayout& layout, KxArray& hits, int32_t slot, uint32_t counter);

    // The search by the layout's kind; true when a non-empty hit list was
    // delivered.
    bool run();

    // Sorts by group id (larger first), then by priority within a group,
    // and drops the lower priorities of each group.
    static void resolvePerGroup(KxArray& hits);

private:
    enum class Relation { SKIP, JOIN, DISPLACE };

    Relation relate(const cLayoutElement& element) const;
    void clearByRule(const cLayoutElement& element);
    void testElement(cLayoutElement* element);
    void addGlobals(const cZoneLayout::cInGameGroupManager* group);
    bool searchGrid(const cGridCollision* grid, const rZone::cGroupManager* group);
    void searchTree(const cZoneLayout::cDynamicBVHMaster* master);
    bool searchGroup(cZoneLayout::cInGameGroupManager& group);
    bool scan();
    bool deliver();

    static int32_t treeVisit(void* context, const KxGeometry* shape, void* leafUser, void* user);

    cZoneListener& mListener;
    cZoneLayout& mLayout;
    KxArray& mHits;
    int32_t mSlot;
    uint32_t mCounter;
    uint32_t mRule;
    KxVector3 mPoint;
    KxGeomAABB mBox;
    // The group being searched, null outside per-group searches.
    const cZoneLayout::cInGameGroupManager* mpGroup = nullptr;
};

} // namespace nZone
