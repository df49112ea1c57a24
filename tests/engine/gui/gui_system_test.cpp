#include "engine/gui/gui_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_object.h"
#include "engine/gui/gui_wrap_point.h"
#include "engine/render/texture.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using Range = sGUI::Range;

// A small class tree for the property cache: an abstract base with two
// concrete kinds, one of which has a concrete subclass.
class cCacheBaseDesc : public KxObject {
    KX_DTI_DECLARE(cCacheBaseDesc)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::accessor<P::TYPE_U32, &cCacheBaseDesc::getA, &cCacheBaseDesc::setA>(this, "A"));
        list->addProperty(P::initMember(this, P::TYPE_GROUP, "group", nullptr));
        list->addProperty(
            P::accessor<P::TYPE_U32, &cCacheBaseDesc::getA, &cCacheBaseDesc::setA>(this, "ReadOnly", KX_PROP_READONLY));
        list->addProperty(P::accessor<P::TYPE_U32, &cCacheBaseDesc::getA, &cCacheBaseDesc::setA>(this, "Bit9", 0x0200));
        list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "Fire", P::eventFunction<&cCacheBaseDesc::fire>(), 7));
    }
    uint32_t getA() const { return a; }
    void setA(uint32_t v) { a = v; }
    void fire(uint32_t argument) { fired = argument; }
    uint32_t a = 0;
    uint32_t fired = 0;
};
class cCacheLeftDesc : public cCacheBaseDesc {
    KX_DTI_DECLARE(cCacheLeftDesc)

public:
    void registerProperties(KxPropertyList* list) override
    {
        cCacheBaseDesc::registerProperties(list);
        list->addProperty(
            KxProperty::accessor<KxProperty::TYPE_F32, &cCacheLeftDesc::getB, &cCacheLeftDesc::setB>(this, "B"));
    }
    float getB() const { return b; }
    void setB(float v) { b = v; }
    float b = 0.0f;
};
class cCacheLeftLeafDesc : public cCacheLeftDesc {
    KX_DTI_DECLARE(cCacheLeftLeafDesc)
};
class cCacheRightDesc : public cCacheBaseDesc {
    KX_DTI_DECLARE(cCacheRightDesc)
};

} // namespace

