#include <gtest/gtest.h>

#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_system.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/fixtures/gfd_writer.h"
#include "tests/fixtures/gmd_writer.h"
#include "tests/fixtures/gui_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// An embedded object of the tests: one property of each type the table
// carries, and a bool, which reads nothing.
class cEmbeddedDesc : public KxObject {
    KX_DTI_DECLARE(cEmbeddedDesc)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::initU32(this, "U", &u));
        list->addProperty(P::initBool(this, "Flag", &flag));
        list->addProperty(P::initS32(this, "S", &s));
        list->addProperty(P::initF32(this, "F", &f));
        list->addProperty(P::initMember(this, P::TYPE_COLOR, "C", &color));
        list->addProperty(P::initMember(this, P::TYPE_CUSTOM, "R", &resource));
    }
    uint32_t u = 0;
    bool flag = false;
    int32_t s = 0;
    float f = 0.0f;
    uint32_t color = 0;
    KxObject* resource = nullptr;
};

} // namespace

KX_DTI_DEFINE(cEmbeddedDesc, KxObject, 0, 0)

namespace {

using kx::test::GuiWriter;

// A font without pages or glyphs.
std::string emptyGfd()
{
    kx::test::GfdDesc desc;
    desc.pageNum = 0;
    const std::vector<uint8_t> bytes = kx::test::writeGfd(desc);
    return {bytes.begin(), bytes.end()};
}

std::string emptyGmd()
{
    const std::vector<uint8_t> bytes = kx::test::writeGmd(kx::test::gmdDesc({}));
    return {bytes.begin(), bytes.end()};
}

using kx::test::words;

std::string bytesOf(const GuiWriter& w)
{
    const std::vector<uint8_t> b = w.build();
    return std::string(b.begin(), b.end());
}

using GUILayoutResources = ResourceFixture;

TEST_F(GUILayoutResources, ChildLayoutsAndResourceEntriesAreGotAndReleasedOnce)
{
    writeNative("ui/child.gui", bytesOf(GuiWriter()));
    GuiWriter loop; // names the parent back: a two-layout cycle
    loop.record(GuiWriter::CHILD, words({1, 0, loop.string("ui\\parent")}));
    writeNative("ui/loop.gui", bytesOf(loop));
    GuiWriter parent;
    const uint32_t childPath = parent.string("ui\\child");
    parent.record(GuiWriter::CHILD, words({1, 0, childPath}));
    parent.record(GuiWriter::CHILD, words({2, 0, parent.string("ui\\missing")}));
    parent.record(GuiWriter::CHILD, words({3, 0, parent.string("ui\\parent")})); // itself, still loading
    parent.record(GuiWriter::CHILD, words({4, 0, parent.string("ui\\loop")}));
    parent.record(GuiWriter::FONT, words({20, 0, parent.string("ui\\main")}));
    parent.record(GuiWriter::FONT, words({21, 0, parent.string("ui\\broken")}));
    parent.record(GuiWriter::MESSAGE, words({30, 0, parent.string("ui\\menu")}));
    writeResource("ui/main.gfd", emptyGfd());
    writeResource("ui/broken.gfd", std::string("GMD\0", 4));
    writeResource("ui/menu.gmd", emptyGmd());
    parent.record(GuiWriter::RESOURCE, words({10, rGUI::DTI().getID(), 0, childPath}));
    parent.record(GuiWriter::RESOURCE, words({11, cResource::DTI().getID(), 0, childPath})); // not concrete
    writeNative("ui/parent.gui", bytesOf(parent));

    auto* gui = static_cast<rGUI*>(get(rGUI::DTI(), "ui\\parent", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->isLoaded());
    cResource* child = gui->findChildLayout(1)->mpResource;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getDTI(), &rGUI::DTI());
    EXPECT_EQ(gui->findResource(10)->mpResource, child);
    EXPECT_EQ(gui->findChildLayout(2)->mpResource, nullptr);
    EXPECT_EQ(gui->findChildLayout(3)->mpResource, nullptr);
    auto* looped = static_cast<rGUI*>(gui->findChildLayout(4)->mpResource);
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(looped->findChildLayout(1)->mpResource, nullptr);
    EXPECT_EQ(gui->findResource(11)->mpResource, nullptr);
    cResource* font = gui->findFont(20)->mpResource;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getDTI(), &rGUIFont::DTI());
    EXPECT_EQ(gui->findFont(21)->mpResource, nullptr); // failed load: kept empty
    ASSERT_NE(gui->findMessage(30)->mpResource, nullptr);
    EXPECT_EQ(gui->findMessage(30)->mpResource->getDTI(), &rGUIMessage::DTI());
    font->addRef();
    const int32_t fontHeld = font->getRefCount();
    child->addRef();
    const int32_t held = child->getRefCount();
    EXPECT_GE(held, 3);
    gui->unload();
    EXPECT_EQ(child->getRefCount(), held - 2);
    EXPECT_EQ(font->getRefCount(), fontHeld - 1);
    font->release();
    child->release();
    gui->release();
}

