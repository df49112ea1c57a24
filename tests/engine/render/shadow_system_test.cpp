#include "engine/render/shadow_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/render/draw.h"
#include "engine/render/scene.h"
#include "engine/render/shadow.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using Calls = std::vector<std::pair<int, uint32_t>>;

// A shadow that logs which unit prepared which view.
class LoggingShadow : public uShadow {
public:
    LoggingShadow(int name, Calls* log) : mName(name), mpLog(log) {}
    void setupView(uint32_t view) override { mpLog->push_back({mName, view}); }

private:
    int mName;
    Calls* mpLog;
};

class ShadowSystem : public kx::test::RenderFixture {
protected:
    ShadowSystem()
    {
        cameras = std::make_unique<sCamera>();
        camera.setState(cUnit::STATE_ACTIVE);
    }

    std::unique_ptr<sCamera> cameras;
    uFreeCamera camera;
    sShadow shadows;
    Calls log;
    LoggingShadow a{1, &log}, b{2, &log}, c{3, &log};
};

TEST_F(ShadowSystem, UnitsPrepareAVisibleViewportWithACameraWhileShadowsAreOn)
{
    shadows.addNode(&a);
    shadows.addNode(nullptr);
    shadows.addNode(&b);
    shadows.addNode(&c);
    shadows.removeNode(&b);
    shadows.removeNode(&b);
    ASSERT_EQ(shadows.getNodeNum(), 2u);
    const struct {
        const char* name;
        uint32_t view;
        bool visible, hasCamera, management, continuous;
        Calls expected;
    } cases[] = {
        {"managed", 3, true, true, true, false, {{1, 3}, {3, 3}}},
        {"cache validation only", 7, true, true, false, true, {{1, 7}, {3, 7}}},
        {"both switches off", 3, true, true, false, false, {}},
        {"hidden viewport", 3, false, true, true, true, {}},
        {"no camera", 3, true, false, true, true, {}},
        {"view 8", 8, true, true, true, true, {}},
    };
    for (const auto& t : cases) {
        sCamera::Viewport& viewport = cameras->getViewport(t.view);
        viewport.mVisible = t.visible;
        viewport.mpCamera = t.hasCamera ? &camera : nullptr;
        shadows.mManagementEnable = t.management;
        shadows.mContinuousShadowMapCacheValidation = t.continuous;
        cDraw list;
        list.setView(t.view);
        log.clear();
        shadows.setupView(&list);
        EXPECT_EQ(log, t.expected) << t.name;
        viewport.mpCamera = nullptr;
    }
}

// The camera system's viewport recording asks the shadow system once per
// visible viewport, after that viewport's camera is set.
TEST_F(ShadowSystem, CameraSystemAsksForEachVisibleViewport)
{
    shadows.addNode(&a);
    shadows.mManagementEnable = true;
    render().createFrameMemory(1u << 20);
    for (uint32_t i : {0u, 2u}) {
        cameras->getViewport(i).mVisible = true;
        cameras->getViewport(i).mpCamera = &camera;
    }
    cameras->getViewport(0).mMode = sCamera::MODE_TOP;
    cameras->getViewport(2).mMode = sCamera::MODE_BOTTOM;
    cameras->update();
    nDraw::Scene scene;
    struct Hook {
        sCamera* cameras;
        nDraw::Scene* scene;
    } hook{cameras.get(), &scene};
    render().setRecordHook(
        [](cDraw& list, void* p) {
            auto* h = static_cast<Hook*>(p);
            h->cameras->drawViewports(&list, h->scene, 0);
        },
        &hook);
    render().beginFrame();
    render().move();
    render().endFrame();
    EXPECT_EQ(log, (Calls{{1, 0}, {1, 2}}));
    render().reset();
}

} // namespace
