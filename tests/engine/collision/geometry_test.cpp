#include "engine/collision/geometry.h"

#include <gtest/gtest.h>

#include "engine/collision/common_filter.h"
#include "engine/collision/convex/geom_convex_hull.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/collision_record_io.h"

namespace {

using nCollision::cGeometry;
using nCollision::cGeometryExpansion;
using nCollision::cScrCommonFilter;

// Counts the shape-changed hook.
class HookedGeometry : public cGeometry {
public:
    void onGeometryChanged() override { ++changes; }
    int changes = 0;
};

void expectBox(const KxAABB& box, const KxVector3& min, const KxVector3& max)
{
    EXPECT_FLOAT_EQ(box.minpos.x, min.x);
    EXPECT_FLOAT_EQ(box.minpos.y, min.y);
    EXPECT_FLOAT_EQ(box.minpos.z, min.z);
    EXPECT_FLOAT_EQ(box.maxpos.x, max.x);
    EXPECT_FLOAT_EQ(box.maxpos.y, max.y);
    EXPECT_FLOAT_EQ(box.maxpos.z, max.z);
}

uint32_t typeProperty(cGeometry& geometry)
{
    KxPropertyList list;
    geometry.registerProperties(&list);
    return list.find("Type")->getU32();
}

struct TypeCase {
    uint32_t type;
    KxVector3 min;
    KxVector3 max;
};

TEST(CollisionGeometry, SetGeometryTypeBuildsDefaultsInTheOldBoundingSphere)
{
    // The old shape: centre (1, 2, 3), radius 2.
    const TypeCase cases[] = {
        {2, {1, 0, 3}, {1, 4, 3}},    // segment along y through the sphere
        {5, {-1, 0, 1}, {3, 4, 5}},   // the sphere itself
        {6, {-1, -2, 1}, {3, 6, 5}},  // capsule between the poles, radius r
        {7, {-1, 0, 1}, {3, 4, 5}},   // box c ± r
        {8, {-1, 0, 1}, {3, 4, 5}},   // oriented box, identity, half r
        {11, {1, 2, 3}, {3, 4, 5}},   // triangle on the three axes
        {19, {-1, -2, 1}, {3, 6, 5}}, // swept sphere as the capsule
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        KxGeomSphere sphere({1, 2, 3}, 2);
        HookedGeometry geometry;
        geometry.setGeometry(&sphere, true);
        const int hooksBefore = geometry.changes;
        KxGeometry* shape = geometry.setGeometryType(c.type);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getType(), c.type);
        EXPECT_TRUE(geometry.LocalAllocate);
        // The owned sphere is kept as it is.
        EXPECT_EQ(geometry.changes, hooksBefore + (c.type == 5 ? 0 : 1));
        geometry.updateAABB();
        expectBox(geometry.GeometryAABB, c.min, c.max);
    }
}

TEST(CollisionGeometry, SetGeometryTypeWithoutShapeReuseAndUnknownTypes)
{
    cGeometry geometry;
    KxGeometry* sphere = geometry.setGeometryType(5);
    ASSERT_NE(sphere, nullptr);
    geometry.updateAABB();
    expectBox(geometry.GeometryAABB, {-50, -50, -50}, {50, 50, 50});
    EXPECT_EQ(geometry.setGeometryType(5), sphere) << "an owned shape of the type is kept";

    // A referenced shape of the same type is replaced, not reused.
    KxGeomSphere foreign({0, 0, 0}, 1);
    geometry.setGeometry(&foreign, false);
    KxGeometry* owned = geometry.setGeometryType(5);
    EXPECT_NE(owned, &foreign);
    EXPECT_TRUE(geometry.LocalAllocate);

    // The hull's default is an empty hull, with no resource yet.
    KxGeometry* hull = geometry.setGeometryType(10);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getType(), 10u);
    EXPECT_TRUE(hull->isKindOf(&cGeomConvexHull::DTI()));
    EXPECT_EQ(static_cast<cGeomConvexHull*>(hull)->getResource(), nullptr);

    EXPECT_EQ(geometry.setGeometryType(99), nullptr);
    EXPECT_TRUE(geometry.LocalAllocate) << "marked as owning even without a shape";
    EXPECT_EQ(typeProperty(geometry), 0u);
}

