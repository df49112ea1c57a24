#include "engine/render/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/render/material.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using Tag = cDraw::Tag;

std::vector<Tag> stableSorted(std::vector<Tag> tags)
{
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.mKey < b.mKey; });
    return tags;
}

void expectSameTags(std::span<const Tag> actual, const std::vector<Tag>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i].mKey, expected[i].mKey) << what << " at " << i;
        ASSERT_EQ(actual[i].mValue, expected[i].mValue) << what << " at " << i;
    }
}

// Keys from few priorities in a few passes, some with the top bit set, and
// values numbering the tags so that stability shows.
std::vector<Tag> clusteredTags(uint32_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const uint32_t passes[] = {0, 3, 16, 31};
    std::vector<Tag> tags;
    for (uint32_t i = 0; i < count; ++i)
        tags.push_back({passes[rng() % 4] << 27 | static_cast<uint32_t>(rng() % 5), i + 1});
    return tags;
}

TEST(DrawSort, MergeTagsIsStableForEverySize)
{
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 17u, 1000u, 1025u, 4096u}) {
        std::vector<Tag> input = clusteredTags(count, count);
        const std::vector<Tag> expected = stableSorted(input);
        std::vector<Tag> scratch(count + 1);
        const Tag* out = cDraw::mergeTags(input.data(), count, scratch.data());
        if (count < 2) {
            EXPECT_EQ(out, input.data());
        }
        ASSERT_TRUE(out == input.data() || out == scratch.data());
        expectSameTags({out, count}, expected, "merge");
    }
}

TEST(DrawSort, MergeTagsComparesKeysUnsigned)
{
    // Pass 16 and above (top bit set) after every lower pass.
    std::vector<Tag> tags = {{16u << 27, 1}, {15u << 27 | 0x7FFFFFF, 2}, {17u << 27, 3}, {0, 4}, {16u << 27, 5}};
    std::vector<Tag> scratch(tags.size());
    const Tag* out = cDraw::mergeTags(tags.data(), 5, scratch.data());
    const uint32_t expected[] = {4, 2, 1, 5, 3};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].mValue, expected[i]) << i;
}

// A render system with command memory and a main list on its own buffer.
class DrawList : public kx::test::RenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render().createFrameMemory(kCommandBytes));
        buffer.resize(kCapacity);
        list.beginList(buffer.data(), kCapacity);
    }

    // Records tags with the given keys as commands of the current level.
    std::vector<Tag> record(cDraw& into, const std::vector<Tag>& keys)
    {
        std::vector<Tag> written;
        for (const Tag& k : keys) {
            into.setStateWord((k.mKey >> 27) | (k.mKey & 0x7FFFFFF) << 5);
            EXPECT_NE(into.writeCommand(cDraw::KIND_PART_MARKER, 16), nullptr);
            written.push_back(into.getTags().back());
        }
        return written;
    }

    static constexpr uint32_t kCommandBytes = 4u << 20;
    static constexpr uint32_t kCapacity = 65536;
    std::vector<Tag> buffer;
    cDraw list;
};

TEST_F(DrawList, CommandsCarryHeaderKeyAndOffset)
{
    list.setStateWord(7u << 5 | 3);
    list.setMaterialWord(25 | 2u << 5);
    auto* first = static_cast<uint32_t*>(list.writeCommand(cDraw::KIND_QUERY, 16));
    auto* second = static_cast<uint32_t*>(list.writeCommand(cDraw::KIND_CLEAR, 48));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0], cDraw::KIND_QUERY << cDraw::kKindShift | 0);
    EXPECT_EQ(second[0], cDraw::KIND_CLEAR << cDraw::kKindShift | 1);
    ASSERT_EQ(list.getTagNum(), 2u);
    EXPECT_EQ(list.getTags()[0].mKey, 3u << 27 | 9);
    EXPECT_NE(list.getTags()[0].mValue, 0u);
    EXPECT_EQ(render().getCommand(list.getTags()[1].mValue), second);

    // The priority sum wraps to 27 bits and leaves the pass alone.
    list.setStateWord(0x7FFFFFFu << 5 | 31);
    list.setMaterialWord(2u << 5);
    EXPECT_EQ(list.getTagKey(), 31u << 27 | 1);
}

