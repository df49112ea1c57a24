#include "engine/gui/gui_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/object/dti.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/fixtures/gui_writer.h"

namespace {

using kx::test::GuiWriter;

bool loadBytes(rGUI& gui, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    return gui.load(&stream);
}

void patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = uint8_t(value >> (8 * k));
}

using kx::test::words;

constexpr uint32_t kNone = GuiWriter::kNone;

constexpr float kCurveX[8] = {0, 0.5f, 1, 1, 1, 1, 1, 1};
constexpr float kCurveY[8] = {0, 0.9f, 1, 1, 1, 1, 1, 1};

// One animation of a root and a child over two sequences: the root runs a
// two-key linear float track and a text track, the child a curve key; value
// entries of every pooled kind and of the two held in the entry.
GuiWriter goodLayout()
{
    GuiWriter w;
    w.attributes = 3;
    w.settings = 0x1F;
    w.screenWidth = 1920;
    w.screenHeight = 1080;
    w.stamp = 0x1122334455667788ull;
    const uint32_t classId = rGUI::DTI().getID();
    // Values 0-5.
    w.value(2, w.string("Alpha"), w.floatWord(0.25f));
    w.value(3, w.string("Visible"), w.byte(1));
    w.value(4, w.string("Color"), w.vector(1, 2, 3, 4));
    w.value(6, w.string("Text"), w.word(w.string("hello")));
    w.value(17, w.string("Byte"), 0x7F);
    w.value(18, w.string("Word"), 0xFFFFFFF6);
    // Keys 0-1 linear, 2-3 texts, 4-5 eased by a curve.
    w.key(0, 3);
    w.key(10, 3);
    w.key(0, 0);
    w.key(5, 0);
    const uint32_t curve = w.curve(kCurveX, kCurveY);
    w.key(0, 8, curve);
    w.key(20, 8, curve);
    const uint32_t floats = w.floatWord(0);
    w.floatWord(10);
    const uint32_t texts = w.word(w.string("one"));
    w.word(w.string("two"));
    const uint32_t eased = w.floatWord(0);
    w.floatWord(100);
    w.track(2, 2, 0, w.string("X"), 0, floats);
    w.track(6, 2, 0, w.string("Label"), 2, texts);
    w.track(2, 2, 0, w.string("Y"), 4, eased);
    // Object sequences: root 0-1, child 2-3.
    w.objectSequence(1, 2, 2, 0, 30, 0, 0);
    w.objectSequence(0, 0, 0, 0, 0, 0, 0);
    w.objectSequence(0, 1, 1, 0, 0, 2, 2);
    w.objectSequence(2, 0, 0, 0, 0, 0, 0);
    w.sequence(100, 30, w.string("In"));
    w.sequence(101, 60, w.string("Out"));
    const uint8_t extra[4] = {1, 2, 3, 4};
    w.object(7, 2, 2, -1, 1, w.string("root"), classId, 0, 0);
    w.object(8, 4, 1, -1, -1, w.string("child"), 0x7FFFFFF0, 2, 2, w.extra(extra, 4));
    w.animation(55, 2, 2, 1, 3, 0, w.string("main"), 0);

    // Instances: a top instance with one child; the two event tracks.
    w.record(GuiWriter::INSTANCE, words({900, 0, kNone, 1, 1, w.string("top"), classId, 0, kNone}));
    w.record(GuiWriter::INSTANCE, words({901, 0, kNone, kNone, 0, w.string("leaf"), 0, 0, 0}));
    w.topInstance = 0;
    w.firstEventTrack = 1;
    w.eventTrackNum = 2;
    // Flow: 0 plays group 0, which goes on to 1; 1 branches over list 0;
    // 2 chooses by list 0; 3 calls entry 0; 4 ends.
    w.record(GuiWriter::FLOW, words({1, 2, 0, w.string("play"), 0}));
    w.record(GuiWriter::FLOW, words({2, 3, 0, w.string("branch"), 0}));
    w.record(GuiWriter::FLOW, words({3, 4, 0, w.string("choose"), 0}));
    w.record(GuiWriter::FLOW, words({4, 5, 0, w.string("call"), 0}));
    w.record(GuiWriter::FLOW, words({5, 0, 0, w.string("end"), kNone}));
    w.startFlowItem = 0;
    w.record(GuiWriter::TRACK_GROUP, words({0, 30, 2, 0, 1, 0, 0, 1, 0}));
    w.record(GuiWriter::ACTION, words({1, 900, 1, w.string("Execute")}));
    w.record(GuiWriter::BRANCH, words({2, 0}));
    w.record(GuiWriter::FLOW_REF, words({2}));
    w.record(GuiWriter::FLOW_REF, words({4}));
    w.record(GuiWriter::CHOICE, words({1, 0}));
    w.record(GuiWriter::CHOICE_ENTRY, words({0, 2, 4, 0}));
    w.record(GuiWriter::CONDITION, words({1, 2, 3}));
    w.record(GuiWriter::CONDITION, words({4, 5, 6}));
    w.record(GuiWriter::CALL, words({kNone, 4}));
    w.record(GuiWriter::VARIABLE, words({3, 0, w.string("count"), 0, 0, 0, 10}));
    // Entries: a texture without a path, one with; a font, message and child
    // layout; a resource of no known class; a 52-byte entry.
    std::vector<uint8_t> texture(64, 0);
    auto texWords = [&](uint32_t id, uint32_t flags, uint32_t path, uint32_t name) {
        std::vector<uint8_t> t = texture;
        const std::vector<uint8_t> head = words({id, flags});
        std::copy(head.begin(), head.end(), t.begin());
        const std::vector<uint8_t> tail = words({path, name});
        std::copy(tail.begin(), tail.end(), t.begin() + 44);
        return t;
    };
    w.record(GuiWriter::TEXTURE, texWords(10, 0, kNone, w.string("blank")));
    w.record(GuiWriter::TEXTURE, texWords(11, 1, w.string("ui\\eng\\win\\bg"), w.string("bg")));
    w.record(GuiWriter::FONT, words({20, 0, w.string("font\\main")}));
    w.record(GuiWriter::MESSAGE, words({30, 0, w.string("msg\\eng\\menu")}));
    w.record(GuiWriter::CHILD, words({40, 0, kNone}));
    w.record(GuiWriter::RESOURCE, words({50, 0x7FFFFFF1, 0, w.string("some\\path")}));
    std::vector<uint8_t> e52(48, 0xEE);
    const std::vector<uint8_t> e52tail = words({kNone});
    e52.insert(e52.end(), e52tail.begin(), e52tail.end());
    w.record(GuiWriter::ENTRY52, e52);
    w.vertices.assign(48, 0x11);
    return w;
}