TEST_F(GUILayoutResources, FontsAndMessagesPreferTheLocalisedResourceAlreadyThere)
{
    sGUI system;
    system.setLanguage(1, 2); // "fre"
    for (const char* path : {"ui/eng/main.gfd", "ui/fre/main.gfd", "ps3/eng/pad.gfd", "win/fre/pad.gfd",
                             "ui/eng/other.gfd", "ui/fre/other.gfd"})
        writeResource(path, emptyGfd());
    for (const char* path : {"msg/eng/menu.gmd", "msg/fre/menu.gmd", "ps3/eng/m.gmd", "ps3/fre/m.gmd"})
        writeResource(path, emptyGmd());
    cResource* frenchFont = get(rGUIFont::DTI(), "ui\\fre\\main", sResource::FLAG_LOAD_NOW);
    cResource* winFont = get(rGUIFont::DTI(), "win\\fre\\pad", sResource::FLAG_LOAD_NOW);
    cResource* ps3Message = get(rGUIMessage::DTI(), "ps3\\fre\\m", sResource::FLAG_LOAD_NOW);
    ASSERT_TRUE(frenchFont && winFont && ps3Message);

    GuiWriter w;
    w.settings = 1u << 3; // LanguageSettingNo 1
    w.record(GuiWriter::FONT, words({1, 0, w.string("ui\\eng\\main")}));
    w.record(GuiWriter::FONT, words({2, 0, w.string("ps3\\eng\\pad")}));
    w.record(GuiWriter::FONT, words({3, 0, w.string("ui\\eng\\other")})); // no French one loaded yet
    w.record(GuiWriter::MESSAGE, words({4, 0, w.string("msg\\eng\\menu")}));
    w.record(GuiWriter::MESSAGE, words({5, 0, w.string("ps3\\eng\\m")})); // language only
    writeNative("ui/local.gui", bytesOf(w));
    auto* gui = static_cast<rGUI*>(get(rGUI::DTI(), "ui\\local", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->isLoaded());
    EXPECT_EQ(gui->findFont(1)->mpResource, frenchFont);
    EXPECT_EQ(gui->findFont(2)->mpResource, winFont);
    ASSERT_NE(gui->findFont(3)->mpResource, nullptr);
    EXPECT_STREQ(gui->findFont(3)->mpResource->getPath(), "ui\\eng\\other");
    ASSERT_NE(gui->findMessage(4)->mpResource, nullptr);
    EXPECT_STREQ(gui->findMessage(4)->mpResource->getPath(), "msg\\eng\\menu");
    EXPECT_EQ(gui->findMessage(5)->mpResource, ps3Message);
    gui->release();
    frenchFont->release();
    winFont->release();
    ps3Message->release();
}

TEST_F(GUILayoutResources, EmbeddedObjectsTakeTheirValuesByPropertyType)
{
    writeResource("ui/filter.gfd", emptyGfd());
    cResource* font = get(rGUIFont::DTI(), "ui\\filter", sResource::FLAG_LOAD_NOW);
    ASSERT_NE(font, nullptr);
    const int32_t held = font->getRefCount();
    const uint32_t cls = cEmbeddedDesc::DTI().getID();

    GuiWriter w;
    const uint32_t path = w.string("ui\\filter");
    w.record(GuiWriter::EMBEDDED, words({cls, 70, 5, 0xFFFFFFFD, 3, 0x11223344, rGUIFont::DTI().getID(), path}));
    w.record(GuiWriter::EMBEDDED, words({0, 71}));               // empty slot, id word skipped
    w.record(GuiWriter::EMBEDDED, words({0x7FFFFFF5}));          // no such class: the next class id follows
    w.record(GuiWriter::EMBEDDED, words({sGUI::DTI().getID()})); // a system is never made
    w.record(GuiWriter::EMBEDDED, words({cls, 72, 0, 0, 0x80000000, 0, GuiWriter::kNone, GuiWriter::kNone}));
    TestAllocator objects;
    ScopedRecordAllocator scope(cEmbeddedDesc::DTI(), &objects);
    {
        rGUI gui;
        std::vector<uint8_t> bytes = w.build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(gui.load(&stream));
        ASSERT_EQ(gui.getEmbeddedObjectNum(), 5u);
        for (uint32_t i : {1u, 2u, 3u})
            EXPECT_EQ(gui.getEmbeddedObject(i), nullptr) << i;
        auto* first = static_cast<cEmbeddedDesc*>(gui.findEmbeddedObject(70));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->u, 5u);
        EXPECT_FALSE(first->flag);
        EXPECT_EQ(first->s, -3);
        EXPECT_EQ(first->f, 3.0f);
        EXPECT_EQ(first->color, 0x11223344u);
        EXPECT_EQ(first->resource, font);
        EXPECT_EQ(font->getRefCount(), held); // the fetch's reference is dropped after the store
        auto* last = static_cast<cEmbeddedDesc*>(gui.findEmbeddedObject(72));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->f, 2147483648.0f); // the word is unsigned
        EXPECT_EQ(last->resource, nullptr);
        EXPECT_EQ(gui.findEmbeddedObject(71), nullptr);
    }
    EXPECT_EQ(objects.allocations, 2u);
    EXPECT_EQ(objects.frees, 2u);

    // A table running past the block fails the load and keeps nothing.
    GuiWriter cut;
    cut.record(GuiWriter::EMBEDDED, words({cls, 70, 5}));
    cut.record(GuiWriter::EMBEDDED, words({}));
    std::vector<uint8_t> bytes = cut.build();
    bytes.resize(cut.tableOffset(GuiWriter::EMBEDDED) + 12);
    rGUI gui;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(gui.load(&stream));
    EXPECT_EQ(gui.getEmbeddedObjectNum(), 0u);
    EXPECT_EQ(objects.allocations, objects.frees);
    font->release();
}

} // namespace

