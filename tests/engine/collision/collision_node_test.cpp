#include "engine/collision/collision_node.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/collision/collision_node_group.h"
#include "engine/collision/geometry.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/collision_record_io.h"

namespace {

using nCollision::cCollisionNode;
using nCollision::cCollisionNodeGroup;
using nCollision::cGeometry;
using nCollision::cGeometryExpansion;

// A node whose slots hold spheres of radius 1 centred at x = 10 * i (the
// given pattern: true a geometry, false an empty slot).
void fill(cCollisionNode& node, const std::vector<bool>& pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i) {
        KxGeomSphere sphere({10.0f * float(i), 0, 0}, 1);
        ASSERT_EQ(node.createGeometry(&sphere, true), int32_t(i));
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (!pattern[i]) {
            ASSERT_TRUE(node.removeGeometry(uint32_t(i), false));
        }
    }
}

// The x of each slot's sphere, -1 for an empty slot.
std::vector<float> layout(const cCollisionNode& node)
{
    std::vector<float> xs;
    for (uint32_t i = 0; i < node.getGeometryNum(); ++i) {
        const auto* sphere = static_cast<const KxGeomSphere*>(node.getShape(i));
        xs.push_back(sphere ? sphere->mSphere.x : -1.0f);
    }
    return xs;
}

TEST(CollisionNode, GeometrySlotOperations)
{
    KxGeomSphere probe({99, 0, 0}, 1);
    struct Case {
        const char* name;
        std::vector<bool> start;
        // Runs the operation; its answer.
        int32_t (*op)(cCollisionNode&, const KxGeometry&);
        int32_t answer;
        std::vector<float> after;
    };
    const Case cases[] = {
        {"create reuses the first empty slot",
         {true, false, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.createGeometry(&s, true); },
         1,
         {0, 99, 20}},
        {"create appends when no slot is empty",
         {true, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.createGeometry(&s, true); },
         2,
         {0, 10, 99}},
        {"set on an empty slot uses the first empty one",
         {true, false, true, false},
         [](cCollisionNode& n, const KxGeometry& s) { return n.setGeometry(&s, 3, true); },
         1,
         {0, 99, 20, -1}},
        {"set replaces the shape in place",
         {true, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.setGeometry(&s, 1, true); },
         1,
         {0, 99}},
        {"set beyond the length creates",
         {true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.setGeometry(&s, 7, true); },
         1,
         {0, 99}},
        {"insert fills an empty slot in place",
         {true, false, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.insertGeometry(&s, 1, true); },
         1,
         {0, 99, 20}},
        {"insert moves later entries up",
         {true, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.insertGeometry(&s, 0, true); },
         0,
         {99, 0, 10}},
        {"insert beyond the length is a set",
         {false, true},
         [](cCollisionNode& n, const KxGeometry& s) { return n.insertGeometry(&s, 5, true); },
         0,
         {99, 10}},
        {"remove without compacting empties the slot",
         {true, true, true},
         [](cCollisionNode& n, const KxGeometry&) { return int32_t(n.removeGeometry(1, false)); },
         1,
         {0, -1, 20}},
        {"remove an empty slot without compacting fails",
         {true, false},
         [](cCollisionNode& n, const KxGeometry&) { return int32_t(n.removeGeometry(1, false)); },
         0,
         {0, -1}},
        {"remove compacting moves later entries down",
         {true, false, true},
         [](cCollisionNode& n, const KxGeometry&) { return int32_t(n.removeGeometry(0, true)); },
         1,
         {-1, 20}},
        {"remove out of range fails",
         {true},
         [](cCollisionNode& n, const KxGeometry&) { return int32_t(n.removeGeometry(1, true)); },
         0,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCollisionNode node;
        fill(node, c.start);
        EXPECT_EQ(c.op(node, probe), c.answer);
        EXPECT_EQ(layout(node), c.after);
    }
}

TEST(CollisionNode, WithoutGeometryClassNothingIsCreatedOrRecorded)
{
    cCollisionNode node(&cCollisionNode::DTI());
    EXPECT_EQ(node.getEditDTI(), nullptr);
    KxGeomSphere sphere({0, 0, 0}, 1);
    EXPECT_EQ(node.createGeometry(&sphere, true), -1);
    EXPECT_EQ(node.setGeometry(&sphere, 0, true), -1);
    EXPECT_EQ(node.insertGeometry(&sphere, 0, true), -1);
    EXPECT_EQ(node.addGeometry(&sphere, 1, 2, nullptr, true, false), -1);
    EXPECT_EQ(node.getGeometryNum(), 0u);

    bool written = true;
    EXPECT_EQ(writeRecord(node, &written).size(), 1u) << "only the activity byte";
    EXPECT_FALSE(written);
    node.setActive(true);
    EXPECT_FALSE(readRecord(node, {0, 0, 0, 0, 0}));
    EXPECT_FALSE(node.isActive()) << "Active is read before the failure";

    // An expanded geometry class is kept.
    EXPECT_EQ(cCollisionNode(&cGeometryExpansion::DTI()).getEditDTI(), &cGeometryExpansion::DTI());
}

TEST(CollisionNode, ExpandedSlotsCarryTheirData)
{
    cCollisionNode node(&cGeometryExpansion::DTI());
    KxGeomSphere sphere({0, 0, 0}, 1);
    ASSERT_EQ(node.addGeometry(&sphere, 0x5, 7, nullptr, false, false), 0);
    EXPECT_EQ(node.getGeometryAttribute(0), 0x5u);
    EXPECT_EQ(node.getGeometryUserID(0), 7u);
    EXPECT_EQ(node.getShape(0), &sphere);
    // In place on a held slot; created in the first empty one otherwise.
    EXPECT_EQ(node.setGeometryAt(&sphere, 0, 0x6, 8, nullptr, true, false), 0);
    EXPECT_NE(node.getShape(0), &sphere);
    EXPECT_EQ(node.getGeometryUserID(0), 8u);
    EXPECT_EQ(node.setGeometryAt(&sphere, 4, 0x7, 9, nullptr, true, false), 1);
    EXPECT_EQ(node.getGeometryAttribute(1), 0x7u);
    // Out of range and plain geometries read 0.
    EXPECT_EQ(node.getGeometryAttribute(5), 0u);
    EXPECT_FALSE(node.setGeometryActive(false, 5));
    cCollisionNode plain;
    plain.createGeometry(&sphere, false);
    EXPECT_EQ(plain.getGeometryAttribute(0), 0u);
    EXPECT_TRUE(plain.setGeometryActive(false, 0));
    EXPECT_FALSE(plain.isGeometryActive(0));
}

TEST(CollisionNode, BoxUpdates)
{
    cCollisionNode node;
    node.update();
    EXPECT_EQ(node.getBoundingAABB().minpos.x, FLT_MAX) << "no geometry: the empty box";
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, -FLT_MAX);

    KxGeomSphere a({0, 0, 0}, 1);
    KxGeomSphere b({10, 0, 0}, 1);
    node.createGeometry(&a, false);
    node.createGeometry(&b, false);
    node.update();
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 11.0f);

    // An inactive geometry keeps its old box, which is still merged.
    node.setGeometryActive(false, 1);
    b.mSphere.x = 20;
    node.update();
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 11.0f);
    // updateBounds ignores activity.
    node.updateBounds();
    EXPECT_EQ(node.getBoundingAABB().maxpos.x, 21.0f);
    // An inactive node keeps its box.
    node.setActive(false);
    a.mSphere.x = -30;
    node.update();
    EXPECT_EQ(node.getBoundingAABB().minpos.x, -1.0f);
    EXPECT_EQ(node.getBoundingAABB().minpos.w, 0.0f);
}

