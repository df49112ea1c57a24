// One GUI frame of a layout with 1,000 animated widgets (each moving
// along a looping track), nine in ten rectangles and one in ten a text of
// a font loaded through the resource system: the tree's update, its
// matrix pass and the recording of its draws into a list, against a plain
// baseline that keeps the same quads (a rectangle's, a text's glyphs) in a
// flat array, moves them, writes their vertices and records one draw per
// widget into the same list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_obj_message.h"
#include "engine/gui/gui_obj_polygon.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/gui_writer.h"

namespace {

constexpr uint32_t kWidgets = 1000;
constexpr uint32_t kLoop = 60;
constexpr float kTravel = 100.0f;
// Every kTextEvery-th widget is a text of kTextLength glyphs.
constexpr uint32_t kTextEvery = 10;
constexpr uint32_t kTextLength = 8;
constexpr char kText[kTextLength + 1] = "widget00";
// Glyphs of the font: 7 x 8 texels advancing 8, eight to a row of its page.
constexpr float kGlyphWidth = 7.0f, kGlyphHeight = 8.0f, kAdvance = 8.0f;

bool isText(uint32_t widget)
{
    return widget % kTextEvery == kTextEvery - 1;
}

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A root over kWidgets polygons and texts, each with a looping PosX
// track.
std::vector<uint8_t> widgetLayout()
{
    kx::test::GuiWriter w;
    const uint32_t name = w.string("w");
    const uint32_t posX = w.string("PosX");
    const uint32_t polygon = cGUIObjPolygon::DTI().getID();
    const uint32_t message = cGUIObjMessage::DTI().getID();
    const uint32_t rootSequence = w.objectSequence(0, 0, 0, 0, 0, 0, 0);
    w.object(0, 0, 0, -1, 1, name, cGUIObjRoot::DTI().getID(), 0, rootSequence);
    for (uint32_t i = 0; i < kWidgets; ++i) {
        const uint32_t key = w.key(0, 3);
        w.key(kLoop, 3);
        const uint32_t values = w.word(floatBits(0.0f));
        w.word(floatBits(kTravel));
        const uint32_t track = w.track(2, 2, i + 1, posX, key, values);
        const uint32_t sequence = w.objectSequence(1, 0, 1, 0, kLoop, 0, track);
        w.object(i + 1, 0, 1, i + 1 < kWidgets ? int32_t(i + 2) : -1, -1, name, isText(i) ? message : polygon, 0,
                 sequence);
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
        gui = std::make_unique<sGUI>(4096, 2 * kWidgets + 4 * kTextLength * (kWidgets / kTextEvery), 65536);
        tags.resize(8 * kWidgets);
        loadFont();
    }
    ~Frame()
    {
        if (gui)
            gui->setFontSlot(0, nullptr);
        font.reset();
        gui.reset();
        resources.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // The font's page written below a fresh resource root and loaded
    // through the resource system, in system font slot 0.
    void loadFont()
    {
        folder = std::filesystem::temp_directory_path() / ("kx_gui_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        resources = std::make_unique<sResource>(sResource::kDefaultRingSize);
        resources->setRootDirectory(folder.c_str());
        resources->setForceBackGround(false);
        kx::test::GfdDesc d;
        d.name = "ui\\bench";
        for (uint32_t c = 33; c < 126; ++c)
            d.glyphs.push_back(kx::test::gfdGlyph(c, 0, (c % 8) * 8, (c / 8) % 8 * 8, uint32_t(kGlyphWidth),
                                                  uint32_t(kGlyphHeight), uint32_t(kAdvance)));
        kx::test::TexDesc page;
        page.width = page.height = 64;
        std::vector<uint8_t> bytes = kx::test::writeFontFiles(folder, d, {page});
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        font = std::make_unique<rGUIFont>();
        if (!font->load(&stream) || !font->getTexture(0)) {
            font.reset();
            return;
        }
        gui->setFontSlot(0, font.get());
        // Texts use the system's fonts.
        KxPropertyList settings;
        gui->registerProperties(&settings);
        if (KxProperty* p = settings.find("UseSystemFont"))
            p->setAsInt(1);
    }

    void begin()
    {
        render->rewindFrameMemory();
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
        gui->beginFrame();
    }
    void end() { gui->endFrame(); }
    uint32_t draws() const { return uint32_t(list.getTags().size()); }

    std::filesystem::path folder;
    std::unique_ptr<sRender> render;
    std::unique_ptr<sResource> resources;
    std::unique_ptr<sGUI> gui;
    std::unique_ptr<rGUIFont> font;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

void BM_GuiLayoutFrame(benchmark::State& state)
{
    Frame frame;
    if (!frame.font) {
        state.SkipWithError("font did not load");
        return;
    }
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
    for (uint32_t i = 0; i < kWidgets; ++i) {
        if (!isText(i))
            continue;
        auto* text = static_cast<cGUIObjMessage*>(tree->findObject(i + 1));
        text->setFontSize(20, 20);
        text->setMessage(kText, kTextLength);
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
        uint32_t offset = 0;
        for (uint32_t i = 0; i < kWidgets; ++i) {
            Quad& q = quads[i];
            q.frame = std::fmod(q.frame + 1.0f, float(kLoop) + 1.0f);
            q.x = kTravel * q.frame / float(kLoop);
            q.world = KxMatrix44::IDENTITY;
            q.world.m[3][0] = q.x;
            // A rectangle's one quad, or a text's glyphs side by side with
            // their texels.
            const uint32_t glyphs = isText(i) ? kTextLength : 1;
            auto* v = reinterpret_cast<nGUI::Vertex*>(data + offset);
            for (uint32_t g = 0; g < glyphs; ++g, v += 4) {
                const float left = float(g) * kAdvance, width = isText(i) ? kGlyphWidth : 32.0f,
                            height = isText(i) ? kGlyphHeight : 32.0f;
                const uint32_t code = uint8_t(kText[g]);
                const float u = float(code % 8 * 8), t = float(code / 8 % 8 * 8);
                const float corners[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
                for (int k = 0; k < 4; ++k) {
                    const KxVector3 p = q.world.transformPoint(KxVector3(left + corners[k][0], corners[k][1], 0.0f));
                    v[k] = {p.x, p.y, p.z, 0xFFFFFFFF, u + corners[k][0], t + corners[k][1]};
                }
            }
            frame.list.drawBuffers(cDraw::KIND_DRAW, frame.gui->getVertexBuffer(), offset, sizeof(nGUI::Vertex),
                                   nullptr, 4 * glyphs, 0);
            offset += 4 * glyphs * uint32_t(sizeof(nGUI::Vertex));
        }
        frame.end();
    }
    if (frame.draws() < kWidgets)
        state.SkipWithError("quads were not drawn");
    state.counters["draws"] = frame.draws();
}
BENCHMARK(BM_FlatQuadsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