TEST(CollisionGeometry, SetGeometryOwnershipAndHook)
{
    KxGeomSphere first({0, 0, 0}, 1);
    KxGeomSphere second({5, 0, 0}, 2);
    HookedGeometry geometry;
    // Referencing twice never deletes the stack shapes (ASan would report it).
    geometry.setGeometry(&first, false);
    geometry.setGeometry(&second, false);
    EXPECT_EQ(geometry.Geometry, &second);
    EXPECT_FALSE(geometry.LocalAllocate);
    EXPECT_EQ(geometry.changes, 0);

    geometry.setGeometry(&first, true);
    KxGeometry* owned = geometry.Geometry;
    ASSERT_NE(owned, &first);
    EXPECT_TRUE(geometry.LocalAllocate);
    EXPECT_EQ(geometry.changes, 1);

    // Same type: copied in place, no hook.
    geometry.setGeometry(&second, true);
    EXPECT_EQ(geometry.Geometry, owned);
    EXPECT_EQ(geometry.changes, 1);
    EXPECT_FLOAT_EQ(static_cast<KxGeomSphere*>(owned)->mSphere.r, 2.0f);

    // Another type: a new owned shape and the hook.
    KxGeomAABB box({0, 0, 0}, {1, 1, 1});
    geometry.setGeometry(&box, true);
    EXPECT_EQ(geometry.Geometry->getType(), 7u);
    EXPECT_EQ(geometry.changes, 2);

    geometry.setGeometry(nullptr, true);
    EXPECT_EQ(geometry.Geometry, nullptr);
    EXPECT_FALSE(geometry.LocalAllocate);
}

TEST(CollisionGeometry, CopyPassesReferencesOnAndCopiesOwnedShapes)
{
    KxGeomSphere foreign({0, 0, 0}, 1);
    cGeometry referring;
    referring.setGeometry(&foreign, false);
    referring.setActive(false);
    cGeometry copy;
    copy.copy(&referring);
    EXPECT_EQ(copy.Geometry, &foreign);
    EXPECT_FALSE(copy.LocalAllocate);
    EXPECT_FALSE(copy.isActive());

    cGeometry owning;
    owning.setGeometry(&foreign, true);
    owning.updateAABB();
    copy.copy(&owning);
    EXPECT_NE(copy.Geometry, owning.Geometry);
    EXPECT_TRUE(copy.LocalAllocate);
    expectBox(copy.GeometryAABB, {-1, -1, -1}, {1, 1, 1});

    // A source that is no geometry changes nothing.
    nCollision::cObjectBase other;
    other.setActive(false);
    copy.setActive(true);
    copy.copy(&other);
    EXPECT_TRUE(copy.isActive());
}

TEST(CollisionGeometry, InactiveGeometryKeepsItsBox)
{
    KxGeomSphere sphere({0, 0, 0}, 1);
    cGeometry geometry;
    geometry.setGeometry(&sphere, false);
    geometry.update();
    sphere.mSphere.x = 10;
    geometry.setActive(false);
    geometry.update();
    expectBox(geometry.GeometryAABB, {-1, -1, -1}, {1, 1, 1});
    geometry.setActive(true);
    geometry.update();
    expectBox(geometry.GeometryAABB, {9, -1, -1}, {11, 1, 1});
}

TEST(CollisionGeometry, ExpansionCopyNeverMakesTwoOwners)
{
    auto* user = new cScrCommonFilter;
    user->mScrType = 77;
    cGeometryExpansion owner;
    owner.setUserPtr(user);
    owner.AutoDelete = true;
    owner.Attribute = 3;
    owner.UserID = 9;

    cGeometryExpansion cloneHolder;
    cloneHolder.copy(&owner);
    EXPECT_EQ(cloneHolder.Attribute, 3u);
    EXPECT_EQ(cloneHolder.UserID, 9u);
    ASSERT_NE(cloneHolder.mpUserPtr, nullptr);
    EXPECT_NE(cloneHolder.mpUserPtr, user) << "an owned object is cloned";
    EXPECT_TRUE(cloneHolder.AutoDelete);
    EXPECT_EQ(static_cast<cScrCommonFilter*>(cloneHolder.mpUserPtr)->mScrType, 77u);

    cScrCommonFilter shared;
    cGeometryExpansion sharer;
    sharer.setUserPtr(&shared);
    cGeometryExpansion sharedHolder;
    sharedHolder.setUserPtr(new cScrCommonFilter);
    sharedHolder.AutoDelete = true;
    // The destination's own object goes; the shared one is shared, unowned.
    sharedHolder.copy(&sharer);
    EXPECT_EQ(sharedHolder.mpUserPtr, &shared);
    EXPECT_FALSE(sharedHolder.AutoDelete);

    // The owner of an object copying from a sharer of that same object keeps
    // owning it (LeakSanitizer would report it lost otherwise).
    auto* kept = new cScrCommonFilter;
    cGeometryExpansion keeper;
    keeper.setUserPtr(kept);
    keeper.AutoDelete = true;
    cGeometryExpansion borrower;
    borrower.setUserPtr(kept);
    keeper.copy(&borrower);
    EXPECT_EQ(keeper.mpUserPtr, kept);
    EXPECT_TRUE(keeper.AutoDelete);
}