TEST(CollisionNode, CopyFromAdjustsLengthsAndGeometries)
{
    // More source entries, some empty: only the non-empty ones beyond the
    // old length are appended.
    cCollisionNode source;
    fill(source, {true, true, false, true});
    source.mNodeTag = 5;
    cCollisionNode target;
    fill(target, {true});
    target.copyFrom(&source, false, false);
    EXPECT_EQ(target.getGeometryNum(), 3u);
    EXPECT_EQ(target.mNodeTag, 5u);
    EXPECT_EQ(layout(target), (std::vector<float>{0, -1, -1})) << "new geometries are shapeless";

    // Fewer source entries: the last ones go.
    cCollisionNode shorter;
    fill(shorter, {true, false});
    cCollisionNode longer;
    fill(longer, {true, true, true});
    longer.copy(&shorter);
    EXPECT_EQ(layout(longer), (std::vector<float>{0, 10})) << "a destination slot the source leaves empty stays";

    // A geometry class the destination does not create is replaced.
    cCollisionNode expanded(&cGeometryExpansion::DTI());
    fill(expanded, {true});
    cCollisionNode plain;
    fill(plain, {true});
    expanded.copy(&plain);
    EXPECT_EQ(expanded.getEditDTI(), &cGeometry::DTI()) << "EditDTI comes along unless kept";
    cCollisionNode keeper(&cGeometryExpansion::DTI());
    keeper.copyFrom(&plain, true, true);
    ASSERT_NE(keeper.getGeometry(0), nullptr);
    EXPECT_TRUE(keeper.getGeometry(0)->isKindOf(&cGeometryExpansion::DTI()));
    EXPECT_EQ(layout(keeper), (std::vector<float>{0}));

    // Copying onto itself changes nothing.
    keeper.copyFrom(&keeper, false, true);
    EXPECT_EQ(keeper.getEditDTI(), &cGeometryExpansion::DTI());
}

