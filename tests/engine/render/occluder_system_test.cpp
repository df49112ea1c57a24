#include "engine/render/occluder_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/occluder.h"
#include "engine/render/occluder_resource.h"

namespace {

// A camera at the origin looking down -z.
struct Camera {
    Camera()
    {
        vp.setPerspective(1.0f, 1000.0f, 1.2f, 1.0f);
        inverse = vp.getInverse();
    }
    KxMatrix44 vp;
    KxMatrix44 inverse;
};

// A quad facing the camera: centre (x, y, z), half size h.
void square(KxVector4 (&corners)[4], float x, float y, float z, float h)
{
    corners[0] = {x - h, y - h, z, 0};
    corners[1] = {x + h, y - h, z, 0};
    corners[2] = {x + h, y + h, z, 0};
    corners[3] = {x - h, y + h, z, 0};
}

class OccluderSystem : public ::testing::Test {
public:
    uOccluder* wall(float x, float y, float z, float h)
    {
        auto unit = std::make_unique<uOccluder>();
        unit->setShown(true);
        square(unit->mQuad, x, y, z, h);
        units.push_back(std::move(unit));
        return units.back().get();
    }
    uint32_t planesOf(uint32_t view) const { return system.getView(view).count; }

    sOccluder system;
    Camera camera;
    std::vector<std::unique_ptr<uOccluder>> units;
};

TEST_F(OccluderSystem, ViewsHoldFivePlanesPerVisibleOccluder)
{
    wall(0, 0, -10, 2);
    wall(20, 0, -10, 2);
    wall(0, 0, -30, 1);
    uOccluder* off = wall(-20, 0, -10, 2);
    off->setShown(false);
    const uint32_t v = system.addView(camera.vp, camera.inverse);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(planesOf(v), 10u) << "the hidden and the hidden-away walls contribute nothing";
    // Face plane first: points beyond the quad are behind it.
    const KxVector4 face = system.getView(v).planes[0];
    EXPECT_NEAR(face.z, 1.0f, 1e-6f);
    EXPECT_NEAR(face.w, -10.0f, 1e-5f);
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 2u);
    system.reset();
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 1u) << "reset forgets the views";
}

TEST_F(OccluderSystem, CasesWithoutAView)
{
    const struct {
        const char* what;
        void (*setUp)(OccluderSystem&);
        bool identity;
    } cases[] = {
        {"identity camera", [](OccluderSystem& t) { t.wall(0, 0, -10, 2); }, true},
        {"no occluder", [](OccluderSystem&) {}, false},
        {"two coincident occluders hide each other",
         [](OccluderSystem& t) {
             t.wall(0, 0, -10, 2);
             t.wall(0, 0, -10, 2);
         },
         false},
        {"crossing the near plane", [](OccluderSystem& t) { t.wall(0, 0, -10, 2)->mQuad[2].z = -0.5f; }, false},
        {"reaching behind the eye", [](OccluderSystem& t) { t.wall(0, 0, -10, 2)->mQuad[2].z = 5.0f; }, false},
        {"occlusion off",
         [](OccluderSystem& t) {
             t.wall(0, 0, -10, 2);
             t.system.setUseOccluder(false);
         },
         false},
    };
    for (const auto& c : cases) {
        units.clear();
        system.setUseOccluder(true);
        system.reset();
        c.setUp(*this);
        EXPECT_EQ(system.addView(c.identity ? KxMatrix44::IDENTITY : camera.vp, camera.inverse), 0u) << c.what;
        EXPECT_EQ(system.getInfoCount(), 0u) << c.what << ": the number is given back";
    }
}

// View numbers past 127 do not fit the draw list's field; a view whose
// planes would not fit the store is no view either.
TEST_F(OccluderSystem, ViewNumberAndPlaneStoreLimits)
{
    wall(0, 0, -10, 2);
    for (uint32_t v = 1; v <= sOccluder::kMaxViewNumber; ++v)
        ASSERT_EQ(system.addView(camera.vp, camera.inverse), v);
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 0u);
    EXPECT_EQ(system.getInfoCount(), sOccluder::kMaxViewNumber);

    system.reset();
    units.clear();
    // 31 walls side by side: 155 planes a view; the 14th view would pass
    // the 2048-plane store.
    for (int i = 0; i < 31; ++i)
        ASSERT_NE(wall(float(i - 15) * 3.0f, 0, -500, 1), nullptr);
    for (uint32_t v = 1; v <= 13; ++v) {
        ASSERT_EQ(system.addView(camera.vp, camera.inverse), v);
        ASSERT_EQ(planesOf(v), 155u);
    }
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 0u);
    EXPECT_EQ(planesOf(13), 155u) << "earlier views keep their planes";
}