TEST_F(DrawList, ExhaustedCommandMemoryDropsTheCommandAndFlagsTheList)
{
    uint32_t written = 0;
    while (list.writeCommand(cDraw::KIND_QUERY, 2048))
        ++written;
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getTagNum(), written);
    EXPECT_LT(written * 2048u, kCommandBytes / 2);
    // Nothing is written through the empty cursor later either.
    EXPECT_EQ(list.writeCommand(cDraw::KIND_QUERY, 16), nullptr);
    EXPECT_EQ(list.getTagNum(), written);
}

TEST_F(DrawList, FullTagAreaDropsTagsAndFlagsTheList)
{
    for (uint32_t i = 0; i < kCapacity / 2; ++i)
        ASSERT_TRUE(list.addTag(i, 1));
    EXPECT_FALSE(list.isOverflowed());
    EXPECT_FALSE(list.addTag(0, 1));
    EXPECT_EQ(list.writeCommand(cDraw::KIND_QUERY, 16), nullptr);
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getTagNum(), kCapacity / 2);
    list.resetList();
    EXPECT_FALSE(list.isOverflowed());
}

TEST_F(DrawList, BranchesPileTheirTagsDownwardsBelowTheHalf)
{
    record(list, {{1, 0}});
    const uint16_t layers = list.getLayerMask();
    ASSERT_TRUE(list.beginBranch(0x3, "First"));
    EXPECT_EQ(list.getLayerMask(), 0x3);
    const std::vector<Tag> first = record(list, {{5, 0}, {4, 0}});
    cDraw::BranchCommand* a = list.endBranch();
    EXPECT_EQ(list.getLayerMask(), layers);
    ASSERT_TRUE(list.beginBranch(0x1, "Empty"));
    cDraw::BranchCommand* empty = list.endBranch();
    ASSERT_TRUE(list.beginBranch(0x1, "Second"));
    const std::vector<Tag> second = record(list, {{9, 0}, {8, 0}, {7, 0}});
    cDraw::BranchCommand* b = list.endBranch();
    ASSERT_TRUE(a && empty && b);

    EXPECT_STREQ(a->mpName, "First");
    EXPECT_EQ(a->mpTags, buffer.data() + kCapacity / 2 - 2);
    expectSameTags({a->mpTags, a->mTagNum}, first, "first");
    EXPECT_EQ(empty->mTagNum, 0u);
    EXPECT_EQ(b->mpTags, a->mpTags - 3);
    expectSameTags({b->mpTags, b->mTagNum}, second, "second");
    EXPECT_EQ(list.getMaxTag(), kCapacity / 2 - 5);
    // The level holds its own tag and one per branch command.
    ASSERT_EQ(list.getTagNum(), 4u);
    EXPECT_EQ(render().getCommand(list.getTags()[1].mValue), a);
    EXPECT_EQ(render().getCommand(list.getTags()[2].mValue), empty);
    EXPECT_EQ(list.getBranchNum(), 3u);
    EXPECT_EQ(a->mHeader >> cDraw::kKindShift & cDraw::kKindMask, cDraw::KIND_BRANCH);
}

TEST_F(DrawList, StackAndBranchBoundsAreChecked)
{
    for (uint32_t i = 0; i < cDraw::kStackDepth; ++i)
        ASSERT_TRUE(list.beginBranch(1, "Nested"));
    EXPECT_FALSE(list.beginBranch(1, "Sixth"));
    EXPECT_TRUE(list.isOverflowed());
    for (uint32_t i = 0; i < cDraw::kStackDepth; ++i)
        ASSERT_NE(list.endBranch(), nullptr);
    EXPECT_EQ(list.endBranch(), nullptr);

    list.resetList();
    for (uint32_t i = 0; i < cDraw::kMaxBranch; ++i) {
        ASSERT_TRUE(list.beginBranch(1, "Many"));
        ASSERT_NE(list.endBranch(), nullptr);
    }
    ASSERT_FALSE(list.isOverflowed());
    ASSERT_TRUE(list.beginBranch(1, "OneTooMany"));
    EXPECT_EQ(list.endBranch(), nullptr);
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getBranchNum(), cDraw::kMaxBranch);
}