KX_DTI_DEFINE_ABSTRACT(cCacheBaseDesc, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(cCacheLeftDesc, cCacheBaseDesc, 0, 0)
KX_DTI_DEFINE(cCacheLeftLeafDesc, cCacheLeftDesc, 0, 0)
KX_DTI_DEFINE(cCacheRightDesc, cCacheBaseDesc, 0, 0)

namespace {

// A GUI system that counts its hooks.
class CountingGUI : public sGUI {
public:
    using sGUI::sGUI;
    void onCommandPoolExhausted() override { ++exhausted; }
    void releaseCommandBlock(void* block) override
    {
        released.push_back(block);
        sGUI::releaseCommandBlock(block);
    }
    uint32_t exhausted = 0;
    std::vector<void*> released;
};

// Walks a range list: every range after the head, checking order and links.
std::vector<const Range*> rangesOf(const Range* head)
{
    std::vector<const Range*> out;
    for (const Range* r = head->mpNext; r; r = r->mpNext) {
        EXPECT_EQ(r->mpPrev->mpNext, r);
        out.push_back(r);
    }
    return out;
}

TEST(GUISystem, ConstructionDefaultsAndTheFirstFormsWrapPoints)
{
    sGUI gui;
    EXPECT_EQ(sGUI::mpInstance, &gui);
    EXPECT_TRUE(gui.getMultiThreadFlag());
    EXPECT_EQ(gui.getCommandCapacity(), 4096u);
    EXPECT_EQ(gui.getFreeCommandNum(), 4096u);
    EXPECT_EQ(gui.getVBSize(), 98304u);
    EXPECT_EQ(gui.getVBBlankSize(), 98304u);
    EXPECT_EQ(gui.getIBSize(), 16384u);
    EXPECT_EQ(gui.getEnableRubySpace(), 1u);
    EXPECT_EQ(gui.getVertexRangeHead()->mBits, Range::FREE_AFTER);
    EXPECT_EQ(gui.getWrapPointList().getLength(), 0u); // the type record's form has none
    EXPECT_EQ(gui.findWrapPoint(32), nullptr);

    sGUI::InitializeParam param{64, 960, 128, 1};
    {
        sGUI first(param);
        EXPECT_EQ(first.getVBSize(), 960u); // bytes as given, not vertex units
        ASSERT_EQ(first.getWrapPointList().getLength(), 3u);
        const uint32_t codes[] = {46, 9, 32};
        for (uint32_t i = 0; i < 3; ++i) {
            auto* point = static_cast<nGUI::WrapPoint*>(first.getWrapPointList().get(i));
            EXPECT_EQ(point->getUnicode(), codes[i]);
            EXPECT_TRUE(point->getValid());
            EXPECT_TRUE(point->getNewLineAfterContinued());
        }
        EXPECT_EQ(first.findWrapPoint(9), first.getWrapPointList().get(1));
        EXPECT_EQ(first.findWrapPoint(10), nullptr);
    }
    EXPECT_EQ(sGUI::mpInstance, nullptr);
}

TEST(GUISystem, RangesRentFirstFitAndReRentInPlace)
{
    sGUI gui;
    Range a, b, c, d, e;
    ASSERT_TRUE(gui.allocVertexRange(&a, 100));
    EXPECT_EQ(a.mOffset, 0u);
    ASSERT_TRUE(gui.allocVertexRange(&b, 50));
    EXPECT_EQ(b.mOffset, 100u);
    gui.freeVertexRange(&a);
    ASSERT_TRUE(gui.allocVertexRange(&c, 80));
    EXPECT_EQ(c.mOffset, 0u);
    // The 20 units left at 80 hold no 30 (offset 80 would overlap b).
    ASSERT_TRUE(gui.allocVertexRange(&d, 30));
    EXPECT_EQ(d.mOffset, 150u);
    ASSERT_TRUE(gui.allocVertexRange(&e, 20));
    EXPECT_EQ(e.mOffset, 80u);
    EXPECT_FALSE(e.mBits & Range::FREE_AFTER); // the gap is used up
    EXPECT_EQ(gui.getVBBlankSize(), 98304u - 180u);
    EXPECT_EQ(rangesOf(gui.getVertexRangeHead()), (std::vector<const Range*>{&c, &e, &b, &d}));

    // The same size keeps the offset and only stamps the buffer mask.
    b.mBits &= ~Range::BUFFER_MASK;
    ASSERT_TRUE(gui.allocVertexRange(&b, 50));
    EXPECT_EQ(b.mOffset, 100u);
    EXPECT_EQ(b.mBits & Range::BUFFER_MASK, Range::BUFFER_MASK);
    // Another size frees it first and rents anew.
    ASSERT_TRUE(gui.allocVertexRange(&b, 60));
    EXPECT_EQ(b.mOffset, 180u);
    EXPECT_EQ(gui.getVBBlankSize(), 98304u - 190u);

    // Refusals leave the range out of use and the count unchanged.
    for (uint32_t size : {0u, Range::SIZE_MASK, 98304u}) {
        Range refused;
        EXPECT_FALSE(gui.allocVertexRange(&refused, size)) << size;
        EXPECT_FALSE(refused.isInUse()) << size;
    }
    EXPECT_EQ(gui.getVBBlankSize(), 98304u - 190u);
    Range f;
    // The index list is separate.
    ASSERT_TRUE(gui.allocIndexRange(&f, 16));
    EXPECT_EQ(f.mOffset, 0u);
    EXPECT_EQ(gui.getIBBlankSize(), 16384u - 16u);
    gui.freeIndexRange(&f);
    gui.freeIndexRange(&f); // a second free does nothing
    EXPECT_EQ(gui.getIBBlankSize(), 16384u);
}

TEST(GUISystem, EnoughFreeUnitsInPiecesRefuseALargerRange)
{
    sGUI gui(16, 1, 16384); // 96 bytes of vertices
    Range a, b, c, big;
    ASSERT_TRUE(gui.allocVertexRange(&a, 32));
    ASSERT_TRUE(gui.allocVertexRange(&b, 32));
    ASSERT_TRUE(gui.allocVertexRange(&c, 32));
    gui.freeVertexRange(&a);
    gui.freeVertexRange(&c);
    EXPECT_EQ(gui.getVBBlankSize(), 64u);
    big.mBits = 0;
    EXPECT_FALSE(gui.allocVertexRange(&big, 64)); // 64 free, but in two gaps
    EXPECT_FALSE(big.isInUse());
    // Compaction joins them.
    gui.requestCompaction();
    gui.beginFrame();
    gui.endFrame();
    EXPECT_EQ(b.mOffset, 0u);
    ASSERT_TRUE(gui.allocVertexRange(&big, 64));
    EXPECT_EQ(big.mOffset, 32u);
}

TEST(GUISystem, CompactionMovesUnpinnedRangesDownAndStampsThem)
{
    sGUI gui;
    Range r[5];
    for (Range& range : r)
        ASSERT_TRUE(gui.allocVertexRange(&range, 10));
    gui.freeVertexRange(&r[0]);
    gui.freeVertexRange(&r[2]);
    r[3].mBits |= Range::PINNED;
    for (Range& range : r)
        range.mBits &= ~Range::BUFFER_MASK;
    gui.requestCompaction();
    gui.beginFrame();
    gui.endFrame();
    // r1 moves to 0; r3 is pinned at 30, so r4 (already packed after it)
    // stays at 40.
    EXPECT_EQ(r[1].mOffset, 0u);
    EXPECT_EQ(r[1].mBits & Range::BUFFER_MASK, Range::BUFFER_MASK);
    EXPECT_EQ(r[3].mOffset, 30u);
    EXPECT_EQ(r[3].mBits & Range::BUFFER_MASK, 0u);
    EXPECT_EQ(r[4].mOffset, 40u);
    EXPECT_EQ(r[4].mBits & Range::BUFFER_MASK, 0u);
    EXPECT_TRUE(r[1].mBits & Range::FREE_AFTER);
    EXPECT_FALSE(gui.getSettings() & sGUI::SETTING_COMPACTION);
    // The gap left before the pinned range is used first.
    Range fill;
    ASSERT_TRUE(gui.allocVertexRange(&fill, 20));
    EXPECT_EQ(fill.mOffset, 10u);
}

// Random rents, frees and compactions against a model of the units: ranges
// never overlap, stay inside the buffer, and the free count is exact.
TEST(GUISystem, RandomRangeTrafficMatchesAModel)
{
    constexpr uint32_t kSize = 96 * 64;
    sGUI gui(16, 64, 16384);
    std::mt19937 random(68);
    std::vector<Range> ranges(40);
    for (int step = 0; step < 4000; ++step) {
        Range& r = ranges[random() % ranges.size()];
        const uint32_t op = random() % 10;
        if (op < 6) {
            const uint32_t size = 1 + random() % 400;
            const bool was = r.isInUse();
            const uint32_t oldSize = r.getSize();
            const bool ok = gui.allocVertexRange(&r, size);
            if (was && oldSize == size) {
                EXPECT_TRUE(ok);
            }
            EXPECT_EQ(ok, r.isInUse());
        } else if (op < 9) {
            gui.freeVertexRange(&r);
        } else {
            gui.requestCompaction();
            gui.beginFrame();
            gui.endFrame();
        }
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        uint32_t used = 0;
        for (const Range& x : ranges)
            if (x.isInUse()) {
                spans.push_back({x.mOffset, x.mOffset + x.getSize()});
                used += x.getSize();
            }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i < spans.size(); ++i) {
            ASSERT_LE(spans[i].second, kSize);
            if (i) {
                ASSERT_LE(spans[i - 1].second, spans[i].first) << "overlap at step " << step;
            }
        }
        ASSERT_EQ(gui.getVBBlankSize(), kSize - used) << step;
        ASSERT_EQ(rangesOf(gui.getVertexRangeHead()).size(), spans.size());
    }
}

TEST(GUISystem, CommandChainsExhaustionAndKind22Blocks)
{
    CountingGUI gui(4, 1, 16);
    EXPECT_EQ(gui.allocCommands(5), nullptr);
    EXPECT_EQ(gui.exhausted, 1u);
    EXPECT_EQ(gui.getFreeCommandNum(), 4u); // none taken

    sGUI::Command* chain = gui.allocCommands(3);
    ASSERT_NE(chain, nullptr);
    uint32_t length = 0;
    for (sGUI::Command* c = chain; c; c = c->mpNext, ++length) {
        EXPECT_EQ(c->mKind, 0);
        EXPECT_EQ(c->mWords[6], 0u);
    }
    EXPECT_EQ(length, 3u);
    sGUI::Command* one = gui.allocCommand(22);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->mKind, 22);
    EXPECT_EQ(gui.allocCommand(1), nullptr);
    EXPECT_EQ(gui.exhausted, 2u);

    void* block = gui.allocMemory(32);
    one->mpBlock = block;
    chain->mKind = 22; // a kind-22 command without a block frees nothing extra
    gui.freeCommand(one);
    EXPECT_EQ(gui.released, std::vector<void*>{block});
    gui.freeCommands(&chain);
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(gui.released.size(), 1u);
    EXPECT_EQ(gui.getFreeCommandNum(), 4u);

    // Commands come back zeroed after use.
    sGUI::Command* again = gui.allocCommand(3);
    EXPECT_EQ(again->mpBlock, nullptr);
    EXPECT_EQ(again->mpNext, nullptr);
}

