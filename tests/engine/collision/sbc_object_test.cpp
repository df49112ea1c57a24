#include "engine/collision/sbc_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/framework/resource_system.h"

namespace {

using Unit = uScrollCollisionGeometry;
using Record = sCollision::SbcObject::cRegisterInfo;

KxMatrix44 at(float x)
{
    KxMatrix44 m;
    m.setRow(3, {x, 0, 0, 1});
    return m;
}

// An active unit (its default sphere) of group group, registered through
// the world's door.
std::unique_ptr<Unit> makeUnit(sCollision& system, uint8_t group)
{
    auto unit = std::make_unique<Unit>();
    unit->setState(cUnit::STATE_ACTIVE);
    unit->mFilter.setScrGroupIndex(group);
    system.registScrollGeometry(unit.get());
    unit->updateBoundingBox();
    return unit;
}

} // namespace

// Registrations are applied before removals: a unit registered and
// unregistered in one frame is withdrawn and never reaches the trees; a
// second unregistration does nothing; the 17th registration of a thread in
// one frame grows its list by 16.
TEST(SbcObject, RegistrationsBeforeRemovals)
{
    sResource resources;
    sCollision system;
    sCollision::SbcObject& registry = system.getGeometryRegistry();
    const int32_t slot = sCollision::getThreadSlot();
    std::vector<std::unique_ptr<Unit>> units;
    for (uint32_t i = 0; i < 17; ++i) {
        units.push_back(makeUnit(system, 2));
        EXPECT_EQ(registry.getRegisterListCapacity(slot), i < 16 ? 16u : 32u) << i;
    }
    Record* withdrawn = units[16]->getCollisionEntry();
    registry.unregisterUnit(withdrawn);
    registry.unregisterUnit(withdrawn);
    units[16]->setCollisionEntry(nullptr);
    registry.updateAll();
    EXPECT_EQ(registry.getRegisteredNum(), 16u);
    EXPECT_FALSE(registry.isRegistered(units[16].get()));
    EXPECT_TRUE(registry.isRegistered(units[0].get()));
    EXPECT_EQ(registry.getRegistered(0)->mFamily, 0);
    EXPECT_EQ(registry.getRegistered(0)->mGroup, 2u);
    EXPECT_TRUE(registry.getTree(2, false).hasNodes());

    // Removal alone, before its registration was flushed.
    std::unique_ptr<Unit> late = makeUnit(system, 0);
    system.unregistScrollGeometry(late.get());
    registry.flushRemovals();
    registry.flushRegistrations();
    EXPECT_EQ(registry.getRegisteredNum(), 16u);
    EXPECT_FALSE(registry.getTree(0, false).hasNodes());

    for (uint32_t i = 0; i < 16; ++i)
        system.unregistScrollGeometry(units[i].get());
    registry.updateAll();
    EXPECT_EQ(registry.getRegisteredNum(), 0u);
    EXPECT_FALSE(registry.getTree(2, false).hasNodes());
}

// moveUnit follows the unit: a unit that starts moving goes from the still
// to the moving tree of its group (a new leaf), one whose group changes goes
// to that group's tree, and one that stays refits in place.
TEST(SbcObject, MoveUnitChangesFamilyAndGroup)
{
    sResource resources;
    sCollision system;
    sCollision::SbcObject& registry = system.getGeometryRegistry();
    std::unique_ptr<Unit> unit = makeUnit(system, 4);
    system.move();
    Record* record = unit->getCollisionEntry();
    ASSERT_TRUE(record->mbRegistered);
    cDynamicBVHCollision::Node* still = record->mpLeaf;
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(registry.moveUnit(record), still) << "nothing changed: the same leaf";

    unit->setReserveMatrix(at(1), true);
    system.move();
    unit->setReserveMatrix(at(3), false);
    system.move();
    EXPECT_EQ(record->mFamily, 1);
    EXPECT_NE(record->mpLeaf, still);
    EXPECT_TRUE(registry.getTree(4, true).hasNodes());
    EXPECT_FALSE(registry.getTree(4, false).hasNodes());

    unit->mFilter.setScrGroupIndex(6);
    cDynamicBVHCollision::Node* leaf = registry.moveUnit(record);
    EXPECT_EQ(leaf, record->mpLeaf);
    EXPECT_EQ(record->mGroup, 6u);
    EXPECT_TRUE(registry.getTree(6, true).hasNodes());
    EXPECT_FALSE(registry.getTree(4, true).hasNodes()) << "the old group's tree gave it up";

    system.unregistScrollGeometry(unit.get());
    system.move();
    EXPECT_FALSE(registry.getTree(6, true).hasNodes());
}

// The world clears: registered units stay registered, a queued registration
// is dropped (its unit forgets it), a queued removal is applied, and the
// trees give up their spare nodes.
TEST(SbcObject, ResetDropsQueuedRequests)
{
    sResource resources;
    sCollision system;
    sCollision::SbcObject& registry = system.getGeometryRegistry();
    std::unique_ptr<Unit> kept = makeUnit(system, 1);
    std::unique_ptr<Unit> leaving = makeUnit(system, 1);
    system.move();
    ASSERT_EQ(registry.getRegisteredNum(), 2u);
    std::unique_ptr<Unit> queued = makeUnit(system, 1);
    system.unregistScrollGeometry(leaving.get());
    leaving.reset();

    registry.mbReleaseSpareNodes = true;
    registry.reset();
    EXPECT_EQ(queued->getCollisionEntry(), nullptr);
    EXPECT_EQ(registry.getRegisteredNum(), 1u);
    EXPECT_TRUE(registry.isRegistered(kept.get()));
    EXPECT_EQ(registry.getTree(1, false).getRecycledNum(), 0u);
    registry.updateAll();
    EXPECT_EQ(registry.getRegisteredNum(), 1u) << "nothing queued is left";
    EXPECT_FALSE(registry.mbReleaseSpareNodes);
}
