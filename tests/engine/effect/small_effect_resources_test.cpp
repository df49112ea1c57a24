// The animation, nulls and vertices resources: round trips, refusals and
// the nulls' three transform encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_anim.h"
#include "engine/effect/nulls.h"
#include "engine/effect/vertices.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/effect_resource_writers.h"

namespace {

using kx::test::EanWriter;
using kx::test::loadFrom;
using kx::test::NlsWriter;
using kx::test::patch32;
using kx::test::savedBytes;
using kx::test::VtsWriter;

using Damage = std::function<void(std::vector<uint8_t>&)>;
struct Refusal {
    const char* name;
    Damage damage;
};

EanWriter sampleAnim()
{
    EanWriter w;
    w.data = EanWriter::animation({{0, 0, 32, 32}, {32, 0, 32, 32}}, 64, 32);
    w.headerValue = 0x123456;
    return w;
}

VtsWriter sampleVertices()
{
    VtsWriter w;
    w.vertices = {{1, 2, 3}, {-4, 5.5f, 6}, {0, 0, -7}};
    w.padding = 8;
    return w;
}

void expectRows(const KxMatrix44& m, const std::array<std::array<float, 4>, 4>& rows)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], rows[r][c], 1e-5f) << "row " << r << " column " << c;
}

} // namespace

TEST(EffectAnim, KeepsValueAndFlagAndWritesTheFlagAsOne)
{
    EanWriter w = sampleAnim();
    rEffectAnim a;
    ASSERT_TRUE(loadFrom(a, w.build()));
    EXPECT_EQ(a.getHeaderValue(), 0x123456u);
    EXPECT_FALSE(a.getHeaderFlag());
    EXPECT_EQ(a.getDataSize(), w.data.size());
    EXPECT_EQ(savedBytes(a), w.build());

    w.flag = 128;
    ASSERT_TRUE(loadFrom(a, w.build()));
    EXPECT_TRUE(a.getHeaderFlag());
    EanWriter one = w;
    one.flag = 1;
    EXPECT_EQ(savedBytes(a), one.build());
    rEffectAnim again;
    ASSERT_TRUE(loadFrom(again, savedBytes(a)));
    EXPECT_EQ(again.getHeaderValue(), 0x123456u);
    EXPECT_TRUE(again.getHeaderFlag());
}

