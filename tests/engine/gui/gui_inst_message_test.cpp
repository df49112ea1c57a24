#include "engine/gui/gui_inst_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_layout.h"
#include "tests/engine/gui/gui_text_fixture.h"
#include "tests/fixtures/gmd_writer.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using Command = cGUIMessageAnalyzer::Command;
using kx::test::GuiWriter;

class GUIInstMessage : public kx::test::GUITextFixture {
protected:
    static float f(const Command* c, uint32_t word) { return c->getFloat(word); }

    // A message at (10, 20) with a 100 x 50 box, its matrix computed.
    cGUIInstMessage* placed(float width = 100.0f, float height = 50.0f)
    {
        auto* message = make<cGUIInstMessage>();
        message->setPosX(10.0f);
        message->setPosY(20.0f);
        message->setSize(width, height);
        message->calcMatrix(KxMatrix44());
        return message;
    }
};

using kx::test::words;

TEST_F(GUIInstMessage, SetMessageKeepsTheLaidOutListAndANullTextClears)
{
    auto* message = make<cGUIInstMessage>();
    message->setFontSize(20, 20);
    const uint32_t free = gui.getFreeCommandNum();
    message->setMessage("ab\ncde", 6);
    EXPECT_EQ(chars(message->getCommands()), "abcde");
    EXPECT_FLOAT_EQ(message->getTextWidth(), 24.0f);
    EXPECT_FLOAT_EQ(message->getTextHeight(), 40.0f);
    EXPECT_LT(gui.getFreeCommandNum(), free);
    EXPECT_EQ(message->getCursor(), nullptr);
    EXPECT_EQ(message->getPageStart(), message->getCommands());
    message->setMessage(nullptr, 0);
    EXPECT_EQ(message->getCommands(), nullptr);
    EXPECT_EQ(message->getTextWidth(), 0.0f);
    EXPECT_EQ(gui.getFreeCommandNum(), free);

    // A text longer than the pool leaves the instance empty and the pool whole.
    const std::string longText(gui.getCommandCapacity() + 10, 'x');
    message->setMessage("a", 1);
    message->setMessage(longText.c_str(), uint32_t(longText.size()));
    EXPECT_EQ(message->getCommands(), nullptr);
    EXPECT_EQ(gui.getFreeCommandNum(), free);
}

TEST_F(GUIInstMessage, SpeakerAndListenerReachTheSelectors)
{
    auto* message = make<cGUIInstMessage>();
    const char* text = "<SPKR {a}{b}><LSNR {c}{d}>";
    message->setMessage(text, 2, 1, uint32_t(std::strlen(text)));
    EXPECT_EQ(chars(message->getCommands()), "bc");
    message->setMessage(text, 1, 2, uint32_t(std::strlen(text)));
    EXPECT_EQ(chars(message->getCommands()), "ad");
}

TEST_F(GUIInstMessage, FontSizeRelaysAtTheNextUpdateAndSizeAloneDoesNot)
{
    auto* message = make<cGUIInstMessage>();
    message->setFontSize(20, 20);
    message->setSize(200.0f, 100.0f);
    message->setLayoutField(cGUIInstMessage::LAYOUT_SHIFT, 0xFF, 1, false); // centred block
    message->setMessage("ab", 2);
    message->update(1.0f); // the new font size was set before the text
    const Command* b = nthChar(message->getCommands(), 1);
    ASSERT_NE(b, nullptr);
    const float x = f(b, cGUIMessageAnalyzer::WORD_X);
    EXPECT_FLOAT_EQ(x, (200.0f - 16.0f) * 0.5f + 8.0f);

    message->setSize(100.0f, 100.0f);
    message->update(1.0f);
    EXPECT_FLOAT_EQ(f(b, cGUIMessageAnalyzer::WORD_X), x);

    message->setFontSize(40, 40);
    EXPECT_TRUE(message->getMessageFlags() & cGUIInstMessage::MESSAGE_RELAYOUT);
    message->update(1.0f);
    EXPECT_FALSE(message->getMessageFlags() & cGUIInstMessage::MESSAGE_RELAYOUT);
    EXPECT_FLOAT_EQ(f(b, cGUIMessageAnalyzer::WORD_ADVANCE), 16.0f);
    EXPECT_FLOAT_EQ(f(b, cGUIMessageAnalyzer::WORD_X), (100.0f - 32.0f) * 0.5f + 16.0f);
    EXPECT_FLOAT_EQ(message->getTextWidth(), 32.0f);
}