// ---- Records ----

std::vector<uint8_t> roundTrip(cGeometry& source, cGeometry& target)
{
    const std::vector<uint8_t> bytes = writeRecord(source);
    EXPECT_TRUE(readRecord(target, bytes));
    EXPECT_EQ(writeRecord(target), bytes) << "written again, the same bytes";
    return bytes;
}

TEST(CollisionGeometryRecord, RoundTrips)
{
    {
        KxGeomCapsule capsule({0, 1, 2}, {3, 4, 5}, 0.5f);
        cGeometry source;
        source.setGeometry(&capsule, false);
        source.setActive(false);
        cGeometry target;
        roundTrip(source, target);
        ASSERT_NE(target.Geometry, nullptr);
        EXPECT_EQ(target.Geometry->getType(), 6u);
        EXPECT_TRUE(target.LocalAllocate);
        EXPECT_FALSE(target.isActive());
        expectBox(target.GeometryAABB, {-0.5f, 0.5f, 1.5f}, {3.5f, 4.5f, 5.5f});
    }
    {
        cGeometry source;
        cGeometry target;
        target.setGeometryType(5);
        const std::vector<uint8_t> bytes = roundTrip(source, target);
        EXPECT_EQ(bytes.size(), 1u + 4u + 32u);
        EXPECT_EQ(target.Geometry, nullptr);
        EXPECT_TRUE(target.LocalAllocate) << "a shapeless record still marks the geometry owning";
    }
    {
        KxGeomSphere sphere({1, 2, 3}, 1);
        cGeometryExpansion source;
        source.setGeometry(&sphere, true);
        source.Attribute = 0x10;
        source.UserID = 42;
        source.AutoDelete = true;
        auto* user = new cScrCommonFilter;
        user->mScrType = 0x1234;
        source.setUserPtr(user);
        cGeometryExpansion target;
        roundTrip(source, target);
        EXPECT_EQ(target.Attribute, 0x10u);
        EXPECT_EQ(target.UserID, 42u);
        EXPECT_TRUE(target.AutoDelete);
        ASSERT_NE(target.mpUserPtr, nullptr);
        ASSERT_TRUE(target.mpUserPtr->isKindOf(&cScrCommonFilter::DTI()));
        EXPECT_EQ(static_cast<cScrCommonFilter*>(target.mpUserPtr)->mScrType, 0x1234u);
    }
    {
        // A user object read from a record without AutoDelete still belongs
        // to the geometry (LeakSanitizer would report it otherwise).
        cScrCommonFilter user;
        cGeometryExpansion source;
        source.setUserPtr(&user);
        cGeometryExpansion target;
        roundTrip(source, target);
        EXPECT_FALSE(target.AutoDelete);
        EXPECT_NE(target.mpUserPtr, nullptr);
        EXPECT_TRUE(target.ownsUserPtr());
    }
}

TEST(CollisionGeometryRecord, RefusesBadTypeIdsAndCutRecords)
{
    struct Case {
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {
        {"unknown id", 0x1234567},
        {"a class that is no shape", cGeometry::DTI().getID()},
        {"an abstract shape class", KxGeometry::DTI().getID()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes{1};
        appendU32(bytes, c.id);
        bytes.resize(bytes.size() + 32);
        cGeometry geometry;
        geometry.setGeometryType(5);
        EXPECT_FALSE(readRecord(geometry, bytes));
        EXPECT_EQ(geometry.Geometry, nullptr);
    }

    KxGeomSphere sphere({1, 2, 3}, 1);
    cGeometryExpansion source;
    source.setGeometry(&sphere, false);
    source.setUserPtr(new cScrCommonFilter);
    source.AutoDelete = true;
    const std::vector<uint8_t> bytes = writeRecord(source);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        cGeometryExpansion target;
        EXPECT_FALSE(readRecord(target, {bytes.begin(), bytes.begin() + cut})) << cut;
    }
}

} // namespace
