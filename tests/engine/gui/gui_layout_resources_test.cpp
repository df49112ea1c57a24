#include <gtest/gtest.h>

#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_message.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/fixtures/gui_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using kx::test::GuiWriter;

std::vector<uint8_t> words(std::initializer_list<uint32_t> list)
{
    std::vector<uint8_t> out;
    for (uint32_t v : list)
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    return out;
}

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
    writeResource("ui/main.gfd", std::string("GFD\0", 4));
    writeResource("ui/broken.gfd", std::string("GMD\0", 4));
    writeResource("ui/menu.gmd", std::string("GMD\0", 4));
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