TEST(GUISystem, TagPoolThatCannotBeHadHasCapacityZero)
{
    auto counts = [](sGUI& gui) {
        KxPropertyList list;
        gui.registerProperties(&list);
        return std::vector<uint32_t>{list.find("TempMTagOffset")->getU32(), list.find("TempMTagBufferCount")->getU32(),
                                     list.find("UseTempMTagCount")->getU32()};
    };
    {
        TestAllocator failing;
        failing.failing = true;
        ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &failing);
        CountingGUI gui(64, 4, 64);
        EXPECT_EQ(counts(gui), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(gui.allocCommand(1), nullptr);
        EXPECT_EQ(gui.exhausted, 1u);
    }
    // Storage past 32 bits of bytes is refused before any allocation.
    CountingGUI huge(0x40000000u, 4, 64);
    EXPECT_EQ(counts(huge), (std::vector<uint32_t>{0, 0, 0}));
    CountingGUI small(5, 4, 64);
    EXPECT_EQ(counts(small), (std::vector<uint32_t>{5, 5, 0}));
}

TEST(GUISystem, DestructionFreesWhatConstructionTook)
{
    TestAllocator counting;
    {
        ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &counting);
        auto* gui = new sGUI(sGUI::InitializeParam{16, 960, 128, 0});
        EXPECT_GE(counting.allocations, 4u); // tag storage, free stack, two class tables
        delete gui;
    }
    EXPECT_EQ(counting.frees, counting.allocations);
}

