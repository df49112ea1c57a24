#include "engine/collision/zone/layout_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_area.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/shape_info_capsule.h"
#include "engine/collision/zone/shape_info_cone.h"
#include "engine/collision/zone/shape_info_point.h"
#include "engine/collision/zone/shape_info_sphere.h"

namespace {

using namespace nZone;

// Kinds built here and whether conversion recentres them on the old centre
// when the old shape has bounds.
const std::vector<uint32_t> kBuiltKinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

KxVector3 centreOf(const ShapeInfoBase& s)
{
    return s.getCenterPosValue();
}

TEST(LayoutElement, NativeShapesAreBuiltInTheBlockAndNeverFreed)
{
    alignas(16) uint8_t memory[4096];
    NativeShapeBlock block{memory, 0, sizeof memory};
    {
        cLayoutElement element;
        uint32_t used = 0;
        for (uint32_t kind : kBuiltKinds) {
            ASSERT_TRUE(element.createNativeShape(kind, block)) << kind;
            ASSERT_NE(element.mpShapeInfo, nullptr);
            EXPECT_EQ(element.mpShapeInfo->getShapeType(), kind);
            EXPECT_TRUE(element.mIsShapeBorrowed);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(element.mpShapeInfo), memory + used);
            EXPECT_GT(block.used, used);
            used = block.used;
        }
        // Unknown kinds: no shape, borrowed, success, block untouched.
        EXPECT_TRUE(element.createNativeShape(12, block));
        EXPECT_EQ(element.mpShapeInfo, nullptr);
        EXPECT_TRUE(element.mIsShapeBorrowed);
        EXPECT_EQ(block.used, used);
    }
    // No room: nothing is built and the call fails.
    NativeShapeBlock tiny{memory, 0, 8};
    cLayoutElement element;
    EXPECT_FALSE(element.createNativeShape(SHAPE_SPHERE, tiny));
    EXPECT_EQ(element.mpShapeInfo, nullptr);
    EXPECT_EQ(tiny.used, 0u);
}

TEST(LayoutElement, ReplacingAnOwnedShapeByANativeOneFreesIt)
{
    alignas(16) uint8_t memory[512];
    NativeShapeBlock block{memory, 0, sizeof memory};
    cLayoutElement element;
    element.setShapeType(SHAPE_SPHERE);
    ASSERT_FALSE(element.mIsShapeBorrowed);
    EXPECT_TRUE(element.createNativeShape(SHAPE_AABB, block)); // the sphere is freed (leak check)
    element.setShapeType(SHAPE_AABB);                          // borrowed of the same kind: becomes an owned copy
    EXPECT_FALSE(element.mIsShapeBorrowed);
    EXPECT_NE(reinterpret_cast<uint8_t*>(element.mpShapeInfo), memory);
}

TEST(LayoutElement, EveryConversionGivesTheRequestedKind)
{
    for (uint32_t from : kBuiltKinds) {
        for (uint32_t to = 0; to < 12; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            cLayoutElement element;
            element.setShapeType(from);
            ASSERT_NE(element.mpShapeInfo, nullptr);
            element.mpShapeInfo->mDecay = 0.5f;
            element.mpShapeInfo->setCenterPos({10, 20, 30});
            const KxVector3 c = centreOf(*element.mpShapeInfo);
            const bool hadSphere = element.mpShapeInfo->hasBoundingSphere();
            const bool hadBox = element.mpShapeInfo->hasBoundingBox();
            KxAABB oldBox;
            element.mpShapeInfo->getBoundingBox(&oldBox);
            const ShapeInfoBase* before = element.mpShapeInfo;
            element.setShapeType(to);
            ASSERT_NE(element.mpShapeInfo, nullptr);
            EXPECT_EQ(element.mpShapeInfo->getShapeType(), to);
            EXPECT_FALSE(element.mIsShapeBorrowed);
            if (from == to) {
                EXPECT_EQ(element.mpShapeInfo, before);
                continue;
            }
            EXPECT_FLOAT_EQ(element.mpShapeInfo->mDecay, 0.5f);
            const KxVector3 now = centreOf(*element.mpShapeInfo);
            const bool recentred = to == SHAPE_POINT || to == SHAPE_LINE || to == SHAPE_PANEL ||
                                   (to == SHAPE_AREA && hadBox) ||
                                   ((to == SHAPE_CAPSULE || to == SHAPE_CYLINDER || to == SHAPE_CONE) && hadSphere);
            if (recentred) {
                EXPECT_NEAR(now.x, c.x, 1e-3f);
                EXPECT_NEAR(now.y, c.y, 1e-3f);
                EXPECT_NEAR(now.z, c.z, 1e-3f);
            }
            if ((to == SHAPE_AREA || to == SHAPE_AABB || to == SHAPE_OBB) && hadBox) {
                KxAABB box;
                element.mpShapeInfo->getBoundingBox(&box);
                for (int i = 0; i < 3; ++i) {
                    const float oldSize = oldBox.maxpos[i] - oldBox.minpos[i];
                    EXPECT_NEAR(box.maxpos[i] - box.minpos[i], oldSize < 0.001f ? oldSize + 2.0f : oldSize, 1e-3f);
                }
            }
            if (to == SHAPE_SPHERE && hadSphere) {
                KxSphere a;
                KxSphere b;
                ShapeInfoBase* probe = cLayoutElement::createShape(from);
                probe->setCenterPos({10, 20, 30});
                probe->getBoundingSphere(&a);
                element.mpShapeInfo->getBoundingSphere(&b);
                EXPECT_NEAR(b.r, std::max(a.r, 1.0f), 1e-3f);
                delete probe;
            }
        }
    }
}