TEST_F(OccluderSystem, RegistrationLimits)
{
    for (uint32_t i = 0; i < sOccluder::kMaxOccluders; ++i)
        EXPECT_NE(wall(0, 0, -10, 1)->getState(), uint32_t(cUnit::STATE_DYING));
    EXPECT_EQ(system.getOccluderNum(), 32u);
    uOccluder* refused = wall(0, 0, -10, 1);
    EXPECT_EQ(refused->getState(), uint32_t(cUnit::STATE_DYING)) << "a refused unit kills itself";
    units.clear();
    EXPECT_EQ(system.getOccluderNum(), 0u);

    auto* resource = new rOccluder;
    resource->resetQuads(29);
    system.setOccluderResource(resource);
    resource->release();
    EXPECT_NE(wall(0, 0, -10, 1)->getState(), uint32_t(cUnit::STATE_DYING));
    EXPECT_NE(wall(0, 0, -10, 1)->getState(), uint32_t(cUnit::STATE_DYING)) << "31 occluders";
    EXPECT_EQ(wall(0, 0, -10, 1)->getState(), uint32_t(cUnit::STATE_DYING)) << "32 with the quads";
    system.setOccluderResource(nullptr);
}

TEST_F(OccluderSystem, ResourceQuadsAndTransforms)
{
    auto* resource = new rOccluder;
    resource->resetQuads(1);
    square(resource->getQuad(0)->mQuad, 0, 0, 10, 2);
    system.setOccluderResource(resource);
    resource->release();
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 0u) << "behind the camera";
    // Moving the world origin brings it in front of the camera.
    system.shiftOrigin({}, {0, 0, -20});
    uint32_t v = system.addView(camera.vp, camera.inverse);
    ASSERT_NE(v, 0u);
    EXPECT_NEAR(system.getView(v).planes[0].w, -10.0f, 1e-4f);
    // The mover transform wins over the origin.
    KxMatrix44 mover = KxMatrix44::IDENTITY;
    mover.setRow(3, {0, 0, -30, 1});
    system.setTransform(mover);
    v = system.addView(camera.vp, camera.inverse);
    ASSERT_NE(v, 0u);
    EXPECT_NEAR(system.getView(v).planes[0].w, -20.0f, 1e-4f);
    system.setTransform(KxMatrix44::IDENTITY);
    system.shiftOrigin({5, 5, 5}, {});
    system.reset();
    EXPECT_EQ(system.addView(camera.vp, camera.inverse), 0u) << "a zero origin is the identity again";
}

// Trimming: an occluder partly behind another keeps only its visible part.
TEST_F(OccluderSystem, TrimmingMovesHiddenCorners)
{
    wall(0, 0, -10, 2);
    // Reaches from x = -1 to 20 at four times the distance, where the
    // first wall's volume spans x = -8 to 8: its left corners (0 and 3)
    // hide behind it.
    uOccluder* right = wall(0, 0, -40, 1);
    right->mQuad[1] = {20, -1, -40, 0};
    right->mQuad[2] = {20, 1, -40, 0};
    const uint32_t whole = system.addView(camera.vp, camera.inverse);
    ASSERT_EQ(planesOf(whole), 10u);
    const KxVector4 leftEdge = system.getView(whole).planes[5 + 4];

    system.setTrimming(true);
    const uint32_t trimmed = system.addView(camera.vp, camera.inverse);
    ASSERT_EQ(planesOf(trimmed), 10u);
    const KxVector4 trimmedEdge = system.getView(trimmed).planes[5 + 4];
    // The left edge now runs where the first wall's volume begins: x = 8
    // at distance 40 (2 at 10).
    EXPECT_GT(trimmedEdge.x * 8 + trimmedEdge.z * -40 - trimmedEdge.w, -1e-3f);
    EXPECT_LT(trimmedEdge.x * 8 + trimmedEdge.z * -40 - trimmedEdge.w, 1e-3f);
    EXPECT_NE(leftEdge.w, trimmedEdge.w);
    // The face plane stays.
    EXPECT_NEAR(system.getView(trimmed).planes[5].w, -40.0f, 1e-4f);

    // One hidden corner leaves the occluder as it was.
    units.pop_back();
    uOccluder* corner = wall(0, 0, -40, 1);
    corner->mQuad[2] = {30, 30, -40, 0};
    corner->mQuad[1] = {30, -1, -40, 0};
    corner->mQuad[3] = {-1, 30, -40, 0};
    const uint32_t kept = system.addView(camera.vp, camera.inverse);
    system.setTrimming(false);
    const uint32_t plain = system.addView(camera.vp, camera.inverse);
    for (uint32_t p = 5; p < 10; ++p)
        EXPECT_EQ(system.getView(kept).planes[p].w, system.getView(plain).planes[p].w) << p;
}

} // namespace