TEST(GUISystem, LanguagesAndPathLocalisation)
{
    sGUI gui;
    gui.setLanguage(0, 2);
    gui.setLanguage(0, 22); // ignored
    gui.setLanguage(3, 5);  // no such slot
    EXPECT_EQ(gui.getLanguage(0), 2u);
    gui.setLanguage(1, 21);
    EXPECT_EQ(gui.getLanguage(1), 21u);
    EXPECT_EQ(gui.getLanguage(3), 2u); // the fourth setting reads slot 0

    struct Case {
        const char* source;
        uint32_t slot;
        const char* language;
        const char* platform;
    };
    const Case cases[] = {
        {"ui\\eng\\menu01.gui", 0, "ui\\fre\\menu01.gui", "ui\\eng\\menu01.gui"},
        {"data_ps3\\x.tex", 0, "data_ps3\\x.tex", "data_win\\x.tex"},
        {"a\\chT\\b", 1, "a\\ptB\\b", "a\\chT\\b"},
        {"a\\cht\\b", 1, "a\\cht\\b", "a\\cht\\b"}, // exact comparison
        {"1jpn2.eng-ger_x", 0, "1fre2.fre-fre_x", "1jpn2.eng-ger_x"},
        {"360\\one.wii-ps4", 0, "360\\one.wii-ps4", "win\\win.win-win"},
        {"english\\engx", 0, "english\\engx", "english\\engx"},
        {"", 0, "", ""},
    };
    char out[64];
    for (const Case& c : cases) {
        EXPECT_TRUE(gui.localizeLanguagePath(out, sizeof out, c.source, c.slot));
        EXPECT_STREQ(out, c.language) << c.source;
        EXPECT_TRUE(gui.localizePlatformPath(out, sizeof out, c.source));
        EXPECT_STREQ(out, c.platform) << c.source;
    }
    // The destination's capacity holds: truncated, terminated, reported.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(gui.localizeLanguagePath(small, 7, "ui\\eng\\menu", 0));
    EXPECT_STREQ(small, "ui\\fre");
    EXPECT_EQ(small[7], 'x');
    EXPECT_FALSE(gui.localizePlatformPath(small, 1, "a"));
    EXPECT_STREQ(small, "");
}

