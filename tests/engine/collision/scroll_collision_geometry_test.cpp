#include "engine/collision/scroll_collision_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_object.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll/geometry2.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/resource_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/convex/hull_writer.h"

namespace {

using Unit = uScrollCollisionGeometry;
const uint32_t kRecord[Unit::kAttributeWords] = {0x11, 1, 2, 3, 4};

const KxSphere& sphereAt(const Unit& unit, uint32_t i)
{
    return static_cast<const KxGeomSphere*>(unit.getGeometry(i))->mSphere;
}

TEST(ScrollGeometryUnit, NewUnitsAndTheGeometrySet)
{
    Unit unit;
    ASSERT_EQ(unit.getGeometryNum(), 1u);
    EXPECT_EQ(sphereAt(unit, 0).r, 100.0f);
    EXPECT_EQ(sphereAt(unit, 0).x, 0.0f);
    EXPECT_TRUE(unit.isGeometryActive(0));
    EXPECT_EQ(unit.getAttributes(0)[0], sCollision::kAttributeBits);
    EXPECT_FALSE(unit.hasFlag(cUnit::FLAG_DRAW));

    const KxGeomCapsule capsule({0, 0, 0}, {0, 1, 0}, 0.5f);
    Unit::cGeometryInfo* added = unit.setGeometry(&capsule, kRecord, 7);
    EXPECT_EQ(unit.getGeometryNum(), 2u) << "an index beyond the count appends";
    EXPECT_EQ(added, unit.getGeometryInfo(1));
    EXPECT_EQ(added->mElementIndex, 1u);
    EXPECT_EQ(unit.getAttributes(1)[4], 4u);
    EXPECT_EQ(unit.getGeometry(7), nullptr);
    EXPECT_EQ(unit.getAttributes(7), nullptr);

    unit.setGeometryNum(0);
    EXPECT_EQ(unit.getGeometryNum(), 0u);
    unit.setGeometryNum(3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(unit.getGeometryInfo(i)->mElementIndex, i);
        EXPECT_EQ(sphereAt(unit, i).r, 100.0f);
    }
}

TEST(ScrollGeometryUnit, ShapeConversionTable)
{
    struct Case {
        uint32_t type;
        bool built;
    };
    const Case cases[] = {{5, true}, {6, true}, {7, true}, {8, true}, {11, true}, {2, false}, {9, false}};
    for (const Case& c : cases) {
        Unit::cGeometryInfo entry;
        KxGeometry* before = entry.mpGeometry;
        entry.setType(5);
        EXPECT_EQ(entry.mpGeometry, before) << "the present kind keeps its shape";
        entry.setType(c.type);
        EXPECT_EQ(entry.mpGeometry != nullptr, c.built) << c.type;
        EXPECT_EQ(entry.getType(), c.built ? c.type : 0u) << c.type;
        if (c.built) {
            // Built around the sphere at the origin of radius 100.
            KxVector3 min, max;
            entry.mpGeometry->getAABB(&min, &max);
            EXPECT_NEAR(max.x, c.type == 6 ? 100.0f : 100.0f, 1e-3f) << c.type;
        }
    }
    // Without a shape: a zero sphere at the origin.
    Unit::cGeometryInfo empty;
    empty.setType(2);
    empty.setType(7);
    ASSERT_NE(empty.mpGeometry, nullptr);
    const KxAABB& box = static_cast<KxGeomAABB*>(empty.mpGeometry)->mAABB;
    EXPECT_EQ(box.maxpos.x, 0.0f);
    // A kind without a rule copies nothing.
    const KxGeomCylinder cylinder;
    Unit unit;
    unit.addGeometry(&cylinder, kRecord);
    EXPECT_EQ(unit.getGeometry(1), nullptr);
}

TEST(ScrollGeometryUnit, ReserveMatrixBoxAndIdentity)
{
    Unit unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setGeometryNum(0);
    const KxGeomSphere ball({0, 0, 0}, 1);
    unit.addGeometry(&ball, kRecord);
    unit.setMoveMatrix(KxMatrix44::IDENTITY);
    EXPECT_FALSE(unit.mFlgReserveMatrixSet) << "the identity only is stored";
    unit.updateCollision();
    EXPECT_FALSE(unit.isMatrixValid());
    EXPECT_EQ(unit.getBoundingBox().maxpos.x, 1.0f) << "no placement: the local box";

    KxMatrix44 turn({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 0, 0, 1});
    unit.setMoveMatrix(turn);
    EXPECT_TRUE(unit.mFlgReserveMatrixSet);
    EXPECT_EQ(unit.updateCollision(), uint32_t(nCollision::MOVE_STATUS_FIRST_STILL));
    EXPECT_TRUE(unit.isMatrixValid());
    EXPECT_NEAR(unit.getBoundingBox().minpos.x, 9.0f, 1e-5f);
    EXPECT_NEAR(unit.getBoundingBox().maxpos.x, 11.0f, 1e-5f);
    EXPECT_EQ(unit.updateCollision(), 0u) << "nothing asked: nothing done";
    unit.setGeometryActive(false, 0);
    unit.updateCollision();
    EXPECT_GT(unit.getBoundingBox().minpos.x, unit.getBoundingBox().maxpos.x) << "no active geometry: empty";
}

TEST(ScrollGeometryUnit, AutoSyncFollowsTheOwner)
{
    uCoord owner;
    owner.setState(cUnit::STATE_ACTIVE);
    Unit unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setOwner(&owner);
    unit.setAutoSync(true);
    unit.mFlgAutoSyncEnableMove = true;
    owner.mPos = {3, 0, 0};
    unit.updateCollision();
    ASSERT_TRUE(unit.isMatrixValid());
    EXPECT_EQ(unit.getMoveMatrix().m[3][0], 3.0f);
    owner.mPos = {4, 0, 0};
    unit.updateCollision();
    EXPECT_FALSE(unit.isMatrixStill()) << "applied as a movement";
    unit.updateCollision();
    EXPECT_TRUE(unit.isMatrixStill()) << "an owner that stopped";
    owner.mPos = {};
    unit.updateCollision();
    unit.updateCollision();
    EXPECT_FALSE(unit.isMatrixValid()) << "an owner resting at the origin clears the placement";
    EXPECT_EQ(unit.getBoundingBox().maxpos.x, 100.0f) << "the local box";

    owner.setState(cUnit::STATE_DYING);
    unit.shiftOrigin({5, 0, 0}, 1);
    EXPECT_EQ(sphereAt(unit, 0).x, 0.0f) << "an owned unit ignores the scroll";
    unit.updateCollision();
    EXPECT_EQ(unit.getState(), uint32_t(cUnit::STATE_DYING)) << "dies after its owner";
}

TEST(ScrollGeometryUnit, ScrollMovesOrRestoresTheShapes)
{
    rGeometry2 source;
    auto* array = new rGeometry2::cGeometryArray;
    const KxGeomSphere ball({1, 2, 3}, 0.5f);
    array->createGeometry(&ball, true);
    source.setGeometryArray(array);
    Unit empty;
    EXPECT_FALSE(empty.setGeometryResource(nullptr));
    rGeometry2 none;
    EXPECT_FALSE(empty.setGeometryResource(&none));
    EXPECT_EQ(empty.getGeometryNum(), 1u) << "refused: unchanged";

    struct Case {
        bool withSource;
        uint32_t origin;
        float x;
    };
    // The shape starts at x 1 (from the resource) or 0 (the default).
    const Case cases[] = {{true, 0, 1}, {true, 1, 11}, {false, 0, 10}};
    for (const Case& c : cases) {
        Unit unit;
        if (c.withSource) {
            ASSERT_TRUE(unit.setGeometryResource(&source));
        }
        unit.shiftOrigin({10, 0, 0}, c.origin);
        EXPECT_EQ(sphereAt(unit, 0).x, c.x) << c.withSource << c.origin;
    }
}

// A "geo2" file's parameter add-ons come with the resource: each geometry's
// attribute record from its own parameter (the default without one, or with
// an add-on of another class), the type bits and group from the array's.
TEST(ScrollGeometryUnit, GeometryResourceBringsItsParameters)
{
    rGeometry2 source;
    auto* array = new rGeometry2::cGeometryArray;
    const KxGeomSphere ball({1, 2, 3}, 0.5f);
    for (int i = 0; i < 3; ++i)
        array->createGeometry(&ball, true);
    auto* param = new nCollision::cScrGeometryParam;
    param->mAttr = 0x5;
    param->mUserAttr[3] = 9;
    static_cast<rGeometry2::cGeometry*>(array->getGeometry(0))->setAddonObject(param);
    static_cast<rGeometry2::cGeometry*>(array->getGeometry(2))->setAddonObject(new nCollision::cScrGeometryGroupParam);
    auto* group = new nCollision::cScrGeometryGroupParam;
    group->mFilter.mScrType = 0x6;
    group->mFilter.setScrGroup(0xC);
    array->setAddonObject(group);
    source.setGeometryArray(array);
    rGeometry2 loaded;
    ASSERT_TRUE(hull_file::loadBytes(loaded, hull_file::saveBytes(source)));

    Unit unit;
    ASSERT_TRUE(unit.setGeometryResource(&loaded));
    ASSERT_EQ(unit.getGeometryNum(), 3u);
    const uint32_t own[Unit::kAttributeWords] = {0x5, 0, 0, 0, 9};
    const uint32_t plain[Unit::kAttributeWords] = {sCollision::kAttributeBits, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t* expected = i == 0 ? own : plain;
        for (uint32_t w = 0; w < Unit::kAttributeWords; ++w)
            EXPECT_EQ(unit.getAttributes(i)[w], expected[w]) << i << " word " << w;
    }
    EXPECT_EQ(unit.mFilter.mScrType, 0x6u);
    EXPECT_EQ(unit.mFilter.getScrGroup(), 4u);
    EXPECT_EQ(unit.getScrGroupIndex(), 2u);

    const nCollision::cScrGeometryParam fresh;
    EXPECT_EQ(fresh.mAttr, 0x3FFFFFFFu);
    EXPECT_EQ(fresh.mUserAttr[0] | fresh.mUserAttr[1] | fresh.mUserAttr[2] | fresh.mUserAttr[3], 0u);
}

// What tools see beside the stored members: bit-list views that are never
// stored, the matrix reset action, and the entry's owner named once more.
TEST(ScrollGeometryUnit, PropertiesForTools)
{
    Unit unit;
    KxPropertyList list;
    unit.registerProperties(&list);
    const KxProperty* bits = list.find("ScrollType(Bit)");
    ASSERT_NE(bits, nullptr);
    EXPECT_NE(bits->mAttr & KX_PROP_TRANSIENT, 0);
    unit.setScrType(0x24);
    EXPECT_EQ(bits->getU32(), 0x24u);
    ASSERT_NE(list.find("mScrMatrix"), nullptr);
    EXPECT_STREQ(list.getAt(list.getCount() - 1)->mName, "mScrMatrix");

    KxMatrix44 m;
    m.setRow(3, {1, 2, 3, 1});
    unit.setReserveMatrix(m, true);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.updateCollision();
    ASSERT_TRUE(unit.isMatrixValid());
    const KxProperty* reset = list.find("MatrixReset");
    ASSERT_NE(reset, nullptr);
    reset->callEvent();
    EXPECT_FALSE(unit.isMatrixValid());

    Unit::cGeometryInfo& entry = *unit.getGeometryInfo(0);
    KxPropertyList entryList;
    entry.registerProperties(&entryList);
    entry.mAttributes[2] = 0x81;
    const KxProperty* userList = entryList.find("UserAttr1(List)");
    ASSERT_NE(userList, nullptr);
    EXPECT_EQ(userList->getU32(), 0x81u);
    EXPECT_NE(userList->mAttr & KX_PROP_TRANSIENT, 0);
    EXPECT_STREQ(entryList.getAt(entryList.getCount() - 1)->mName, "mpOwner");
    EXPECT_STREQ(entryList.getAt(0)->mName, "mpOwner");
}

// Registration, the per-frame update and the tree choice through the
// collision system's registry; kill with and without Fix.
TEST(ScrollGeometryUnit, RegistryTakesUnitsInAndOut)
{
    sResource resources;
    sCollision system;
    sCollision::SbcObject& registry = system.getGeometryRegistry();
    Unit unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mFilter.setScrGroupIndex(3);
    unit.init();
    EXPECT_EQ(registry.getRegisteredNum(), 0u) << "taken in at the next step";
    system.move();
    ASSERT_EQ(registry.getRegisteredNum(), 1u);
    EXPECT_TRUE(registry.getTree(3, false).hasNodes()) << "no placement: the still tree of its group";
    EXPECT_FALSE(registry.getTree(0, false).hasNodes());

    KxMatrix44 m;
    m.setRow(3, {1, 0, 0, 1});
    unit.setReserveMatrix(m, true);
    system.move();
    m.setRow(3, {2, 0, 0, 1});
    unit.setReserveMatrix(m, false);
    system.move();
    EXPECT_TRUE(unit.isMatrixValid());
    EXPECT_FALSE(unit.isMatrixStill());
    EXPECT_TRUE(registry.getTree(3, true).hasNodes()) << "moving: the moving tree";
    EXPECT_FALSE(registry.getTree(3, false).hasNodes());

    unit.setFix(true);
    unit.kill();
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 1u) << "Fix: neither unregistered";
    EXPECT_EQ(unit.getState(), uint32_t(cUnit::STATE_ACTIVE)) << "nor killed";
    unit.setFix(false);
    unit.kill();
    EXPECT_EQ(unit.getState(), uint32_t(cUnit::STATE_DYING));
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 0u);
    EXPECT_FALSE(registry.getTree(3, true).hasNodes());

    // Withdrawn before the registry took it in, or by the destructor.
    {
        Unit pending;
        pending.setState(cUnit::STATE_ACTIVE);
        pending.init();
        pending.unregisterCollision();
        EXPECT_EQ(pending.getCollisionEntry(), nullptr);
        Unit gone;
        gone.setState(cUnit::STATE_ACTIVE);
        gone.init();
        system.move();
        EXPECT_EQ(registry.getRegisteredNum(), 1u) << "only the unit still registered";
    }
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 0u);
}