TEST_F(GUIInstMessage, ColourPropertiesKeepTheOtherBytesAndInvalidate)
{
    auto* message = make<cGUIInstMessage>();
    KxPropertyList list;
    message->registerProperties(&list);
    // A rented range that a colour change must mark for refilling.
    sGUI::Range* range = &message->getPassCache(0)->mVertices;
    ASSERT_TRUE(gui.allocVertexRange(range, 96));
    auto stamp = [&] { return range->mBits & sGUI::Range::BUFFER_MASK; };
    const uint32_t full = stamp();
    range->mBits &= ~sGUI::Range::BUFFER_MASK;

    struct Case {
        const char* property;
        KxColor value;
        uint32_t color;
    };
    const Case cases[] = {
        {"Color", {0xFF, 0x00, 0x00, 0x80}, 0x800000FF}, // half-transparent red
        {"RGB", {0x00, 0xFF, 0x00, 0x10}, 0x8000FF00},   // keeps the alpha
        {"Alpha", {}, 0x4000FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        if (std::strcmp(c.property, "Alpha") == 0)
            list.find("Alpha")->setValue<uint8_t>(0x40);
        else
            list.find(c.property)->setColor(c.value);
        EXPECT_EQ(message->getColor(), c.color);
        EXPECT_EQ(stamp(), full);
        range->mBits &= ~sGUI::Range::BUFFER_MASK;
    }
    EXPECT_EQ(list.find("RGB")->getColor(), (KxColor{0x00, 0xFF, 0x00, 0x40}));
    list.find("RGB")->setColor({0x00, 0xFF, 0x00, 0x99}); // no change: nothing to refill
    EXPECT_EQ(stamp(), 0u);
    list.find("SamplerState")->setU32(2);
    EXPECT_EQ(stamp(), full);
    range->mBits &= ~sGUI::Range::BUFFER_MASK;
    list.find("Layout")->setU32(0x11);
    EXPECT_EQ(stamp(), 0u);

    // Clearing returns the range.
    message->clear();
    EXPECT_FALSE(range->isInUse());
}

TEST_F(GUIInstMessage, PropertiesStoreTheirFieldsInOrder)
{
    auto* message = make<cGUIInstMessage>();
    KxPropertyList list;
    message->registerProperties(&list);
    // Resolution adjustment right behind the alignment; the scale is not the layout's.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        names.push_back(list.getAt(i)->mName);
    const auto alignment = std::find(names.begin(), names.end(), "Alignment");
    ASSERT_NE(alignment, names.end());
    ASSERT_NE(alignment + 1, names.end());
    EXPECT_EQ(alignment[1], "ResolutionAdjust");
    EXPECT_EQ(std::count(names.begin(), names.end(), "ResolutionAdjust"), 1);
    EXPECT_EQ(names.back(), "MessageIndex");
    for (const char* name : {"SclX", "SclY", "SclZ"})
        EXPECT_TRUE(list.find(name)->mAttr & KX_PROP_READONLY) << name;

    struct Case {
        const char* name;
        uint32_t value;
        uint32_t shift, mask;
    };
    const Case fields[] = {
        {"Layout", 0x12, cGUIInstMessage::LAYOUT_SHIFT, 0xFF},
        {"LetterHAlign", 2, cGUIInstMessage::LETTER_HALIGN_SHIFT, 3},
        {"LetterVAlign", 1, cGUIInstMessage::LETTER_VALIGN_SHIFT, 3},
        {"SamplerState", 5, cGUIInstMessage::SAMPLER_STATE_SHIFT, 0xF},
        {"IconColorType", 1, cGUIInstMessage::ICON_COLOR_TYPE_SHIFT, 3},
        {"AutoWrap", 2, cGUIInstMessage::AUTO_WRAP_SHIFT, 3},
        {"Billboard", 1, cGUIInstMessage::BILLBOARD_SHIFT, 0xF},
    };
    EXPECT_EQ(message->getLayoutField(cGUIInstMessage::LETTER_VALIGN_SHIFT, 3), 3u);
    EXPECT_EQ(message->getLayoutField(cGUIInstMessage::ICON_COLOR_TYPE_SHIFT, 3), 2u);
    for (const Case& c : fields) {
        list.find(c.name)->setU32(c.value);
        EXPECT_EQ(message->getLayoutField(c.shift, c.mask), c.value) << c.name;
        EXPECT_EQ(list.find(c.name)->getU32(), c.value) << c.name;
    }
    message->clearFlags(cGUIInstance::FLAG_TRANSFORM_CHANGED);
    list.find("Billboard")->setU32(2);
    EXPECT_TRUE(message->getFlags() & cGUIInstance::FLAG_TRANSFORM_CHANGED);

    list.find("LineSpace")->setS32(-70000); // kept in 16 bits
    list.find("LetterSpace")->setS32(3);
    EXPECT_EQ(message->getLineSpace(), float(int16_t(-70000)));
    EXPECT_EQ(message->getLetterSpace(), 3);
    list.find("Monospace")->setValue<uint8_t>(1);
    EXPECT_TRUE(message->isMonospace());
    EXPECT_TRUE(message->areTagsEnabled());
    list.find("Font")->setU32(1);
    EXPECT_EQ(message->getFontSlot(), 1);
    list.find("FontFilter1")->setU32(0x01000005);
    EXPECT_EQ(message->getFontFilter(1), 0x01000005u);
    list.find("FontSize")->setValue(KxPropertyValue::Point{24, 30});
    list.find("Size")->setValue(KxPropertyValue::Float2{64.0f, 32.0f});
    int32_t w = 0, h = 0;
    message->getFontSize(&w, &h);
    float sw = 0.0f, sh = 0.0f;
    message->getSize(&sw, &sh);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 30);
    EXPECT_FLOAT_EQ(sw, 64.0f);
    EXPECT_FLOAT_EQ(sh, 32.0f);
}