TEST(GUISystem, FontReferencesAreHeldOnce)
{
    sGUI* gui = new sGUI;
    rGUIFont* a = new rGUIFont;
    rGUIFont* b = new rGUIFont;
    a->addRef(); // the test's own reference stays after the system lets go
    b->addRef();
    const uint32_t base = a->getRefCount();
    gui->setFontSlot(0, a);
    gui->setFontSlot(1, a);
    gui->setFontSlot(8, b); // no such slot
    EXPECT_EQ(gui->getFontSlot(8), nullptr);
    EXPECT_EQ(a->getRefCount(), base + 2);
    gui->setFontSlot(1, b);
    EXPECT_EQ(a->getRefCount(), base + 1);
    gui->setIconFont(a);
    gui->setRubyFont(b);
    gui->setRubyFont(b); // the same font again takes no second reference
    EXPECT_EQ(b->getRefCount(), base + 2);
    delete gui; // releases every slot
    EXPECT_EQ(a->getRefCount(), base);
    EXPECT_EQ(b->getRefCount(), base);
    a->release();
    b->release();
    a->release();
    b->release();
}

TEST(GUISystem, FontLoaderQueueMovesOnWhenAFontIsDone)
{
    sGUI gui;
    rGUIFont a, b;
    a.setLoaderNext(&b);
    gui.setFontLoaderQueue(&a);
    gui.stepFontLoader();
    EXPECT_EQ(gui.getFontLoaderQueue(), &b);
    gui.stepFontLoader();
    EXPECT_EQ(gui.getFontLoaderQueue(), nullptr);
    gui.stepFontLoader();
}

TEST(GUISystem, IconInfoTablesAndFindByName)
{
    sGUI gui;
    EXPECT_EQ(gui.findByName("a", gui.getIconTable()), -1);
    // "GII\0", version, count 2, codes, name block size, names.
    std::vector<uint8_t> file;
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            file.push_back(uint8_t(v >> (8 * k)));
    };
    put(rGUIIconInfo::kMagic);
    put(rGUIIconInfo::kVersion);
    put(2);
    put(0xE001);
    put(0xE002);
    put(8);
    for (char ch : std::string("ok\0back\0", 8))
        file.push_back(uint8_t(ch));
    rGUIIconInfo info;
    KxMemoryStream stream(file.data(), uint32_t(file.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(info.load(&stream));

    TestAllocator allocator;
    ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &allocator);
    ASSERT_TRUE(gui.setIconInfo(&info));
    EXPECT_EQ(gui.findByName("back", gui.getIconTable()), 0xE002);
    EXPECT_EQ(gui.findByName("nope", gui.getIconTable()), -1);
    // A failed copy leaves both tables empty.
    allocator.failing = true;
    EXPECT_FALSE(gui.setIconInfo(&info));
    EXPECT_EQ(gui.getIconTable(), nullptr);
    allocator.failing = false;
    EXPECT_TRUE(gui.setIconInfo(nullptr));
    EXPECT_EQ(allocator.allocations, allocator.frees);
}

TEST(GUISystem, PropertyCacheKeepsBindablePropertiesOfConcreteClasses)
{
    sGUI gui;
    TestAllocator allocator;
    ScopedCategoryAllocator scope(KxMemoryAllocator::GUI, &allocator);
    sGUI::ClassEntry* cache = gui.buildPropertyCache(cCacheBaseDesc::DTI());
    ASSERT_NE(cache, nullptr);
    // Depth first below the root, the abstract root left out.
    std::vector<uint32_t> ids;
    for (const sGUI::ClassEntry* e = cache; e->mClassId; ++e)
        ids.push_back(e->mClassId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{cCacheLeftDesc::DTI().getID(), cCacheLeftLeafDesc::DTI().getID(),
                                          cCacheRightDesc::DTI().getID()}));

    const sGUI::ClassEntry* left = sGUI::findClassEntry(cache, cCacheLeftDesc::DTI().getID());
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(left->mPropertyNum, 3u);            // group, read-only and bit 9 left out
    EXPECT_STREQ(left->mpHandles[0].mpName, "A"); // registration order
    EXPECT_STREQ(left->mpHandles[1].mpName, "Fire");
    EXPECT_EQ(left->mpHandles[1].mExtra, 7u);
    EXPECT_STREQ(left->mpHandles[2].mpName, "B");
    EXPECT_EQ(sGUI::findPropertyHandle(left, "ReadOnly"), nullptr);
    EXPECT_EQ(sGUI::findClassEntry(cache, cCacheBaseDesc::DTI().getID()), nullptr);

    // A handle sets the property on any object of its class.
    cCacheLeftDesc object;
    sGUI::findPropertyHandle(left, "B")->bind(&object).setF32(2.5f);
    EXPECT_EQ(object.b, 2.5f);
    sGUI::findPropertyHandle(left, "Fire")->bind(&object).callEvent();
    EXPECT_EQ(object.fired, 7u);
    gui.freePropertyCache(cache);
    EXPECT_EQ(allocator.allocations, allocator.frees);

    // A failed allocation gives no cache and keeps nothing.
    allocator.failing = true;
    EXPECT_EQ(gui.buildPropertyCache(cCacheBaseDesc::DTI()), nullptr);

    // The system's own object cache covers the layout object classes.
    EXPECT_NE(gui.getObjectCache(), nullptr);
    EXPECT_EQ(sGUI::findClassEntry(gui.getObjectCache(), cGUIObject::DTI().getID()), nullptr);
}