TEST(GUILayout, ResolvesHeaderStringsIndicesValuesAndTracks)
{
    TestAllocator allocator;
    ScopedCategoryAllocator scope(KxMemoryAllocator::RESOURCE, &allocator);
    rGUI gui;
    EXPECT_EQ(gui.getSettings(), 2u); // BaseZ 1 before any load
    ASSERT_TRUE(loadBytes(gui, goodLayout().build()));
    EXPECT_STREQ(gui.getExtension(), "gui");
    EXPECT_EQ(gui.getAttributes(), 3u);
    EXPECT_EQ(gui.getSettings(), 0x3Fu); // the five setting bits moved up past the loaded bit
    EXPECT_EQ(gui.getScreenWidth(), 1920u);
    EXPECT_EQ(gui.getScreenHeight(), 1080u);
    EXPECT_EQ(gui.getHeaderPair(), 0x1122334455667788ull);

    uint32_t index = 99;
    const rGUI::Animation* a = gui.findAnimation(55, &index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0u);
    EXPECT_STREQ(a->mpName, "main");
    EXPECT_EQ(a->mObjectNum, 2u);
    EXPECT_EQ(a->mBindingNum, 3u);
    EXPECT_EQ(gui.findAnimation(56, &index), nullptr);
    EXPECT_EQ(index, 1u);

    const rGUI::Object* root = gui.getObject(0);
    const rGUI::Object* child = gui.getObject(1);
    ASSERT_TRUE(root && child);
    EXPECT_STREQ(root->mpName, "root");
    EXPECT_EQ(root->mpClass, &rGUI::DTI());
    EXPECT_EQ(root->mChild, 1);
    EXPECT_EQ(root->mpExtra, nullptr);
    EXPECT_EQ(child->mpClass, nullptr); // no class has that id
    EXPECT_EQ(child->mId, 8u);
    ASSERT_NE(child->mpExtra, nullptr);
    EXPECT_EQ(child->mpExtra[3], 4);
    EXPECT_EQ(gui.getObject(2), nullptr);
    EXPECT_STREQ(gui.getSequence(1)->mpName, "Out");
    EXPECT_EQ(gui.getSequence(1)->mLength, 60u);
    EXPECT_EQ(gui.getObjectSequence(0)->mLoopEnd, 30u);
    EXPECT_EQ(gui.getObjectSequence(3)->mFlags, 2u);

    // Value entries set properties as their kind says.
    float f = 0;
    bool b = false;
    KxVector4 v4;
    KxString text;
    uint8_t byte = 0;
    int32_t s = 0;
    const KxProperty props[] = {
        KxProperty::initF32(nullptr, "Alpha", &f),
        KxProperty::initBool(nullptr, "Visible", &b),
        KxProperty::initMember(nullptr, KxProperty::TYPE_VECTOR4, "Color", &v4),
        KxProperty::initString(nullptr, "Text", &text),
        KxProperty::initMember(nullptr, KxProperty::TYPE_U8, "Byte", &byte),
        KxProperty::initS32(nullptr, "Word", &s),
    };
    for (uint32_t i = 0; i < 6; ++i) {
        const rGUI::Value* value = gui.getValue(i);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->mpName, props[i].mName);
        nGUI::applyValue(props[i], value->mRecord);
    }
    EXPECT_EQ(f, 0.25f);
    EXPECT_TRUE(b);
    EXPECT_EQ(v4.z, 3.0f);
    EXPECT_STREQ(text.getText(), "hello");
    EXPECT_EQ(byte, 0x7F);
    EXPECT_EQ(s, -10);

    // Tracks play through the key evaluator.
    const rGUI::Track* x = gui.getTrack(0);
    const rGUI::Track* label = gui.getTrack(1);
    const rGUI::Track* y = gui.getTrack(2);
    ASSERT_TRUE(x && label && y);
    EXPECT_STREQ(x->mpName, "X");
    nGUI::TrackPlayback px{&x->mTrack, 0, &props[0]};
    nGUI::applyTrack(2.5f, 2, px, false);
    EXPECT_FLOAT_EQ(f, 2.5f);
    nGUI::TrackPlayback pl{&label->mTrack, 0, &props[3]};
    nGUI::applyTrack(6, 5, pl, false);
    EXPECT_STREQ(text.getText(), "two");
    ASSERT_NE(y->mTrack.mpKeys[0].mpCurve, nullptr);
    KxHermiteCurve expected;
    std::memcpy(expected.x, kCurveX, sizeof kCurveX);
    std::memcpy(expected.y, kCurveY, sizeof kCurveY);
    nGUI::TrackPlayback py{&y->mTrack, 0, &props[0]};
    nGUI::applyTrack(5, 4, py, false);
    EXPECT_FLOAT_EQ(f, 100 * expected.evaluate(0.25f));

    // Instances, flow and entries.
    ASSERT_NE(gui.getTopInstance(), nullptr);
    EXPECT_EQ(gui.getTopInstance()->mId, 900u);
    EXPECT_EQ(gui.getTopInstance()->mChild, 1);
    EXPECT_EQ(gui.getTopInstance()->mpClass, &rGUI::DTI());
    EXPECT_STREQ(gui.getInstance(1)->mpName, "leaf");
    EXPECT_EQ(gui.getFirstEventTrack(), 1u);
    EXPECT_EQ(gui.getEventTrackNum(), 2u);
    EXPECT_EQ(gui.getStartFlowItem(), 0);
    EXPECT_EQ(gui.getVertexBlockSize(), 48u);
    ASSERT_NE(gui.getVertexBlock(), nullptr);
    EXPECT_EQ(gui.getVertexBlock()[47], 0x11);
    const rGUI::ResourceEntry* blank = gui.findTexture(10);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->mpPath, nullptr);
    EXPECT_STREQ(blank->mpName, "blank");
    EXPECT_EQ(blank->mpResource, nullptr);
    EXPECT_STREQ(gui.findTexture(11)->mpPath, "ui\\eng\\win\\bg");
    EXPECT_EQ(gui.findTexture(11)->mFlags, 1u);
    EXPECT_STREQ(gui.findFont(20)->mpPath, "font\\main");
    EXPECT_STREQ(gui.findMessage(30)->mpPath, "msg\\eng\\menu");
    EXPECT_EQ(gui.findChildLayout(40)->mpPath, nullptr);
    EXPECT_EQ(gui.findResource(50)->mpClass, nullptr); // no class: no path either
    EXPECT_EQ(gui.findResource(50)->mpPath, nullptr);
    EXPECT_EQ(gui.findTexture(20), nullptr);
    EXPECT_EQ(gui.findFont(10), nullptr);

    gui.unload();
    EXPECT_FALSE(gui.isLoaded());
    EXPECT_EQ(gui.getTrack(0), nullptr);
    EXPECT_EQ(gui.getSettings() & 1, 0u);
    EXPECT_EQ(allocator.allocations, allocator.frees);
}