namespace {

using GUILayoutVertices = kx::test::RenderFixture;

TEST_F(GUILayoutVertices, VertexBlockGoesIntoADynamicBufferReleasedOnUnload)
{
    GuiWriter w;
    for (uint32_t i = 0; i < 48; ++i)
        w.vertices.push_back(uint8_t(i * 5));
    const std::vector<uint8_t> bytes = w.build();
    std::vector<uint8_t> copy = bytes;
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rGUI gui;
    ASSERT_TRUE(gui.load(&stream));
    nDraw::VertexBuffer* buffer = gui.getVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->getVertexBuffer(), nullptr);
    EXPECT_EQ(buffer->getUsageType(), uint32_t(nDraw::USAGE_DYNAMIC));
    const uint8_t* bits = static_cast<const uint8_t*>(buffer->lock(0));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 48), w.vertices);
    buffer->unlock();
    EXPECT_TRUE(buffer->tryAddRef());
    gui.unload();
    EXPECT_EQ(buffer->getRefCount(), 1);
    EXPECT_EQ(gui.getVertexBuffer(), nullptr);
    buffer->release();

    rGUI empty; // no vertex block, no buffer
    copy = GuiWriter().build();
    KxMemoryStream emptyStream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(empty.load(&emptyStream));
    EXPECT_EQ(empty.getVertexBuffer(), nullptr);
}

} // namespace