TEST(GUISystem, PropertiesOfTheSystem)
{
    sGUI gui;
    KxPropertyList list;
    gui.registerProperties(&list);
    list.find("Language")->setU32(4);
    EXPECT_EQ(gui.getLanguage(0), 4u);
    KxProperty entry = *list.find("Language");
    entry.mIndex = 2;
    entry.setU32(30); // ignored
    EXPECT_EQ(gui.getLanguage(2), 0u);
    list.find("UseSystemFont")->setBool(1);
    EXPECT_EQ(gui.getSettings(), sGUI::SETTING_SYSTEM_FONT);
    list.find("Compaction")->callEvent();
    EXPECT_TRUE(gui.getSettings() & sGUI::SETTING_COMPACTION);
    gui.allocCommands(3);
    EXPECT_EQ(list.find("UseTempMTagCount")->getU32(), 3u);
    EXPECT_EQ(list.find("TempMTagOffset")->getU32(), 4093u);
    gui.setRubySpace(33, true);
    EXPECT_EQ(gui.getEnableRubySpace(), 3u);
    gui.setRubySpace(0, false);
    EXPECT_EQ(gui.getEnableRubySpace(), 2u);
}

using GUISystemRender = kx::test::RenderFixture;

TEST_F(GUISystemRender, FramesFlipBuffersAndResetsStampEveryRange)
{
    sGUI gui;
    Range v, i;
    ASSERT_TRUE(gui.allocVertexRange(&v, 96));
    ASSERT_TRUE(gui.allocIndexRange(&i, 12));
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        v.mBits &= ~Range::BUFFER_MASK;
        gui.beginFrame();
        EXPECT_EQ(gui.getCurrentSet(), frame % 3);
        EXPECT_EQ(gui.getCurrentSetBit(), 1u << (frame % 3));
        EXPECT_NE(gui.getVertexData(), nullptr);
        EXPECT_NE(gui.getIndexData(), nullptr);
        gui.endFrame();
        EXPECT_EQ(gui.getVertexData(), nullptr);
        EXPECT_EQ(v.mBits & Range::BUFFER_MASK, 0u); // nothing to refill
    }
    v.mBits &= ~Range::BUFFER_MASK;
    i.mBits &= ~Range::BUFFER_MASK;
    ASSERT_EQ(render().resetDevice(kx::test::referenceParameters(1280, 720)), platform::gfx::Result::Ok);
    gui.beginFrame();
    gui.endFrame();
    EXPECT_EQ(v.mBits & Range::BUFFER_MASK, Range::BUFFER_MASK);
    EXPECT_EQ(i.mBits & Range::BUFFER_MASK, Range::BUFFER_MASK);
    v.mBits &= ~Range::BUFFER_MASK;
    gui.beginFrame(); // the same reset is reported once
    gui.endFrame();
    EXPECT_EQ(v.mBits & Range::BUFFER_MASK, 0u);
}

TEST_F(GUISystemRender, AlphaMaskIsSharedAndForgottenWithItsLastReference)
{
    sGUI gui;
    nDraw::Texture* first = gui.acquireAlphaMask();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getWidth(), render().getScreenSize().width);
    EXPECT_EQ(first->getHeight(), render().getScreenSize().height);
    EXPECT_EQ(first->getLevelCount(), 1u);
    EXPECT_EQ(gui.acquireAlphaMask(), first);
    EXPECT_EQ(first->getRefCount(), 2);
    gui.releaseAlphaMask();
    EXPECT_EQ(gui.getAlphaMask(), first);
    gui.releaseAlphaMask();
    EXPECT_EQ(gui.getAlphaMask(), nullptr);
    gui.releaseAlphaMask(); // nothing held: nothing happens
    nDraw::Texture* again = gui.acquireAlphaMask();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getRefCount(), 1); // the system's destructor drops it
}

} // namespace