TEST(GUILayout, LayoutWithoutTablesLoadsEmpty)
{
    rGUI gui;
    GuiWriter w;
    ASSERT_TRUE(loadBytes(gui, w.build()));
    EXPECT_EQ(gui.getCount(rGUI::TABLE_ANIMATION), 0u);
    EXPECT_EQ(gui.getAnimation(0), nullptr);
    uint32_t index = 7;
    EXPECT_EQ(gui.findAnimation(1, &index), nullptr);
    EXPECT_EQ(index, 0u);

    // A count without its table counts nothing.
    std::vector<uint8_t> bytes = w.build();
    patch32(bytes, 0x30, 500);
    ASSERT_TRUE(loadBytes(gui, bytes));
    EXPECT_EQ(gui.getCount(rGUI::TABLE_OBJECT), 0u);
}

TEST(GUILayout, RefusesBrokenFilesAndKeepsNothing)
{
    const GuiWriter good = goodLayout();
    const std::vector<uint8_t> goodBytes = good.build();
    auto in = [&](GuiWriter::Table t, uint32_t index, uint32_t recordSize, uint32_t field) {
        return size_t(good.tableOffset(t)) + size_t(index) * recordSize + field;
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    const Case cases[] = {
        {"magic", [&](auto& b) { patch32(b, 0, 0x00495548); }},
        {"version one above", [&](auto& b) { patch32(b, 4, 0x21F14); }},
        {"version one below", [&](auto& b) { patch32(b, 4, 0x21F12); }},
        {"shorter than the header", [&](auto& b) { b.resize(0x120); }},
        {"table offset past the end", [&](auto& b) { patch32(b, 0xA4 + 4 * GuiWriter::STRING, 0x7FFFFFF0); }},
        {"records past the end", [&](auto& b) { patch32(b, 0x30, 0x10000000); }},
        {"name outside the string pool", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 0, 36, 16), 0x40000000); }},
        {"unterminated string",
         [&](auto& b) {
             patch32(b, in(GuiWriter::SEQUENCE, 0, 12, 8),
                     uint32_t(b.size() - good.tableOffset(GuiWriter::STRING) - 1));
             b.back() = 'x';
         }},
        {"value past its pool", [&](auto& b) { patch32(b, in(GuiWriter::VALUE, 0, 16, 12), 0x40000000); }},
        {"vector value reaching past the end",
         [&](auto& b) {
             patch32(b, in(GuiWriter::VALUE, 2, 16, 12),
                     uint32_t(b.size() - good.tableOffset(GuiWriter::VECTOR_POOL) - 8));
         }},
        {"text value with a bad string", [&](auto& b) { patch32(b, in(GuiWriter::VALUE, 3, 16, 12), 0x40000000); }},
        {"track keys past the key table", [&](auto& b) { patch32(b, in(GuiWriter::TRACK, 0, 24, 16), 5); }},
        {"track values for every key past the end",
         [&](auto& b) {
             patch32(b, in(GuiWriter::TRACK, 0, 24, 20),
                     uint32_t(b.size() - good.tableOffset(GuiWriter::WORD_POOL) - 4));
         }},
        {"curve reaching past the end",
         [&](auto& b) {
             patch32(b, in(GuiWriter::KEY, 4, 8, 4), uint32_t(b.size() - good.tableOffset(GuiWriter::EXTRA) - 32));
         }},
        {"object sequence tracks past the table",
         [&](auto& b) { patch32(b, in(GuiWriter::OBJECT_SEQUENCE, 0, 16, 12), 2); }},
        {"object sequence values past the table",
         [&](auto& b) { patch32(b, in(GuiWriter::OBJECT_SEQUENCE, 2, 16, 8), 6); }},
        {"object values past the table", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 1, 36, 24), 3); }},
        {"sibling outside the object table", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 0, 36, 8), 2); }},
        {"child below -1", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 0, 36, 12), 0xFFFFFFFE); }},
        {"extra data outside its pool", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 1, 36, 32), 0x1000); }},
        {"more tracks than the object's slots", [&](auto& b) { b[in(GuiWriter::OBJECT, 1, 36, 5)] = 0; }},
        {"binding total short of the slots", [&](auto& b) { b[in(GuiWriter::ANIMATION, 0, 24, 10)] = 2; }},
        {"animation objects past the table", [&](auto& b) { patch32(b, in(GuiWriter::ANIMATION, 0, 24, 12), 1); }},
        {"animation sequences past the table", [&](auto& b) { patch32(b, in(GuiWriter::ANIMATION, 0, 24, 20), 1); }},
        {"instance sibling outside the table", [&](auto& b) { patch32(b, in(GuiWriter::INSTANCE, 0, 36, 8), 2); }},
        {"instance values past the table", [&](auto& b) { patch32(b, in(GuiWriter::INSTANCE, 0, 36, 16), 7); }},
        {"instance value count above 16 bits",
         [&](auto& b) { patch32(b, in(GuiWriter::INSTANCE, 1, 36, 16), 0x10000); }},
        {"top instance outside the table", [&](auto& b) { patch32(b, 0x24, 2); }},
        {"start flow item outside the table", [&](auto& b) { patch32(b, 0xA0, 5); }},
        {"event tracks past the track table", [&](auto& b) { patch32(b, 0x8C, 3); }},
        {"vertex block past the end", [&](auto& b) { patch32(b, 0x90, 64); }},
        {"flow item naming a missing track group", [&](auto& b) { patch32(b, in(GuiWriter::FLOW, 0, 20, 16), 1); }},
        {"flow item naming a missing branch list", [&](auto& b) { patch32(b, in(GuiWriter::FLOW, 1, 20, 16), kNone); }},
        {"next flow item outside the table", [&](auto& b) { patch32(b, in(GuiWriter::FLOW, 4, 20, 16), 5); }},
        {"track group tracks past the table", [&](auto& b) { patch32(b, in(GuiWriter::TRACK_GROUP, 0, 36, 8), 4); }},
        {"track group actions past the table", [&](auto& b) { patch32(b, in(GuiWriter::TRACK_GROUP, 0, 36, 32), 1); }},
        {"flow item reference of -1", [&](auto& b) { patch32(b, in(GuiWriter::FLOW_REF, 1, 4, 0), kNone); }},
        {"branch list past the references", [&](auto& b) { patch32(b, in(GuiWriter::BRANCH, 0, 8, 0), 3); }},
        {"choice conditions past the end",
         [&](auto& b) { patch32(b, in(GuiWriter::CHOICE_ENTRY, 0, 16, 4), 0x10000000); }},
        {"call continuing outside the flow", [&](auto& b) { patch32(b, in(GuiWriter::CALL, 0, 8, 4), 5); }},
        {"action name outside the pool", [&](auto& b) { patch32(b, in(GuiWriter::ACTION, 0, 16, 12), 0x40000000); }},
        {"texture path outside the pool", [&](auto& b) { patch32(b, in(GuiWriter::TEXTURE, 1, 64, 44), 0x40000000); }},
        {"font path outside the pool", [&](auto& b) { patch32(b, in(GuiWriter::FONT, 0, 12, 8), 0x40000000); }},
        {"52-byte entry string outside the pool",
         [&](auto& b) { patch32(b, in(GuiWriter::ENTRY52, 0, 52, 48), 0x40000000); }},
        {"object sequences past the table", [&](auto& b) { patch32(b, in(GuiWriter::OBJECT, 1, 36, 28), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestAllocator allocator;
        ScopedCategoryAllocator scope(KxMemoryAllocator::RESOURCE, &allocator);
        rGUI gui;
        ASSERT_TRUE(loadBytes(gui, goodBytes));
        std::vector<uint8_t> bad = goodBytes;
        c.change(bad);
        EXPECT_FALSE(loadBytes(gui, bad));
        EXPECT_FALSE(gui.isLoaded());
        EXPECT_EQ(gui.getObject(0), nullptr);
        EXPECT_EQ(gui.getCount(rGUI::TABLE_OBJECT), 0u);
        EXPECT_EQ(allocator.allocations, allocator.frees);
    }
}

} // namespace

