#include "engine/model/motion_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/little_endian.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/lmt_writer.h"
#include "tests/fuzz/seed_file.h"

using kx::test::LmtMotion;
using kx::test::LmtTrack;
using kx::test::LmtWriter;
namespace mt = nMotionTrack;

namespace {

struct ListDeleter {
    void operator()(rMotionList* r) const { delete r; }
};
using ListPtr = std::unique_ptr<rMotionList, ListDeleter>;

ListPtr load(std::vector<uint8_t> bytes, bool* loaded)
{
    ListPtr list(new rMotionList);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    *loaded = list->load(&stream);
    return list;
}

uint32_t word(const std::vector<uint8_t>& b, size_t at)
{
    return nLittleEndian::read32(b.data() + at);
}

// Motion 0: a packed rotation, a quantised translation, a per-frame root
// translation and a constant, four sequence blocks and two curves. Entry 1
// is empty. Motion 2: one float track whose keys end the file.
std::vector<uint8_t> sampleFile()
{
    LmtMotion walk;
    walk.frameCount = 4;
    walk.loopFrame = 0;
    walk.flags = 0x3;
    LmtTrack rotation;
    rotation.format = 7;
    rotation.kind = mt::KIND_JOINT_ROTATION;
    rotation.jointNo = 1;
    rotation.dequant = {{2, 2, 2, 2}, {-1, -1, -1, -1}};
    rotation.keys = {{{0, 0, 0, 1}, 3}, {{0, 0, 0, 1}, 0}};
    LmtTrack move;
    move.format = 4;
    move.kind = mt::KIND_JOINT_TRANSLATION;
    move.jointNo = 1;
    move.dequant = {{10, 10, 10, 0}, {0, 0, 0, 0}};
    move.keys = {{{0, 5, 10, 0}, 3}, {{10, 5, 0, 0}, 0}};
    LmtTrack root;
    root.format = 8;
    root.kind = mt::KIND_ROOT_TRANSLATION;
    root.keys = {{{0, 0, 0, 0}}, {{1, 0, 0, 0}}, {{2, 0, 0, 0}}, {{3, 0, 0, 0}}};
    LmtTrack constant;
    constant.format = 1;
    constant.kind = mt::KIND_JOINT_SCALE;
    constant.constant = {1, 2, 3, 4};
    walk.tracks = {rotation, move, root, constant};
    walk.withSequence = true;
    walk.sequences[0] = {{1, 5}, {2, 5}, {4, 10}};
    walk.sequences[2] = {{8, 100}};
    kx::test::LmtCurve curve;
    curve.keys = {{1, 0, 0}, {1, 10, 0x41200000}};
    walk.curves = {curve, kx::test::LmtCurve{0, 0x1234, {}}};

    LmtMotion tail;
    LmtTrack last;
    last.format = 3;
    last.keys = {{{1, 2, 3, 0}, 2}, {{4, 5, 6, 0}, 0}};
    tail.tracks = {last};

    LmtWriter writer;
    writer.add(walk);
    writer.addEmpty();
    writer.add(tail);
    return writer.build();
}

// Where the sample's fields are.
struct Layout {
    uint32_t walk, tail, tracks, sequence, curves, tailTracks;
    explicit Layout(const std::vector<uint8_t>& b)
        : walk(word(b, 8)), tail(word(b, 16)), tracks(word(b, walk)), sequence(word(b, walk + 52)),
          curves(word(b, walk + 56)), tailTracks(word(b, tail))
    {}
};

} // namespace

