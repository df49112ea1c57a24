#include "engine/collision/zone/zone_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Three records whose boxes tell them apart.
std::vector<nZone::ElementBounds> records(uint32_t n)
{
    std::vector<nZone::ElementBounds> r(n);
    for (uint32_t i = 0; i < n; ++i)
        r[i] = {{float(i), 0, 0}, -1, {float(i) + 1, 1, 1}, {}};
    return r;
}

// An element with the two indices the bounds lookups read.
struct ElementAt {
    nZone::cLayoutElement e;
    ElementAt(uint32_t layoutIndex, uint32_t groupIndex)
    {
        e.mIndex = layoutIndex;
        e.mIndexOfLayoutGroup = groupIndex;
    }
};

TEST(cInGameGroupManager, ElementBoundsAtBoundaryIndices)
{
    const auto bounds = records(3);
    rZone::cGroupManager group;
    group.mElementNum = 3;
    group.mpElementBounds = bounds.data();
    cZoneLayout::cInGameGroupManager manager;
    manager.mpResourceGroupManager = &group;

    struct Case {
        uint32_t index;
        const nZone::ElementBounds* expected;
    };
    for (const Case& c : {Case{0, &bounds[0]}, Case{2, &bounds[2]}, Case{3, nullptr}, Case{0x80000000u, nullptr},
                          Case{0xFFFFFFFFu, nullptr}})
        EXPECT_EQ(manager.getElementBounds(ElementAt(0, c.index).e), c.expected) << c.index;

    // The layout index plays no part.
    EXPECT_EQ(manager.getElementBounds(ElementAt(7, 1).e), &bounds[1]);

    group.mpElementBounds = nullptr;
    EXPECT_EQ(manager.getElementBounds(ElementAt(0, 0).e), nullptr) << "a group without records";
    cZoneLayout::cInGameGroupManager none;
    EXPECT_EQ(none.getElementBounds(ElementAt(0, 0).e), nullptr) << "no group manager";
}

TEST(cZoneLayout, ElementBoundsAtBoundaryIndicesForEveryKind)
{
    const auto bounds = records(3);
    for (uint32_t kind : {0u, rZone::KIND_GROUPED, rZone::KIND_LAYOUT, 7u}) {
        SCOPED_TRACE(kind);
        rZone zone;
        zone.mKind = kind;
        zone.mElementNum = 3;
        zone.mpElementBounds = bounds.data();
        cZoneLayout layout;
        layout.mpNativeResource = &zone;
        struct Case {
            uint32_t index;
            const nZone::ElementBounds* expected;
        };
        for (const Case& c : {Case{0, &bounds[0]}, Case{2, &bounds[2]}, Case{3, nullptr}, Case{0xFFFFFFFFu, nullptr}})
            EXPECT_EQ(layout.getElementBounds(ElementAt(c.index, 0).e), c.expected) << c.index;
        // The group index plays no part.
        EXPECT_EQ(layout.getElementBounds(ElementAt(1, 99).e), &bounds[1]);

        // Zones of other kinds keep no records: nothing to return.
        zone.mpElementBounds = nullptr;
        EXPECT_EQ(layout.getElementBounds(ElementAt(0, 0).e), nullptr);
        layout.mpNativeResource = nullptr; // not a counted reference
    }
    cZoneLayout empty;
    EXPECT_EQ(empty.getElementBounds(ElementAt(0, 0).e), nullptr) << "no zone resource";
}

} // namespace