TEST(CollisionNodeGroup, AddNode)
{
    auto nodeAt = [](float x) {
        auto node = std::make_unique<cCollisionNode>();
        node->BoundingAABB = {{x, 0, 0}, {x + 1, 1, 1}};
        return node;
    };
    auto a = nodeAt(0);
    auto touching = nodeAt(1);
    auto apart = nodeAt(5);
    auto noGeometry = std::make_unique<cCollisionNode>();
    noGeometry->update();

    cCollisionNodeGroup group;
    EXPECT_TRUE(group.addNode(apart.get())) << "an empty group takes any node";
    group.reset();
    EXPECT_EQ(group.getNodeNum(), 0u);
    EXPECT_EQ(group.mAreaAABB.minpos.x, FLT_MAX);
    EXPECT_TRUE(group.addNode(a.get()));
    EXPECT_TRUE(group.addNode(touching.get())) << "touching boxes overlap";
    EXPECT_FALSE(group.addNode(apart.get()));
    EXPECT_FALSE(group.addNode(noGeometry.get())) << "the empty box overlaps nothing";
    EXPECT_EQ(group.getNodeNum(), 2u);
    EXPECT_EQ(group.getNode(1), touching.get());
    EXPECT_EQ(group.mAreaAABB.minpos.x, 0.0f);
    EXPECT_EQ(group.mAreaAABB.maxpos.x, 2.0f);
}

// ---- Records ----

TEST(CollisionNodeRecord, RoundTripAndEmptySlots)
{
    cCollisionNode source(&cGeometryExpansion::DTI());
    KxGeomSphere sphere({1, 2, 3}, 1);
    KxGeomAABB box({-1, -1, -1}, {0, 0, 0});
    source.addGeometry(&sphere, 3, 4, nullptr, true, false);
    source.addGeometry(&box, 5, 6, nullptr, false, false);
    source.setGeometryActive(false, 1);

    const std::vector<uint8_t> bytes = writeRecord(source);
    cCollisionNode target(&cGeometryExpansion::DTI());
    ASSERT_TRUE(readRecord(target, bytes));
    EXPECT_EQ(writeRecord(target), bytes);
    EXPECT_EQ(target.getGeometryUserID(1), 6u);
    EXPECT_FALSE(target.isGeometryActive(1));
    EXPECT_EQ(target.getBoundingAABB().maxpos.z, 4.0f);

    // An empty slot comes back as a geometry in its constructed state.
    source.removeGeometry(0, false);
    ASSERT_TRUE(readRecord(target, writeRecord(source)));
    ASSERT_EQ(target.getGeometryNum(), 2u);
    const cGeometry* restored = target.getGeometry(0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Geometry, nullptr);
    EXPECT_FALSE(restored->LocalAllocate);
    EXPECT_EQ(target.getGeometryAttribute(0), 0xFFFFFFFFu);
}

TEST(CollisionNodeRecord, RefusesImpossibleCountsAndCutRecords)
{
    // A count the remaining bytes cannot hold fails before anything is made.
    std::vector<uint8_t> huge{1};
    appendU32(huge, 0xFFFFFFFF);
    huge.resize(huge.size() + 32);
    cCollisionNode node;
    KxGeomSphere sphere({0, 0, 0}, 1);
    node.createGeometry(&sphere, true);
    EXPECT_FALSE(readRecord(node, huge));
    EXPECT_EQ(node.getGeometryNum(), 0u);

    // A geometry whose shape class is unknown fails the node.
    std::vector<uint8_t> badShape{1};
    appendU32(badShape, 1);
    badShape.push_back(1);
    badShape.push_back(1);
    appendU32(badShape, 0x0BADC0DE);
    badShape.resize(badShape.size() + 64);
    EXPECT_FALSE(readRecord(node, badShape));

    cCollisionNode source;
    source.createGeometry(&sphere, true);
    source.createGeometry(&sphere, false);
    const std::vector<uint8_t> bytes = writeRecord(source);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        cCollisionNode target;
        EXPECT_FALSE(readRecord(target, {bytes.begin(), bytes.begin() + cut})) << cut;
    }
}

} // namespace
