#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/occluder.h"
#include "engine/render/occluder_resource.h"
#include "engine/render/occluder_system.h"
#include "tests/fixtures/occ_writer.h"

namespace {

using kx::test::OccDesc;
using kx::test::OccQuad;

OccQuad quad(uint8_t active, float z, float fourth)
{
    OccQuad q;
    q.active = active;
    q.corners = {{{1, 1, z, fourth}, {-1, 1, z, 0}, {-1, -1, z, -fourth}, {1, -1, z, 1}}};
    return q;
}

bool load(rOccluder& resource, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy = bytes;
    KxMemoryStream stream(copy.data(), uint32_t(copy.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

TEST(OccluderResource, SaveAndLoadKeepFlagsAndEveryCornerFloat)
{
    OccDesc desc;
    desc.quads = {quad(1, 5, 7.5f), quad(0, -3, -2.25f)};
    rOccluder resource;
    ASSERT_TRUE(load(resource, kx::test::writeOcc(desc)));
    ASSERT_EQ(resource.getQuadNum(), 2u);
    EXPECT_TRUE(resource.getQuad(0)->mActive);
    EXPECT_FALSE(resource.getQuad(1)->mActive);
    EXPECT_EQ(resource.getQuad(0)->mQuad[0].w, 7.5f);
    EXPECT_EQ(resource.getQuad(1)->mQuad[2].w, 2.25f);
    EXPECT_EQ(resource.getQuad(1)->mQuad[3].z, -3.0f);

    KxMemoryStream out;
    ASSERT_TRUE(resource.save(&out));
    const auto* saved = static_cast<const uint8_t*>(out.getBuffer());
    // The reserved half-word of the input may be anything; the save writes 0.
    desc.reserved = 0;
    const std::vector<uint8_t> expected = kx::test::writeOcc(desc);
    ASSERT_EQ(out.tell(), expected.size());
    EXPECT_EQ(std::memcmp(saved, expected.data(), expected.size()), 0);
    EXPECT_STREQ(resource.getExtension(), "occ");
}

TEST(OccluderResource, RefusedFilesKeepThePreviousQuads)
{
    OccDesc good;
    good.quads = {quad(1, 5, 0)};
    const std::vector<uint8_t> whole = kx::test::writeOcc(good);
    const std::vector<uint8_t> cut = [&] {
        std::vector<uint8_t> b = kx::test::writeOcc(good);
        b.pop_back();
        return b;
    }();
    OccDesc magic = good, version = good, count = good, huge = good;
    magic.magic = {'O', 'C', 'C', 'X'};
    version.version = 3410;
    count.count = 2;
    huge.count = 0xFFFFFFFF;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"wrong magic", kx::test::writeOcc(magic)},
        {"wrong version", kx::test::writeOcc(version)},
        {"count past the end", kx::test::writeOcc(count)},
        {"count far past the end", kx::test::writeOcc(huge)},
        {"last quad cut short", cut},
        {"header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 10)},
        {"empty", {}},
    };
    for (const auto& row : rows) {
        rOccluder resource;
        resource.resetQuads(3);
        resource.getQuad(2)->mActive = false;
        EXPECT_FALSE(load(resource, row.bytes)) << row.name;
        ASSERT_EQ(resource.getQuadNum(), 3u) << row.name;
        EXPECT_FALSE(resource.getQuad(2)->mActive) << row.name;
    }
    // A reserved half-word is not read; a count of 0 gives no quads.
    OccDesc reserved = good;
    reserved.reserved = 0xBEEF;
    rOccluder resource;
    EXPECT_TRUE(load(resource, kx::test::writeOcc(reserved)));
    EXPECT_TRUE(load(resource, kx::test::writeOcc(OccDesc())));
    EXPECT_EQ(resource.getQuadNum(), 0u);
    EXPECT_EQ(resource.getQuad(0), nullptr);
}

TEST(OccluderResource, NewQuadsAreTheDefaultSquare)
{
    rOccluder resource;
    resource.resetQuads(1);
    const rOccluder::cQuad& q = *resource.getQuad(0);
    EXPECT_TRUE(q.mActive);
    const float expected[4][3] = {{100, 100, 0}, {-100, 100, 0}, {-100, -100, 0}, {100, -100, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.mQuad[i].x, expected[i][0]);
        EXPECT_EQ(q.mQuad[i].y, expected[i][1]);
        EXPECT_EQ(q.mQuad[i].z, expected[i][2]);
    }
}

TEST(OccluderFitting, MovesTheFourthCornerOntoThePlane)
{
    const struct {
        const char* name;
        KxVector4 corners[4];
        KxVector4 fourth;
    } rows[] = {
        {"planar stays", {{0, 0, 5, 0}, {2, 0, 5, 0}, {2, 2, 5, 0}, {0, 2, 5, 9}}, {0, 2, 5, 9}},
        {"lifted corner drops", {{0, 0, 5, 0}, {2, 0, 5, 0}, {2, 2, 5, 0}, {0, 2, 8, 1}}, {0, 2, 5, 1}},
        {"slanted plane", {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {0, 1, 2, 0}}, {1, 1, 1, 0}},
        {"collinear leaves it", {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {3, 0, 7, 0}}, {3, 0, 7, 0}},
    };
    for (const auto& row : rows) {
        rOccluder::cQuad q;
        std::copy(row.corners, row.corners + 4, q.mQuad);
        q.fitting();
        EXPECT_FLOAT_EQ(q.mQuad[3].x, row.fourth.x) << row.name;
        EXPECT_FLOAT_EQ(q.mQuad[3].y, row.fourth.y) << row.name;
        EXPECT_FLOAT_EQ(q.mQuad[3].z, row.fourth.z) << row.name;
        EXPECT_EQ(q.mQuad[3].w, row.fourth.w) << row.name;
        EXPECT_EQ(q.mQuad[0].x, row.corners[0].x) << row.name;
        // The unit fits the same way.
        uOccluder unit;
        std::copy(row.corners, row.corners + 4, unit.mQuad);
        unit.fitting();
        EXPECT_FLOAT_EQ(unit.mQuad[3].z, row.fourth.z) << row.name;
    }
}

TEST(OccluderUnits, TheMoverSetsTheTransformOfEveryOccluder)
{
    sOccluder system;
    {
        uOccluderMover mover;
        mover.mPos = {1, 2, 3};
        mover.move();
        EXPECT_EQ(system.getTransform().m[3][0], 1.0f);
        EXPECT_EQ(system.getTransform().m[3][2], 3.0f);
    }
    EXPECT_EQ(system.getTransform().m[3][0], 0.0f) << "identity once the mover is gone";
    EXPECT_EQ(system.getTransform().m[0][0], 1.0f);
}

} // namespace