TEST(MotionList, LoadsMotionsTracksSequencesAndCurvesInPlace)
{
    bool loaded = false;
    ListPtr list = load(sampleFile(), &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(list->getExtension(), "lmt");
    ASSERT_EQ(list->getMotionNum(), 3u);
    EXPECT_EQ(list->getMotion(1), nullptr) << "an empty entry";
    EXPECT_EQ(list->getMotion(3), nullptr) << "past the list";

    const rMotionList::Motion* walk = list->getMotion(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->getFrameCount(), 4u);
    EXPECT_EQ(walk->getLoopFrame(), 0);
    EXPECT_EQ(walk->getFlags(), 0x3u | (2u << 16));
    ASSERT_EQ(walk->getTrackNum(), 4u);

    const mt::Track& move = walk->getTrack(1);
    EXPECT_EQ(move.getKind(), mt::KIND_JOINT_TRANSLATION);
    EXPECT_EQ(move.getJointNo(), 1);
    EXPECT_EQ(move.mKeyNum, 2u);
    mt::TrackCursor cursor;
    mt::initTrackCursor(cursor, &move);
    const KxVector4 mid = mt::evalTrack(cursor, 1.5f);
    EXPECT_NEAR(mid.x, 5.0f, 1e-3f);
    EXPECT_NEAR(mid.z, 5.0f, 1e-3f);

    const mt::Track& root = walk->getTrack(2);
    EXPECT_EQ(root.mKeyNum, 4u) << "one key per frame";
    mt::initTrackCursor(cursor, &root);
    EXPECT_FLOAT_EQ(mt::evalTrack(cursor, 2.25f).x, 2.25f);
    mt::initTrackCursor(cursor, &walk->getTrack(3));
    EXPECT_FLOAT_EQ(mt::evalTrack(cursor, 9.0f).z, 3.0f);

    ASSERT_TRUE(walk->hasSequence());
    EXPECT_EQ(walk->getSequenceBlock(0).getFlags(0, 4), 1u);
    EXPECT_EQ(walk->getSequenceBlock(0).getFlags(4, 6), 3u);
    EXPECT_EQ(walk->getSequenceBlock(0).getFlags(7, 12), 6u);
    EXPECT_EQ(walk->getSequenceBlock(1).getFlags(0, 100), 0u) << "a block without entries";
    EXPECT_EQ(walk->getSequenceBlock(2).getFlags(50, 60), 8u);

    ASSERT_EQ(walk->getCurveNum(), 2u);
    const rMotionList::KeyFrameCurve& curve = walk->getCurves()[0];
    EXPECT_EQ(curve.mKeyNum, 2u);
    EXPECT_EQ(curve.getFrame(1), 10u);
    EXPECT_EQ(curve.getValue(1), 0x41200000u);
    EXPECT_EQ(walk->getCurves()[1].getWorkTag(), 0x1234u);
    EXPECT_EQ(walk->getCurves()[1].mKeyNum, 0u);

    const rMotionList::Motion* tail = list->getMotion(2);
    ASSERT_NE(tail, nullptr);
    EXPECT_FALSE(tail->hasSequence());
    EXPECT_EQ(tail->getCurveNum(), 0u);
    EXPECT_EQ(tail->getSequenceBlock(3).getFlags(0, 10), 0u);

    list->unload();
    EXPECT_FALSE(list->hasData());
    EXPECT_EQ(list->getMotion(0), nullptr);
}

TEST(MotionList, EmptyListLoads)
{
    LmtWriter writer;
    bool loaded = false;
    ListPtr list = load(writer.build(), &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(list->getMotion(0), nullptr);
}

// With its suppression bit a motion's track keys, sequence entries or curve
// keys are not followed: their offsets may hold anything and the data reads
// as none.
TEST(MotionList, SuppressionBitsLeaveOffsetsUnfollowed)
{
    std::vector<uint8_t> bytes = sampleFile();
    const Layout at(bytes);
    kx::test::patch32(bytes, at.walk + 48, word(bytes, at.walk + 48) | (7u << 24));
    kx::test::patch32(bytes, at.tracks + 12, 0xFFFFFFF0);
    kx::test::patch32(bytes, at.tracks + 32, 0xFFFFFFF0);
    kx::test::patch32(bytes, at.sequence + 68, 0xFFFFFFF0);
    kx::test::patch32(bytes, at.curves + 8, 0xFFFFFFF0);
    bool loaded = false;
    ListPtr list = load(bytes, &loaded);
    ASSERT_TRUE(loaded);
    const rMotionList::Motion* walk = list->getMotion(0);
    ASSERT_EQ(walk->getTrackNum(), 4u) << "the track array itself is always resolved";
    EXPECT_EQ(walk->getTrack(0).mpKey, nullptr);
    mt::TrackCursor cursor;
    mt::initTrackCursor(cursor, &walk->getTrack(0));
    const KxVector4 v = mt::evalTrack(cursor, 1.0f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(walk->getSequenceBlock(0).getFlags(0, 100), 0u);
    EXPECT_EQ(walk->getCurves()[0].mKeyNum, 0u);
}

TEST(MotionList, RefusesFilesThatPointOutsideThemselves)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
    };
    using Bytes = std::vector<uint8_t>;
    auto set = [](Bytes& b, size_t at, uint32_t v) { kx::test::patch32(b, at, v); };
    const std::vector<Case> cases = {
        {"another magic", [&](Bytes& b, const Layout&) { b[0] = 'X'; }},
        {"version 66", [&](Bytes& b, const Layout&) { b[4] = 66; }},
        {"motion table past the end", [&](Bytes& b, const Layout&) { b[6] = 0xFF, b[7] = 0xFF; }},
        {"motion record past the end", [&](Bytes& b, const Layout&) { set(b, 8, uint32_t(b.size()) - 8); }},
        {"track array past the end", [&](Bytes& b, const Layout& l) { set(b, l.walk + 4, 0x10000000); }},
        {"key run past the end", [&](Bytes& b, const Layout& l) { set(b, l.tracks + 12, uint32_t(b.size()) - 2); }},
        {"keys without a span-0 key", [&](Bytes& b, const Layout&) { b[b.size() - 4] = 1; }},
        {"format byte 16", [&](Bytes& b, const Layout& l) { b[l.tracks + 36] = 16; }},
        {"per-frame keys short of the frame count", [&](Bytes& b, const Layout& l) { set(b, l.walk + 8, 0x08000000); }},
        {"quantised track without its block", [&](Bytes& b, const Layout& l) { set(b, l.tracks + 32, 0); }},
        {"dequantisation block past the end",
         [&](Bytes& b, const Layout& l) { set(b, l.tracks + 32, uint32_t(b.size()) - 16); }},
        {"sequence block past the end",
         [&](Bytes& b, const Layout& l) { set(b, l.walk + 52, uint32_t(b.size()) - 100); }},
        {"sequence entries past the end", [&](Bytes& b, const Layout& l) { set(b, l.sequence + 64, 0x20000000); }},
        {"negative sequence entry count", [&](Bytes& b, const Layout& l) { set(b, l.sequence + 72 + 64, ~0u); }},
        {"curve table past the end", [&](Bytes& b, const Layout& l) { set(b, l.walk + 48, 0x1F0000); }},
        {"curve keys past the end", [&](Bytes& b, const Layout& l) { set(b, l.curves + 4, 0x10000000); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = sampleFile();
        c.damage(bytes, Layout(bytes));
        bool loaded = true;
        ListPtr list = load(bytes, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_FALSE(list->hasData()) << c.what;
        EXPECT_EQ(list->getMotionNum(), 0u) << c.what;
    }
    bool loaded = true;
    load({}, &loaded);
    EXPECT_FALSE(loaded) << "an empty stream";
}

// Cut short at every length, the file either loads or is refused; nothing
// reads past what was given.
TEST(MotionList, EveryTruncationLoadsOrIsRefused)
{
    const std::vector<uint8_t> bytes = sampleFile();
    for (size_t n = 0; n < bytes.size(); ++n) {
        bool loaded = false;
        ListPtr list = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), &loaded);
        EXPECT_FALSE(loaded) << n;
    }
}

// The fuzz target's seeds are this file's sample and an empty list. Run
// with KX_LMT_SEED_DIR set to fuzz/corpus/lmt_fuzz to write them again.
TEST(MotionList, SeedsLoad)
{
    const std::vector<uint8_t> sample = sampleFile();
    const std::vector<uint8_t> empty = LmtWriter().build();
    for (const std::vector<uint8_t>* seed : {&sample, &empty}) {
        bool loaded = false;
        load(*seed, &loaded);
        EXPECT_TRUE(loaded);
    }
    if (const char* folder = fuzz_seed::seedFolder("KX_LMT_SEED_DIR")) {
        auto chars = [](const std::vector<uint8_t>& b) {
            return std::span<const char>(reinterpret_cast<const char*>(b.data()), b.size());
        };
        EXPECT_TRUE(fuzz_seed::writeSeed(folder, "sample.lmt", chars(sample)));
        EXPECT_TRUE(fuzz_seed::writeSeed(folder, "empty.lmt", chars(empty)));
    }
}
