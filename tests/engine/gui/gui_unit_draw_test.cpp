#include <gtest/gtest.h>

#include <cmath>

#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "tests/engine/gui/gui_unit_fixture.h"

namespace {

// Counts its draws and keeps the context's 2D transform it saw.
class cGUIInstDrawCountDesc : public cGUIInstNull {
    KX_DTI_DECLARE(cGUIInstDrawCountDesc)

public:
    void draw(nGUI::Draw* context) override
    {
        ++draws;
        seen = context->getTransform2D();
        worldSeen = context->getWorldMatrix();
    }
    uint32_t draws = 0;
    KxVector4 seen;
    KxMatrix44 worldSeen;
};

} // namespace

KX_DTI_DEFINE(cGUIInstDrawCountDesc, cGUIInstNull, 0, 0)

namespace {

using kx::test::GuiWriter;

// A 1280 x 720 layout with one null instance.
GuiWriter screenLayout(uint32_t baseZ = 0)
{
    GuiWriter w;
    w.instance(10, -1, -1, 0, w.string("top"), cGUIInstNull::DTI().getID(), 0);
    w.topInstance = 0;
    w.settings = baseZ << 1;
    return w;
}

class GUIUnitDraw : public kx::test::GUIUnitFixture {
protected:
    // Sets up the layout, plays it and adds a counting instance.
    void start(uint32_t baseZ = 0)
    {
        ASSERT_TRUE(setUp(screenLayout(baseZ)));
        counter = static_cast<cGUIInstDrawCountDesc*>(unit.createInstance(cGUIInstDrawCountDesc::DTI()));
        ASSERT_NE(counter, nullptr);
        unit.addInstance(counter);
        unit.play(true);
        ASSERT_TRUE(unit.isPlaying());
    }
    cGUIInstDrawCountDesc* counter = nullptr;
};

TEST_F(GUIUnitDraw, ScaleModesFollowTheScreenAgainstTheBase)
{
    const struct {
        float baseW, baseH, screenW, screenH;
        uint32_t mode;
        float x, y;
    } cases[] = {
        {1280, 720, 1920, 1080, 2, 1.5f, 1.5f},
        {1280, 720, 1920, 1080, 4, 1.0f, 1.0f},
        {1280, 720, 1920, 1080, 3, 1.5f, 1.5f},
        {1280, 720, 1920, 1200, 2, 1.5f, 1200.0f / 720},
        {1280, 720, 1920, 1200, 5, 1.5f, 1.5f},
        {1280, 720, 1920, 1200, 8, 1200.0f / 720, 1200.0f / 720},
        {1280, 720, 640, 480, 5, 0.5f, 0.5f},
        {1280, 720, 640, 480, 6, 1.0f, 1.0f},
        {1280, 720, 640, 480, 7, 0.5f, 0.5f},
        {1280, 720, 640, 480, 8, 480.0f / 720, 480.0f / 720},
        {1280, 720, 640, 480, 9, 1.0f, 1.0f},
        {1280, 720, 640, 480, 10, 480.0f / 720, 480.0f / 720},
        {1280, 720, 640, 480, 3, 1.0f, 1.0f},
        {1280, 720, 640, 480, 4, 0.5f, 480.0f / 720},
        // Modes 0 and 1 are the GUI scale; so are modes past the table.
        {1280, 720, 1920, 1080, 0, 1.0f, 1.0f},
        {1280, 720, 1920, 1080, 1, 1.0f, 1.0f},
        {1280, 720, 1920, 1080, 12, 1.0f, 1.0f},
        // A base without size scales nothing.
        {0, 0, 1920, 1080, 2, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        unit.calcScales(c.baseW, c.baseH, c.screenW, c.screenH);
        EXPECT_FLOAT_EQ(unit.getScreenScale(c.mode).x, c.x) << c.screenW << "x" << c.screenH << " mode " << c.mode;
        EXPECT_FLOAT_EQ(unit.getScreenScale(c.mode).y, c.y) << c.screenW << "x" << c.screenH << " mode " << c.mode;
    }
    gui.setOutputScale(2.0f, 0.5f);
    unit.calcScales(1280, 720, 1920, 1080);
    EXPECT_FLOAT_EQ(unit.getScreenScale(0).x, 2.0f);
    EXPECT_FLOAT_EQ(unit.getScreenScale(1).y, 0.5f);
}

TEST_F(GUIUnitDraw, AnchorsArePointsOfTheScreenRectangle)
{
    unit.calcAnchors({0, 0, 1280, 720});
    const float expected[10][2] = {{0, 0},     {0, 0},      {640, 0}, {1280, 0},  {0, 360},
                                   {640, 360}, {1280, 360}, {0, 720}, {640, 720}, {1280, 720}};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(unit.getAnchor(i).x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(unit.getAnchor(i).y, expected[i][1]) << i;
    }
    unit.calcAnchors({100, 50, 300, 150});
    EXPECT_FLOAT_EQ(unit.getAnchor(0).x, 0.0f) << "anchor 0 stays the origin";
    EXPECT_FLOAT_EQ(unit.getAnchor(5).x, 200.0f);
    EXPECT_FLOAT_EQ(unit.getAnchor(5).y, 100.0f);
}

TEST_F(GUIUnitDraw, ScreenRectangleFromTheViewportOrTheVirtualScreen)
{
    start();
    gui.setOutputOrigin(30, 40);
    unit.prepareDraw({0, 0, 1920, 1080});
    EXPECT_EQ(unit.getLastScreenRect(), (KxRect{30, 40, 1950, 1120}));
    EXPECT_FLOAT_EQ(unit.getAnchor(1).x, 30.0f);
    EXPECT_FLOAT_EQ(unit.getScreenScale(2).x, 1.5f);

    // Unchanged rectangle: anchors and scales are kept as they are.
    unit.setScreenScale(2, {7.0f, 7.0f});
    unit.prepareDraw({0, 0, 1920, 1080});
    EXPECT_FLOAT_EQ(unit.getScreenScale(2).x, 7.0f);

    unit.setStateFlag(uGUI::STATE_VIRTUAL_SCREEN, true);
    unit.prepareDraw({0, 0, 1920, 1080});
    EXPECT_EQ(unit.getLastScreenRect(), (KxRect{0, 0, 1280, 720}));
    EXPECT_FLOAT_EQ(unit.getScreenScale(2).x, 1.0f);
    EXPECT_FLOAT_EQ(unit.getAnchor(9).y, 720.0f);
}

TEST_F(GUIUnitDraw, The2DTransformMapsLayoutPixelsToClipSpace)
{
    start();
    unit.mPos = KxVector3(100.0f, 50.0f, 0.0f);
    for (bool virtualScreen : {false, true}) {
        unit.setStateFlag(uGUI::STATE_VIRTUAL_SCREEN, virtualScreen);
        cDraw list;
        list.setViewport({0, 0, 1920, 1080});
        unit.draw(&list);
        ASSERT_EQ(counter->draws, virtualScreen ? 2u : 1u);
        const float s = virtualScreen ? 1.5f : 1.0f;
        const KxVector4 c = counter->seen;
        EXPECT_FLOAT_EQ(c.x, 2.0f / 1920 * s);
        EXPECT_FLOAT_EQ(c.y, -2.0f / 1080 * s);
        EXPECT_FLOAT_EQ(c.z, 2.0f / 1920 * 100 - 1.0f);
        EXPECT_FLOAT_EQ(c.w, -2.0f / 1080 * 50 + 1.0f);
        // The layout's corners land on the screen's.
        const float x = 1280 * c.x + c.z, y = 720 * c.y + c.w;
        if (virtualScreen) {
            EXPECT_NEAR(x, 1.0f + 2.0f / 1920 * 100, 1e-5f);
            EXPECT_NEAR(y, -1.0f - 2.0f / 1080 * 50, 1e-5f);
        }
    }
}

TEST_F(GUIUnitDraw, SortKeysOrderScreenLayersThenPriorities)
{
    start();
    const struct {
        uint32_t layer, priority;
    } cases[] = {{0, 0}, {0, 5}, {0, 0xFFFFF}, {1, 0}, {127, 0xFFFFF}};
    uint32_t previous = 0;
    for (const auto& c : cases) {
        unit.setScreenLayer(c.layer);
        unit.setPriority(c.priority);
        cDraw list;
        list.setViewport({0, 0, 1280, 720});
        list.setStateWord(23);
        unit.draw(&list);
        const uint32_t key = list.getStateWord();
        EXPECT_EQ(key, ((c.layer << 20) + c.priority) << 5 | 23) << c.layer << " " << c.priority;
        EXPECT_GT(key, previous) << "later entries sort later";
        previous = key;
    }
}

TEST_F(GUIUnitDraw, AStoppedUnitDrawsNothing)
{
    start();
    for (bool is3D : {false, true}) {
        unit.setStateFlag(uGUI::STATE_3D, is3D);
        unit.play(false);
        cDraw list;
        list.setViewport({0, 0, 1280, 720});
        list.setStateWord(17);
        unit.draw(&list);
        EXPECT_EQ(counter->draws, 0u) << is3D;
        EXPECT_EQ(list.getStateWord() >> 5, 0u) << "no sort key";
    }
}

TEST_F(GUIUnitDraw, ThreeDSortKeysByDepthOrManualPriority)
{
    start();
    unit.setStateFlag(uGUI::STATE_3D | uGUI::STATE_3D_MATRICES, true);
    unit.setPriority(7);
    // Without a camera the projection is the identity: depth is -z.
    const struct {
        float z;
        bool manual;
        uint32_t key;
    } cases[] = {
        {-100.0f, false, (0x7FFFu - 100) << 17},
        {-10.5f, false, (0x7FFFu - 10) << 17},
        {5.0f, false, 0x7FFFu << 17},
        {-1e9f, false, 0u},
        {-100.0f, true, 7u << 5},
    };
    for (const auto& c : cases) {
        unit.setStateFlag(uGUI::STATE_MANUAL_3D_PRIORITY, c.manual);
        unit.mPos = KxVector3(0.0f, 0.0f, c.z);
        cDraw list;
        list.setViewport({0, 0, 1280, 720});
        list.setStateWord(17);
        unit.draw(&list);
        EXPECT_EQ(list.getStateWord(), c.key | 17) << c.z << " manual " << c.manual;
        EXPECT_FLOAT_EQ(counter->worldSeen.m[3][2], c.z) << "the unit's transform is the world";
    }
}

TEST(GUIPickRay, ThroughAKnownCameraAndBack)
{
    KxMatrix44 camera;
    camera.lookAt({0.0f, 2.0f, 10.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    KxMatrix44 projection;
    projection.setPerspective(0.1f, 100.0f, 1.0f, 16.0f / 9.0f);
    const KxRect viewport{0, 0, 1280, 720};

    // The centre looks straight ahead.
    uGUI::PickRay centre = uGUI::makePickRay(640.0f, 360.0f, viewport, projection, camera);
    EXPECT_NEAR(centre.origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.origin.y, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.origin.z, 10.0f, 1e-4f);
    EXPECT_NEAR(centre.direction.z, -1.0f, 1e-4f);

    // A point along any ray projects back onto its pixel (truncated).
    const float points[][2] = {{0.0f, 0.0f}, {1279.0f, 719.0f}, {100.7f, 600.2f}};
    for (const auto& p : points) {
        uGUI::PickRay ray = uGUI::makePickRay(p[0], p[1], viewport, projection, camera);
        EXPECT_NEAR(std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                              ray.direction.z * ray.direction.z),
                    1.0f, 1e-5f);
        const KxVector3 at = ray.origin + ray.direction * 30.0f;
        const KxVector4 clip = (camera * projection).transform(KxVector4(at.x, at.y, at.z, 1.0f));
        const float sx = (clip.x / clip.w + 1.0f) * 0.5f * 1280, sy = (1.0f - clip.y / clip.w) * 0.5f * 720;
        EXPECT_NEAR(sx, std::floor(p[0]), 0.01f) << p[0];
        EXPECT_NEAR(sy, std::floor(p[1]), 0.01f) << p[1];
    }

    // A singular projection counts as the identity.
    KxMatrix44 singular;
    singular.m[2][2] = 0.0f;
    uGUI::PickRay flat = uGUI::makePickRay(1280.0f, 360.0f, viewport, singular, KxMatrix44::IDENTITY);
    EXPECT_NEAR(flat.direction.x, 1.0f, 1e-5f);

    // Into a unit's space: translated by 5 on x, scaled by 2.
    KxMatrix44 world;
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 2.0f;
    world.m[3][0] = 5.0f;
    uGUI::PickRay local = uGUI::toLocal(centre, world);
    EXPECT_NEAR(local.origin.x, -2.5f, 1e-4f);
    EXPECT_NEAR(local.origin.z, 5.0f, 1e-4f);
    EXPECT_NEAR(local.direction.z, -1.0f, 1e-4f);
}

} // namespace