// The world scroll re-places every registered unit at the new origin with
// its rotation kept: a still unit stays still in the still tree; a moving
// one takes its previous rotation there first and keeps moving.
TEST(ScrollGeometryUnit, WorldScrollReplacesRegisteredUnits)
{
    sResource resources;
    sCollision system;
    sCollision::SbcObject& registry = system.getGeometryRegistry();
    const auto turned = [](float yaw, const KxVector3& at) {
        KxMatrix44 m;
        m.setRow(0, {std::cos(yaw), 0, -std::sin(yaw), 0});
        m.setRow(2, {std::sin(yaw), 0, std::cos(yaw), 0});
        m.setRow(3, {at, 1});
        return m;
    };
    Unit still, moving;
    for (Unit* unit : {&still, &moving}) {
        unit->setState(cUnit::STATE_ACTIVE);
        unit->init();
    }
    still.setReserveMatrix(turned(1.0f, {1, 2, 3}), true);
    moving.setReserveMatrix(turned(0.5f, {4, 0, 0}), true);
    system.move();
    moving.setReserveMatrix(turned(0.7f, {5, 0, 0}), false);
    system.move();
    ASSERT_TRUE(still.isMatrixStill());
    ASSERT_FALSE(moving.isMatrixStill());

    system.shiftOrigin({}, {10, 0, 0});
    const KxVector3 origin(10, 0, 0);
    for (Unit* unit : {&still, &moving}) {
        EXPECT_EQ((unit->mMoveMatrix.getMatrix(0)->getRow(3).getVector3() - origin).lengthSq(), 0.0f);
        // The box of the default sphere now centres on the origin.
        const KxAABB& box = unit->getBoundingBox();
        EXPECT_NEAR((box.minpos.x + box.maxpos.x) * 0.5f, origin.x, 1e-3f);
    }
    EXPECT_TRUE(still.isMatrixStill());
    EXPECT_NEAR(still.mMoveMatrix.getMatrix(0)->m[0][0], std::cos(1.0f), 1e-6f);
    EXPECT_FALSE(moving.isMatrixStill());
    EXPECT_NEAR(moving.mMoveMatrix.getMatrix(0)->m[0][0], std::cos(0.7f), 1e-6f);
    EXPECT_NEAR(moving.mMoveMatrix.getMatrix(2)->m[0][0], std::cos(0.5f), 1e-6f) << "the previous rotation";
    EXPECT_EQ((moving.mMoveMatrix.getMatrix(2)->getRow(3).getVector3() - origin).lengthSq(), 0.0f);
    EXPECT_TRUE(registry.getTree(0, true).hasNodes());
    EXPECT_TRUE(registry.getTree(0, false).hasNodes());

    // The doors: a unit holding an entry is not registered twice.
    system.registScrollGeometry(&still);
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 2u);
    system.unregistScrollGeometry(&still);
    EXPECT_EQ(still.getCollisionEntry(), nullptr);
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 1u);
    EXPECT_FALSE(registry.isRegistered(&still));
    EXPECT_TRUE(registry.isRegistered(&moving));
}

} // namespace