TEST(EffectAnim, RefusesBadFilesAndKeepsNothing)
{
    const std::vector<uint8_t> good = sampleAnim().build();
    const Refusal cases[] = {
        {"data size 0 (16 bytes)", [](auto& b) { b.resize(16), patch32(b, 8, 0); }},
        {"magic", [](auto& b) { b[0] = 'F'; }},
        {"version", [](auto& b) { patch32(b, 4, 0x20120225); }},
        {"data size past the file", [](auto& b) { patch32(b, 8, uint32_t(b.size() - 15)); }},
    };
    for (const Refusal& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rEffectAnim a;
        ASSERT_TRUE(loadFrom(a, good));
        EXPECT_FALSE(loadFrom(a, bytes)) << c.name;
        EXPECT_EQ(a.getData(), nullptr) << c.name;
        EXPECT_EQ(a.getDataSize(), 0u) << c.name;
        EXPECT_EQ(a.getHeaderValue(), 0u) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rEffectAnim a;
        EXPECT_FALSE(loadFrom(a, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    }
}

TEST(Vertices, KeepsTheBlockAndReadsPositions)
{
    const VtsWriter w = sampleVertices();
    rVertices v;
    ASSERT_TRUE(loadFrom(v, w.build()));
    EXPECT_EQ(v.getVertexNum(), 3u);
    EXPECT_EQ(v.getVertex(1).y, 5.5f);
    EXPECT_EQ(v.getVertex(3).x, 0.0f) << "past the count";
    EXPECT_EQ(v.getResourceSize(), 56u + sizeof(rVertices));
    EXPECT_EQ(savedBytes(v), w.build());

    KxPropertyList list;
    v.registerProperties(&list);
    const KxProperty* size = list.find("mResourceSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getU32(), 56u + sizeof(rVertices));
}

TEST(Vertices, RefusesBadFilesAndKeepsNothing)
{
    const std::vector<uint8_t> good = sampleVertices().build();
    const Refusal cases[] = {
        {"magic", [](auto& b) { b[1] = 'X'; }},
        {"version", [](auto& b) { patch32(b, 4, 0x20080812); }},
        {"data size 0", [](auto& b) { patch32(b, 8, 0), patch32(b, 12, 0); }},
        {"data size past the file", [](auto& b) { patch32(b, 8, uint32_t(b.size() - 15)); }},
        {"more vertices than the data", [](auto& b) { patch32(b, 12, 4); }},
        {"vertex count overflowing 32 bits", [](auto& b) { patch32(b, 12, 0x10000001); }},
    };
    for (const Refusal& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rVertices v;
        ASSERT_TRUE(loadFrom(v, good));
        EXPECT_FALSE(loadFrom(v, bytes)) << c.name;
        EXPECT_EQ(v.getVertexNum(), 0u) << c.name;
        EXPECT_EQ(v.getData(), nullptr) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rVertices v;
        EXPECT_FALSE(loadFrom(v, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    }
}

TEST(Nulls, GetMatrixDecodesTheThreeEncodings)
{
    const float half = std::numbers::pi_v<float> / 2;
    struct Case {
        const char* name;
        uint32_t type;
        NlsWriter::Transform transform;
        std::array<std::array<float, 4>, 4> rows;
    };
    const Case cases[] = {
        {"quaternion identity, scale 2",
         1,
         NlsWriter::trs({1, 2, 3}, {2, 2, 2}, {0, 0, 0, 1}),
         {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}}},
        // A quarter turn about Z carries X to Y.
        {"quaternion quarter turn about Z, scale per row",
         1,
         NlsWriter::trs({0, 0, 0}, {1, 2, 3}, {0, 0, std::sin(half / 2), std::cos(half / 2)}),
         {{{0, 1, 0, 0}, {-2, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}}},
        {"Euler quarter turn about Y",
         2,
         NlsWriter::trs({4, 5, 6}, {1, 1, 1}, {0, half, 0, 99}),
         {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {4, 5, 6, 1}}}},
        {"stored rows with translation",
         0,
         {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7},
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}}},
        {"stored rows are columns",
         0,
         {0, 1, 0, 5, -1, 0, 0, 6, 0, 0, 1, 7},
         {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}}},
        {"unknown type",
         9,
         NlsWriter::trs({1, 2, 3}, {2, 2, 2}, {0, 0, 0, 1}),
         {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NlsWriter w;
        w.type = c.type;
        w.nulls = {NlsWriter::trs({9, 9, 9}, {1, 1, 1}, {0, 0, 0, 1}), c.transform};
        rNulls n;
        ASSERT_TRUE(loadFrom(n, w.build()));
        expectRows(n.getMatrix(1), c.rows);
        EXPECT_EQ(savedBytes(n), w.build());
    }
    // The Euler order: X first, then Y, then Z, against composed matrices.
    NlsWriter w;
    w.type = 2;
    w.nulls = {NlsWriter::trs({0, 0, 0}, {1, 1, 1}, {0.3f, -0.7f, 1.1f, 0})};
    rNulls n;
    ASSERT_TRUE(loadFrom(n, w.build()));
    auto about = [](int axis, float a) {
        KxMatrix44 m;
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        m.m[i][i] = std::cos(a);
        m.m[i][j] = std::sin(a);
        m.m[j][i] = -std::sin(a);
        m.m[j][j] = std::cos(a);
        return m;
    };
    const KxMatrix44 want = about(0, 0.3f) * about(1, -0.7f) * about(2, 1.1f);
    const KxMatrix44 got = n.getMatrix(0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f);
    expectRows(n.getMatrix(1), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
}

TEST(Nulls, LoadsEmptyRefusesShortOrWrongFilesAndSavesOnlyWhatItHas)
{
    NlsWriter empty;
    rNulls n;
    ASSERT_TRUE(loadFrom(n, empty.build()));
    EXPECT_EQ(n.getNullsCount(), 0u);
    EXPECT_EQ(savedBytes(n), empty.build());

    NlsWriter w;
    w.type = 2;
    w.nulls = {NlsWriter::trs({1, 2, 3}, {1, 1, 1}, {0, 0, 0, 0})};
    const std::vector<uint8_t> good = w.build();
    const Refusal cases[] = {
        {"version 4", [](auto& b) { b[4] = 4; }},
        {"magic", [](auto& b) { b[0] = 'M'; }},
        {"more nulls than bytes", [](auto& b) { b[6] = 2; }},
    };
    for (const Refusal& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        rNulls r;
        EXPECT_FALSE(loadFrom(r, bytes)) << c.name;
        EXPECT_EQ(r.getNullsCount(), 0u) << c.name;
        EXPECT_EQ(r.getType(), 1u) << c.name;
        EXPECT_EQ(r.getRecords(), nullptr) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rNulls r;
        EXPECT_FALSE(loadFrom(r, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    }

    // Cleared records keep count and type but cannot be saved; a stream
    // that takes fewer bytes than the file reports failure.
    rNulls cleared;
    ASSERT_TRUE(loadFrom(cleared, good));
    cleared.unload();
    EXPECT_EQ(cleared.getNullsCount(), 1u);
    EXPECT_TRUE(savedBytes(cleared).empty());
    expectRows(cleared.getMatrix(0), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});

    rNulls full;
    ASSERT_TRUE(loadFrom(full, good));
    std::vector<uint8_t> small(100);
    KxMemoryStream tooSmall(small.data(), uint32_t(small.size()), KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(full.save(&tooSmall));
}