namespace {

// A texture of a given size without a file behind it.
class SizedTexture : public rTexture {
public:
    SizedTexture(uint32_t width, uint32_t height) { setBaseSize(width, height, 1); }
};

TEST(GUILayout, ReplaceTextureRecomputesCoordinatesAndHandsBackThePrevious)
{
    const GuiWriter w = goodLayout();
    std::vector<uint8_t> bytes = w.build();
    const size_t texels = w.tableOffset(GuiWriter::TEXTURE) + 8; // entry 10: no path
    const uint16_t rect[4] = {8, 4, 24, 12};
    for (int k = 0; k < 4; ++k) {
        bytes[texels + 2 * k] = uint8_t(rect[k]);
        bytes[texels + 2 * k + 1] = uint8_t(rect[k] >> 8);
    }
    rGUI gui;
    ASSERT_TRUE(loadBytes(gui, bytes));
    SizedTexture first(32, 16), second(0, 0);
    EXPECT_EQ(gui.replaceTexture(10, &first), nullptr);
    const rGUI::ResourceEntry* e = gui.findTexture(10);
    EXPECT_EQ(e->mpResource, &first);
    EXPECT_EQ(e->mpPath, nullptr);
    EXPECT_FLOAT_EQ(e->mInvWidth, 1.0f / 32);
    EXPECT_FLOAT_EQ(e->mInvHeight, 1.0f / 16);
    const float uv[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(e->mUV[k], uv[k]) << k;
    EXPECT_EQ(gui.replaceTexture(10, &second), &first);
    EXPECT_EQ(e->mUV[2], 0.0f); // a sizeless texture: no infinities
    EXPECT_EQ(gui.replaceTexture(99, &first), nullptr);
    EXPECT_EQ(e->mpResource, &second);
    EXPECT_EQ(gui.replaceTexture(10, nullptr), &second); // hand the stack texture back before unload
}

TEST(GUILayout, SettingPropertiesMaskTheirBitFields)
{
    rGUI gui;
    KxPropertyList list;
    gui.registerProperties(&list);
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t settings;
        uint32_t attributes;
        uint16_t attr;
    };
    const Case cases[] = {
        {"BaseZ", 7, 3u << 1, 0, 0x80},
        {"FrameRateMode", 3, (1u << 3) | (1u << 1), 0, 0x80},
        {"LanguageSettingNo", 6, (2u << 4) | (1u << 1), 0, 0x80},
        {"UseAlphaMask", 1, 1u << 1, 1, 0x80},
        {"3D", 1, 1u << 1, 2, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rGUI fresh;
        KxPropertyList props;
        fresh.registerProperties(&props);
        KxProperty* p = props.find(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mAttr, c.attr);
        if (p->mType == KxProperty::TYPE_BOOL)
            p->setBool(static_cast<uint8_t>(c.value));
        else
            p->setU32(c.value);
        EXPECT_EQ(fresh.getSettings(), c.settings);
        EXPECT_EQ(fresh.getAttributes(), c.attributes);
    }
}

} // namespace