TEST_F(GUIInstMessage, HitTestsTheGrownBoxIn2D)
{
    struct Case {
        float x, y, scale;
        bool hit;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 1.0f, true},   {110.0f, 70.0f, 1.0f, true},  {60.0f, 45.0f, 1.0f, true},
        {9.9f, 45.0f, 1.0f, false},   {110.1f, 45.0f, 1.0f, false}, {60.0f, 70.1f, 1.0f, false},
        {60.0f, 19.9f, 1.0f, false},  {-40.0f, -5.0f, 2.0f, true},  {160.0f, 95.0f, 2.0f, true},
        {160.1f, 45.0f, 2.0f, false}, {60.0f, 45.0f, 0.5f, true},   {30.0f, 45.0f, 0.5f, false},
    };
    cGUIInstMessage* message = placed();
    for (const Case& c : cases)
        EXPECT_EQ(message->hitTest(c.x, c.y, c.scale), c.hit) << c.x << "," << c.y << " x" << c.scale;
    // An empty box, a box with no height and a 3D instance are never hit.
    EXPECT_FALSE(placed(0.0f, 0.0f)->hitTest(10.0f, 20.0f, 2.0f));
    EXPECT_FALSE(placed(100.0f, 0.0f)->hitTest(50.0f, 20.0f, 1.0f));
    message->setFlags(cGUIInstance::FLAG_3D);
    EXPECT_FALSE(message->hitTest(60.0f, 45.0f, 1.0f));

    const KxAABB box = placed()->getBounds();
    EXPECT_FLOAT_EQ(box.minpos.x, 10.0f);
    EXPECT_FLOAT_EQ(box.minpos.y, 20.0f);
    EXPECT_FLOAT_EQ(box.maxpos.x, 110.0f);
    EXPECT_FLOAT_EQ(box.maxpos.y, 70.0f);
}

