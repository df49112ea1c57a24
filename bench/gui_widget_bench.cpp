// One GUI frame of a layout with 1,000 animated rectangles (each moving
// along a looping track): the tree's update, its matrix pass and the
// recording of its draws into a list, against a plain baseline that keeps
// the same quads in a flat array, moves them, writes their vertices and
// records one draw each into the same list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_polygon.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/gui_writer.h"

namespace {

constexpr uint32_t kWidgets = 1000;
constexpr uint32_t kLoop = 60;
constexpr float kTravel = 100.0f;

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A root over kWidgets polygons, each with a looping PosX track.
std::vector<uint8_t> widgetLayout()
{
    kx::test::GuiWriter w;
    const uint32_t name = w.string("w");
    const uint32_t posX = w.string("PosX");
    const uint32_t polygon = cGUIObjPolygon::DTI().getID();
    const uint32_t rootSequence = w.objectSequence(0, 0, 0, 0, 0, 0, 0);
    w.object(0, 0, 0, -1, 1, name, cGUIObjRoot::DTI().getID(), 0, rootSequence);
    for (uint32_t i = 0; i < kWidgets; ++i) {
        const uint32_t key = w.key(0, 3);
        w.key(kLoop, 3);
        const uint32_t values = w.word(floatBits(0.0f));
        w.word(floatBits(kTravel));
        const uint32_t track = w.track(2, 2, i + 1, posX, key, values);
        const uint32_t sequence = w.objectSequence(1, 0, 1, 0, kLoop, 0, track);
        w.object(i + 1, 0, 1, i + 1 < kWidgets ? int32_t(i + 2) : -1, -1, name, polygon, 0, sequence);
    }
    w.sequence(1, kLoop, w.string("loop"));
    w.animation(1, uint16_t(kWidgets + 1), 1, uint16_t(2 * kWidgets + 2), uint16_t(kWidgets), 0, w.string("a"), 0);
    return w.build();
}

// The renderer, the GUI system and a list; frames rewind the list.
struct Frame {
    Frame()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 1280;
        p.backBufferHeight = 720;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 1280, 720, 0);
        render->createFrameMemory(16u << 20);
        gui = std::make_unique<sGUI>(4096, 2 * kWidgets, 16384);
        tags.resize(8 * kWidgets);
    }
    ~Frame() { gui.reset(); }

    void begin()
    {
        render->rewindFrameMemory();
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
        gui->beginFrame();
    }
    void end() { gui->endFrame(); }
    uint32_t draws() const { return uint32_t(list.getTags().size()); }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sGUI> gui;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

void BM_GuiLayoutFrame(benchmark::State& state)
{
    Frame frame;
    std::vector<uint8_t> bytes = widgetLayout();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rGUI layout;
    uGUI owner;
    if (!layout.load(&stream)) {
        state.SkipWithError("layout did not load");
        return;
    }
    std::unique_ptr<cGUIObjRoot> tree(cGUIInstAnimation::buildTree(&owner, &layout, 1));
    if (!tree) {
        state.SkipWithError("tree did not build");
        return;
    }
    tree->setSequence(1);
    for (auto _ : state) {
        frame.begin();
        nGUI::Draw context(&frame.list, false);
        tree->update(1.0f);
        tree->updateMatrices(KxMatrix44::IDENTITY, false);
        tree->draw(&context);
        frame.end();
    }
    if (frame.draws() < kWidgets)
        state.SkipWithError("widgets were not drawn");
    state.counters["draws"] = frame.draws();
}
BENCHMARK(BM_GuiLayoutFrame)->Unit(benchmark::kMicrosecond);

// The same quads in a flat array: position, world matrix and colours.
struct Quad {
    float x = 0.0f;
    float frame = 0.0f;
    KxMatrix44 world;
};

void BM_FlatQuadsFrame(benchmark::State& state)
{
    Frame frame;
    std::vector<Quad> quads(kWidgets);
    for (auto _ : state) {
        frame.begin();
        uint8_t* data = frame.gui->getVertexData();
        for (uint32_t i = 0; i < kWidgets; ++i) {
            Quad& q = quads[i];
            q.frame = std::fmod(q.frame + 1.0f, float(kLoop) + 1.0f);
            q.x = kTravel * q.frame / float(kLoop);
            q.world = KxMatrix44::IDENTITY;
            q.world.m[3][0] = q.x;
            auto* v = reinterpret_cast<nGUI::Vertex*>(data + i * 4 * sizeof(nGUI::Vertex));
            const float corners[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
            for (int k = 0; k < 4; ++k) {
                const KxVector3 p = q.world.transformPoint(KxVector3(corners[k][0], corners[k][1], 0.0f));
                v[k] = {p.x, p.y, p.z, 0xFFFFFFFF, 0.0f, 0.0f};
            }
            frame.list.drawBuffers(cDraw::KIND_DRAW, frame.gui->getVertexBuffer(),
                                   uint32_t(i * 4 * sizeof(nGUI::Vertex)), sizeof(nGUI::Vertex), nullptr, 4, 0);
        }
        frame.end();
    }
    if (frame.draws() < kWidgets)
        state.SkipWithError("quads were not drawn");
    state.counters["draws"] = frame.draws();
}
BENCHMARK(BM_FlatQuadsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