TEST_F(DrawList, SplitAndAppendKeepWorkerOrderAndMoveWorkerBranches)
{
    list.setView(3);
    list.setLayerMask(0x0F);
    list.setFilter(0x30, 0x10);
    record(list, {{1, 0}});
    list.setStateWord(5u << 5 | 2);
    cDraw workers[3];
    cDraw* lists[3] = {&workers[0], &workers[1], &workers[2]};
    list.splitLists(lists, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(workers[i].getWorkerNo(), i);
        EXPECT_EQ(workers[i].getView(), 3u);
        EXPECT_EQ(workers[i].getLayerMask(), 0x0F);
        EXPECT_EQ(workers[i].getFilterMask(), 0x30);
        EXPECT_EQ(workers[i].getFilterValue(), 0x10);
        EXPECT_EQ(workers[i].getStateWord(), 5u << 5 | 2);
        EXPECT_EQ(workers[i].getTagNum(), 0u);
        EXPECT_EQ(workers[i].getMaxTag(), kCapacity / 2 / 3);
    }
    std::vector<Tag> expected = {list.getTags()[0]};
    const auto w2 = record(workers[2], {{20, 0}});
    const auto w0 = record(workers[0], {{10, 0}});
    ASSERT_TRUE(workers[1].beginBranch(1, "WorkerBranch"));
    const auto branchTags = record(workers[1], {{30, 0}, {31, 0}});
    workers[1].endBranch();
    const Tag branchTag = workers[1].getTags()[0];
    expected.insert(expected.end(), w0.begin(), w0.end());
    expected.push_back(branchTag);
    expected.insert(expected.end(), w2.begin(), w2.end());

    list.appendLists(lists, 3);
    expectSameTags(list.getTags(), expected, "appended");
    ASSERT_EQ(list.getBranchNum(), 1u);
    cDraw::BranchCommand* branch = list.getBranch(0);
    EXPECT_EQ(branch->mpTags, buffer.data() + kCapacity / 2 - 2);
    expectSameTags({branch->mpTags, branch->mTagNum}, branchTags, "moved branch");
    EXPECT_EQ(workers[1].getTagNum(), 0u);
    EXPECT_FALSE(list.isOverflowed());
}

// Branch sizes around the run boundaries: none, one, one run, two runs of
// 1025, seven runs and a remainder.
class DrawSortTags : public DrawList, public ::testing::WithParamInterface<bool> {};

TEST_P(DrawSortTags, SortsEveryBranchAndTheMainLevelStably)
{
    std::unique_ptr<sMain> main;
    if (GetParam()) {
        main = std::make_unique<sMain>();
        main->setJobThreadNum(4);
        main->updateFrameTimer();
    }
    const uint32_t sizes[] = {0, 1, 2047, 2050, 7173};
    std::vector<std::vector<Tag>> branches;
    std::vector<Tag> mainLevel = record(list, clusteredTags(300, 1));
    for (uint32_t i = 0; i < std::size(sizes); ++i) {
        ASSERT_TRUE(list.beginBranch(1, "Branch"));
        branches.push_back(record(list, clusteredTags(sizes[i], i + 2)));
        list.endBranch();
        mainLevel.push_back(list.getTags().back());
        const auto more = record(list, clusteredTags(50, i + 20));
        mainLevel.insert(mainLevel.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(list.isOverflowed());
    list.sortTags();
    expectSameTags(list.getTags(), stableSorted(mainLevel), "main level");
    uint32_t total = static_cast<uint32_t>(mainLevel.size());
    for (uint32_t i = 0; i < std::size(sizes); ++i) {
        const cDraw::BranchCommand* branch = list.getBranch(i);
        EXPECT_EQ(branch->mTagNum, sizes[i]);
        expectSameTags({branch->mpTags, branch->mTagNum}, stableSorted(branches[i]), "branch");
        total += sizes[i];
    }
    EXPECT_EQ(list.getTotalTagNum(), total);
}

INSTANTIATE_TEST_SUITE_P(OnOneThreadAndTheJobPool, DrawSortTags, ::testing::Bool());

TEST(DrawStandalone, ListWithoutBufferTakesItsOwnAndRefusesPastIt)
{
    cDraw list;
    for (uint32_t i = 0; i < cDraw::kMaxTag; ++i)
        ASSERT_TRUE(list.addTag(i, 0));
    EXPECT_FALSE(list.addTag(0, 0));
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getTagNum(), cDraw::kMaxTag);
    // No render system: no command memory, so commands are dropped.
    list.resetList();
    EXPECT_EQ(list.writeCommand(cDraw::KIND_QUERY, 16), nullptr);
    EXPECT_TRUE(list.isOverflowed());
}

} // namespace