TEST_F(GUIInstMessage, RaysHitTheBoxOnTheInstancePlane)
{
    cGUIInstMessage* message = placed();
    message->setFlags(cGUIInstance::FLAG_3D);
    message->setRotZ(0.5f);
    message->calcMatrix(KxMatrix44());
    KxMatrix44 matrix;
    ASSERT_TRUE(message->getBillboardTransform(nullptr, &matrix));
    const KxVector3 n(matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]);
    auto rayAt = [&](float x, float y) {
        const KxVector3 p = matrix.transformPoint(KxVector3(x, y, 0.0f));
        return KxRay{KxVector3(p.x - n.x * 10.0f, p.y - n.y * 10.0f, p.z - n.z * 10.0f), n};
    };
    EXPECT_TRUE(message->hitTestRay(rayAt(50.0f, 25.0f), 1.0f, nullptr));
    EXPECT_FALSE(message->hitTestRay(rayAt(150.0f, 25.0f), 1.0f, nullptr));
    EXPECT_TRUE(message->hitTestRay(rayAt(150.0f, 25.0f), 3.0f, nullptr));
    const KxVector3 along(matrix.m[0][0], matrix.m[0][1], matrix.m[0][2]);
    EXPECT_FALSE(message->hitTestRay(KxRay{rayAt(50.0f, 25.0f).from, along}, 1.0f, nullptr));
    // A 2D instance takes points, not rays.
    message->clearFlags(cGUIInstance::FLAG_3D);
    EXPECT_FALSE(message->hitTestRay(rayAt(50.0f, 25.0f), 1.0f, nullptr));
}

TEST_F(GUIInstMessage, BillboardModesGiveTheirMatrix)
{
    cGUIInstMessage* message = placed();
    KxMatrix44 out;
    ASSERT_TRUE(message->getBillboardTransform(nullptr, &out));
    EXPECT_FLOAT_EQ(out.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(out.m[3][1], 20.0f);
    KxMatrix44 view;
    message->setLayoutField(cGUIInstMessage::BILLBOARD_SHIFT, 0xF, 1, false);
    EXPECT_TRUE(message->getBillboardTransform(&view, &out));
    message->setLayoutField(cGUIInstMessage::BILLBOARD_SHIFT, 0xF, 3, false);
    EXPECT_FALSE(message->getBillboardTransform(&view, &out));
}

// Labels of the layout's message resources, through MessageId and MessageIndex.
TEST_F(GUIInstMessage, MessageIdAndIndexPickLabelledMessages)
{
    writeResource("msg/menu.gmd", kx::test::writeGmd(kx::test::gmdDesc({"hello", "bye", ""},
                                                                       {{"greet", 0}, {"leave", 1}, {"blank", 2}})));
    writeResource("ui/fnt.gfd", kx::test::guiFixtureFont());
    GuiWriter w;
    w.record(GuiWriter::MESSAGE, words({4, 0, w.string("msg\\menu")}));
    w.record(GuiWriter::FONT, words({0, 0, w.string("ui\\fnt")}));
    const std::vector<uint8_t> bytes = w.build();
    writeFile("nativePCVosk/ui/text.gui", bytes);
    auto* layout = static_cast<rGUI*>(mpSystem->getResource(&rGUI::DTI(), "ui\\text", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(layout->isLoaded());

    auto* text = make<cGUIInstText>();
    text->setLayout(layout);
    KxPropertyList list;
    text->registerProperties(&list);
    list.find("MessageId")->setU32(4);
    list.find("MessageIndex")->setString(KxString("greet"));
    EXPECT_EQ(chars(text->getCommands()), "hello");
    EXPECT_STREQ(text->getMessageIndex(), "greet");
    EXPECT_EQ(text->getFont(0), layout->findFont(0)->mpResource);
    EXPECT_EQ(text->getFont(1), nullptr); // the layout has no font 1
    KxPropertyList system;
    gui.registerProperties(&system);
    system.find("UseSystemFont")->setValue<uint8_t>(1);
    EXPECT_EQ(text->getFont(0), &font);
    system.find("UseSystemFont")->setValue<uint8_t>(0);
    text->update(10.0f);
    ASSERT_EQ(text->getTypedCount(), 1u);

    text->setMessageIndex("greet"); // the one shown: typing goes on
    EXPECT_EQ(text->getTypedCount(), 1u);
    text->setMessageIndex("nope");
    EXPECT_EQ(chars(text->getCommands()), "hello");
    text->setMessageId(5); // no such resource
    text->setMessageIndex("leave");
    EXPECT_EQ(chars(text->getCommands()), "hello");
    text->setMessageId(4); // a new id forgets the label: the same one applies again
    text->setMessageIndex("greet");
    EXPECT_EQ(text->getTypedCount(), 0u);
    text->setMessageIndex("leave");
    EXPECT_EQ(chars(text->getCommands()), "bye");
    text->setMessageIndex("blank");
    EXPECT_EQ(text->getCommands(), nullptr);
    text->setLayout(nullptr);
    layout->release();
}

} // namespace