TEST(LayoutElement, ConversionNamedExamples)
{
    // Decay clamps to [0.1, 1]; an element without a shape keeps 1.
    struct Case {
        float decay;
        float expected;
    };
    for (const Case& c : {Case{0.05f, 0.1f}, Case{3.0f, 1.0f}, Case{0.1f, 0.1f}, Case{0.7f, 0.7f}}) {
        cLayoutElement element;
        element.setShapeType(SHAPE_SPHERE);
        element.mpShapeInfo->mDecay = c.decay;
        element.setShapeType(SHAPE_AABB);
        EXPECT_FLOAT_EQ(element.mpShapeInfo->mDecay, c.expected) << c.decay;
    }
    cLayoutElement empty;
    empty.setShapeType(SHAPE_CONE);
    EXPECT_FLOAT_EQ(empty.mpShapeInfo->mDecay, 1.0f);
    empty.setShapeType(99);
    EXPECT_EQ(empty.mpShapeInfo->getShapeType(), uint32_t(SHAPE_CONE));

    // Line to capsule keeps the end points, radius 50.
    cLayoutElement line;
    line.setShapeType(SHAPE_LINE);
    static_cast<ShapeInfoLine*>(line.mpShapeInfo)->mLine = {{1, 2, 3}, {4, 5, 6}};
    line.setShapeType(SHAPE_CAPSULE);
    const KxCapsule& cap = static_cast<ShapeInfoCapsule*>(line.mpShapeInfo)->mCapsule;
    EXPECT_FLOAT_EQ(cap.p0.x, 1.0f);
    EXPECT_FLOAT_EQ(cap.p1.z, 6.0f);
    EXPECT_FLOAT_EQ(cap.r, 50.0f);
    // Capsule to cylinder keeps the radius too.
    static_cast<ShapeInfoCapsule*>(line.mpShapeInfo)->mCapsule.r = 7.0f;
    line.setShapeType(SHAPE_CYLINDER);
    EXPECT_FLOAT_EQ(static_cast<ShapeInfoCylinder*>(line.mpShapeInfo)->mCylinder.r, 7.0f);

    // A flat box widens the flat axis by 1 each way.
    cLayoutElement flat;
    flat.setShapeType(SHAPE_AABB);
    static_cast<ShapeInfoAABB*>(flat.mpShapeInfo)->mAABB = {{0, 5, 0}, {10, 5, 10}};
    flat.setShapeType(SHAPE_OBB);
    KxAABB box;
    flat.mpShapeInfo->getBoundingBox(&box);
    EXPECT_FLOAT_EQ(box.minpos.y, 4.0f);
    EXPECT_FLOAT_EQ(box.maxpos.y, 6.0f);

    // A flat box made an area is 2.0 high.
    cLayoutElement ground;
    ground.setShapeType(SHAPE_AABB);
    static_cast<ShapeInfoAABB*>(ground.mpShapeInfo)->mAABB = {{0, 5, 0}, {10, 5, 10}};
    ground.setShapeType(SHAPE_AREA);
    EXPECT_FLOAT_EQ(static_cast<ShapeInfoArea*>(ground.mpShapeInfo)->mHeight, 2.0f);
    EXPECT_FLOAT_EQ(static_cast<ShapeInfoArea*>(ground.mpShapeInfo)->mBottom, 4.0f);

    // Sphere of radius 40 to a cone: base 30 below the centre, 60 high, radii 10.
    cLayoutElement round;
    round.setShapeType(SHAPE_SPHERE);
    static_cast<ShapeInfoSphere*>(round.mpShapeInfo)->mSphere = {0, 100, 0, 40};
    round.setShapeType(SHAPE_CONE);
    const auto* cone = static_cast<ShapeInfoCone*>(round.mpShapeInfo);
    EXPECT_FLOAT_EQ(cone->mHeight, 60.0f);
    EXPECT_FLOAT_EQ(cone->mTopRadius, 10.0f);
    EXPECT_FLOAT_EQ(cone->mPos.y, 70.0f);
    // A point has no bounding sphere: a sphere made from it keeps its defaults.
    cLayoutElement point;
    point.setShapeType(SHAPE_POINT);
    point.setShapeType(SHAPE_SPHERE);
    EXPECT_FLOAT_EQ(static_cast<ShapeInfoSphere*>(point.mpShapeInfo)->mSphere.r, 50.0f);
}

} // namespace