namespace {

TEST_F(DrawList, TagWindowDropsClearsOutsideItAndReportsTheSkip)
{
    const float black[4] = {0, 0, 0, 1};
    struct Case {
        uint32_t pass;
        uint32_t priority;
        bool recorded;
    };
    // Window [pass 2 priority 10, pass 4 priority 0).
    const Case cases[] = {
        {2, 10, true}, {3, 0, true}, {2, 9, false}, {4, 0, false}, {1, 500, false}, {31, 0, false},
    };
    for (const Case& c : cases) {
        list.setTagRange(2, 10, 4, 0);
        list.setStateWord(c.priority << 5 | c.pass);
        const uint32_t before = list.getTagNum();
        EXPECT_EQ(list.clear(1, black, 1.0f, 0), c.recorded) << c.pass << "/" << c.priority;
        EXPECT_EQ(list.getTagNum(), before + (c.recorded ? 1 : 0));
        EXPECT_EQ(list.endTagRange() & 1, c.recorded ? 0u : 1u);
    }
    // Without a window everything records.
    list.setStateWord(31);
    EXPECT_TRUE(list.clear(1, black, 1.0f, 0));
}

// Three parts; part 1 draws nothing; each part sets its own pass.
class ThreePartMaterial : public nDraw::Material {
public:
    uint32_t setupDraw(cDraw* list, uint32_t) override
    {
        list->setScenePass(1);
        return 3;
    }
    bool setupPart(cDraw* list, uint32_t part) override
    {
        list->setScenePass(part == 2 ? 7 : 1);
        return part != 1;
    }
    void endPart(cDraw*, uint32_t part) override { ended.push_back(part); }
    std::vector<uint32_t> ended;
};

TEST_F(DrawList, MaterialPartsRepeatThePartZeroDrawsOncePerDrawingPart)
{
    ThreePartMaterial material;
    list.setStateWord(0);
    list.beginMaterial(&material);
    EXPECT_EQ(list.getListFlags() & cDraw::LIST_PARTS, cDraw::LIST_PARTS);
    list.setPriority(5);
    auto* draw = static_cast<cDraw::DrawCommand*>(list.writeCommand(cDraw::KIND_DRAW, sizeof(cDraw::DrawCommand)));
    draw->mCount = 123;
    list.setPriority(9);
    list.writeCommand(cDraw::KIND_QUERY, 16);
    list.endMaterial();
    EXPECT_EQ(list.getListFlags() & (cDraw::LIST_ONE_PART | cDraw::LIST_NO_PART | cDraw::LIST_PARTS), 0u);
    EXPECT_EQ(material.ended, (std::vector<uint32_t>{2}));
    ASSERT_EQ(list.getTagNum(), 4u);
    const auto tags = list.getTags();
    EXPECT_EQ(tags[2].mKey, 7u << 27 | 5) << "the part's pass, the copied priority";
    EXPECT_EQ(tags[3].mKey, 7u << 27 | 9);
    // Without a technique to select for the part, every copy is a marker
    // that keeps its place.
    for (uint32_t i : {2u, 3u}) {
        const auto* marker = static_cast<const uint32_t*>(render().getCommand(tags[i].mValue));
        ASSERT_NE(marker, nullptr);
        EXPECT_NE(static_cast<const void*>(marker), draw);
        EXPECT_EQ(marker[0] >> cDraw::kKindShift & cDraw::kKindMask, cDraw::KIND_PART_MARKER) << i;
    }
}

TEST_F(DrawList, FullUndoLogSetsTheOverflowFlag)
{
    ThreePartMaterial material;
    list.beginMaterial(&material);
    for (uint32_t i = 0; i < cDraw::kMaxUndo; ++i)
        list.setParam(700, i + 1, 0);
    EXPECT_FALSE(list.isOverflowed());
    list.setSamplerWord(0, 0x1234);
    EXPECT_EQ(list.getUndoNum(), cDraw::kMaxUndo);
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getState().samplerWords[0], 0x1234u) << "the change itself stays";
    list.endMaterial();
    EXPECT_EQ(list.getUndoNum(), 0u);
}

TEST_F(DrawList, MaterialWithoutPartsInThePassAddsNothing)
{
    struct NoPart : nDraw::Material {
        uint32_t setupDraw(cDraw*, uint32_t) override { return 0; }
    } material;
    list.beginMaterial(&material);
    EXPECT_EQ(list.getListFlags() & cDraw::LIST_NO_PART, cDraw::LIST_NO_PART);
    list.endMaterial();
    EXPECT_EQ(list.getListFlags(), 0u);
    EXPECT_EQ(list.getTagNum(), 0u);
}

} // namespace
