#include "engine/collision/zone/shape_info_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

using namespace nZone;

ShapeInfoArea makeArea(const std::vector<KxVector3>& corners)
{
    ShapeInfoArea area;
    for (uint32_t i = 0; i < 4; ++i)
        area.setVertex(i, corners[i]);
    return area;
}

// Independent even-odd test of the outline in the x-z plane.
bool insidePolygon(const KxVector3* v, const KxVector3& q)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        if ((v[i].z > q.z) != (v[j].z > q.z) && q.x < (v[j].x - v[i].x) * (q.z - v[i].z) / (v[j].z - v[i].z) + v[i].x)
            inside = !inside;
    }
    return inside;
}

void expectVec(const KxVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

TEST(ShapeInfoArea, OutlineAnalysisExamples)
{
    struct Case {
        const char* name;
        std::vector<KxVector3> corners;
        bool convex;
        uint32_t status;
    };
    const Case cases[] = {
        {"default", {{50, 0, 50}, {50, 0, -50}, {-50, 0, -50}, {-50, 0, 50}}, true, 0},
        {"reflex c1", {{50, 0, 50}, {-5, 0, 5}, {-50, 0, -50}, {-50, 0, 50}}, false, 1},
        {"reflex c3", {{50, 0, 50}, {50, 0, -50}, {-50, 0, -50}, {5, 0, -5}}, false, 1},
        {"reflex c0", {{-5, 0, 5}, {-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}}, false, 0},
        {"reflex c2", {{-50, 0, 50}, {50, 0, 50}, {-5, 0, 5}, {-50, 0, -50}}, false, 0},
        {"bow-tie c0-c1 x c2-c3", {{50, 0, 50}, {-50, 0, -50}, {50, 0, -50}, {-50, 0, 50}}, false, 3},
        {"bow-tie c3-c0 x c1-c2", {{50, 0, 50}, {50, 0, -50}, {-50, 0, 50}, {-50, 0, -50}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapeInfoArea area = makeArea(c.corners);
        EXPECT_EQ(area.mFlgConvex, c.convex);
        EXPECT_EQ(area.mConcaveStatus, c.status);
        if (c.status >= 2)
            expectVec(area.mConcaveCrossPos, 0, 0, 0);
        for (uint32_t i = 0; i < 2; ++i) {
            const KxTriangle t = area.getTriangle(i);
            EXPECT_GE((t.p1 - t.p0).cross(t.p2 - t.p0).y, 0.0f) << "triangle " << i << " faces up";
        }
    }
    const ShapeInfoArea notch = makeArea(cases[1].corners);
    EXPECT_FALSE(notch.containsPoint({20, 10, 0}));
    EXPECT_TRUE(notch.containsPoint({-40, 10, 30}));
    const ShapeInfoArea bow = makeArea(cases[5].corners);
    // Both lobes count: the one by edge c3-c0 and the one by edge c1-c2.
    EXPECT_TRUE(bow.containsPoint({0, 10, 30}));
    EXPECT_TRUE(bow.containsPoint({0, 10, -30}));
    EXPECT_FALSE(bow.containsPoint({30, 10, 0}));
}

TEST(ShapeInfoArea, ContainmentMatchesAPolygonTestOnRandomPoints)
{
    std::vector<std::vector<KxVector3>> outlines = {
        {{60, 0, 40}, {45, 0, -55}, {-50, 0, -35}, {-40, 0, 50}},
        {{50, 0, 50}, {50, 0, -50}, {-50, 0, -50}, {-50, 0, 50}},
        {{50, 0, 50}, {-50, 0, -50}, {50, 0, -50}, {-50, 0, 50}},
    };
    // A reflex corner at each position.
    const std::vector<KxVector3> dart = {{5, 0, 5}, {50, 0, -50}, {-50, 0, -50}, {-50, 0, 50}};
    for (int k = 0; k < 4; ++k)
        outlines.push_back({dart[k % 4], dart[(k + 1) % 4], dart[(k + 2) % 4], dart[(k + 3) % 4]});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-70.0f, 70.0f);
    for (const auto& corners : outlines) {
        const ShapeInfoArea area = makeArea(corners);
        for (int i = 0; i < 3000; ++i) {
            const KxVector3 q{u(rng), 50.0f, u(rng)};
            ASSERT_EQ(area.containsPoint(q), insidePolygon(area.mVertex, q))
                << q.x << "," << q.z << " status " << area.mConcaveStatus;
        }
    }
    ShapeInfoArea area;
    EXPECT_TRUE(area.containsPoint({0, 0, 0}));
    EXPECT_TRUE(area.containsPoint({0, 100, 0}));
    EXPECT_FALSE(area.containsPoint({0, 100.01f, 0}));
    EXPECT_TRUE(area.containsPoint({50, 50, 0}));
}

// Separating axes of a convex prism and a box: x, y, z and the side normals.
bool satOverlap(const ShapeInfoArea& area, const KxAABB& box, float* gap)
{
    std::vector<KxVector3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const KxVector3 e = area.mVertex[(i + 1) & 3] - area.mVertex[i];
        axes.push_back(KxVector3(-e.z, 0, e.x).getNormalized());
    }
    float best = -FLT_MAX;
    for (const KxVector3& axis : axes) {
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (int i = 0; i < 8; ++i) {
            const KxVector3 p = area.mVertex[i & 3] + KxVector3(0, i >= 4 ? area.mHeight : 0, 0);
            lo = std::min(lo, p.dot(axis));
            hi = std::max(hi, p.dot(axis));
        }
        float blo = FLT_MAX, bhi = -FLT_MAX;
        for (int i = 0; i < 8; ++i) {
            const KxVector3 p{i & 1 ? box.maxpos.x : box.minpos.x, i & 2 ? box.maxpos.y : box.minpos.y,
                              i & 4 ? box.maxpos.z : box.minpos.z};
            blo = std::min(blo, p.dot(axis));
            bhi = std::max(bhi, p.dot(axis));
        }
        best = std::max(best, std::max(blo - hi, lo - bhi));
    }
    *gap = best;
    return best <= 0.0f;
}

TEST(ShapeInfoArea, GeometryTestMatchesSeparatingAxesOnRandomBoxes)
{
    const ShapeInfoArea area = makeArea({{60, 0, 40}, {45, 0, -55}, {-50, 0, -35}, {-40, 0, 50}});
    ASSERT_TRUE(area.mFlgConvex);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-120.0f, 160.0f);
    std::uniform_real_distribution<float> size(1.0f, 40.0f);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const KxVector3 lo{u(rng), u(rng), u(rng)};
        KxGeomAABB box(lo, lo + KxVector3(size(rng), size(rng), size(rng)));
        float gap = 0.0f;
        const bool reference = satOverlap(area, box.mAABB, &gap);
        if (std::abs(gap) < 0.5f)
            continue; // within the solver's margin
        ++checked;
        ASSERT_EQ(area.intersectsGeometry(&box), reference) << "gap " << gap;
    }
    EXPECT_GT(checked, 1000);
    // A concave outline is tested as its two triangular prisms.
    const ShapeInfoArea notch = makeArea({{50, 0, 50}, {-5, 0, 5}, {-50, 0, -50}, {-50, 0, 50}});
    KxGeomAABB inNotch({18, 10, -2}, {22, 20, 2});
    KxGeomAABB inBody({-45, 10, 30}, {-35, 20, 40});
    EXPECT_FALSE(notch.intersectsGeometry(&inNotch));
    EXPECT_TRUE(notch.intersectsGeometry(&inBody));
}

TEST(ShapeInfoArea, SegmentsContactsAndSetters)
{
    ShapeInfoArea area;
    EXPECT_FALSE(area.intersectsSegment({{0, -10, 0}, {0, 50, 0}}));
    EXPECT_TRUE(area.intersectsSegment({{0, 10, 0}, {0, 50, 0}}));
    EXPECT_TRUE(area.intersectsSegment({{-100, 10, 0}, {100, 20, 0}}));    // crosses two edges
    EXPECT_FALSE(area.intersectsSegment({{-100, 10, 60}, {100, 20, 60}})); // passes beside

    KxContactInfo info;
    EXPECT_TRUE(area.contactPoint({0, 50, 0}, &info));
    expectVec(info.point, 0, 0, 0);
    expectVec(info.normal, 0, -1, 0);
    EXPECT_FLOAT_EQ(info.depth, -50.0f);
    EXPECT_TRUE(area.contactPoint({0, 60, 0}, &info));
    expectVec(info.point, 0, 100, 0);
    expectVec(info.normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(info.depth, -40.0f);
    EXPECT_TRUE(area.contactPoint({45, 50, 0}, &info));
    expectVec(info.point, 50, 50, 0);
    expectVec(info.normal, 1, 0, 0);
    EXPECT_FALSE(area.contactPoint({70, 50, 0}, &info));
    expectVec(info.point, 50, 50, 0);
    EXPECT_FLOAT_EQ(info.depth, 20.0f);
    EXPECT_FALSE(area.contactPoint({0, 110, 0}, &info));
    expectVec(info.point, 0, 100, 0);
    EXPECT_FALSE(area.contactPoint({60, -10, 0}, &info));
    expectVec(info.point, 50, 0, 0);

    area.setHeight(0);
    EXPECT_FLOAT_EQ(area.mHeight, 0.0625f);
    area.setHeight(-3);
    EXPECT_FLOAT_EQ(area.mHeight, 0.0625f);
    area.setVertex(2, {-60, 30, -60});
    expectVec(area.mVertex[2], -60, 0, -60);
    area.setBottom(7);
    for (const KxVector3& v : area.mVertex)
        EXPECT_FLOAT_EQ(v.y, 7.0f);

    ShapeInfoArea turned;
    turned.rotateEuler({1.0f, 0.5f, 2.0f});
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // (50, 0, 50) turned about y by 0.5 (row vectors): x' = x c + z s, z' = -x s + z c.
    expectVec(turned.mVertex[0], 50 * c + 50 * s, 0, -50 * s + 50 * c);
    KxAABB bounds;
    turned.getBoundingBox(&bounds);
    EXPECT_FLOAT_EQ(bounds.maxpos.y, 100.0f);

    ShapeInfoArea moved;
    KxMatrix44 m = ShapeInfoBase::eulerMatrix({0, 0, 0});
    m.setRow(1, {0, 2, 0, 0});
    m.setRow(3, {10, 5, 0, 1});
    moved.transform(m);
    EXPECT_FLOAT_EQ(moved.mBottom, 5.0f);
    EXPECT_FLOAT_EQ(moved.mHeight, 200.0f);
    expectVec(moved.mVertex[0], 60, 5, 50);
}

TEST(ShapeInfoArea, RecordNormalisesANegativeHeight)
{
    ShapeInfoArea area;
    area.mHeight = -20.0f;
    area.mBottom = 10.0f;
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    {
        KxStreamWriter writer(&stream, 4096, 0);
        area.save(writer); // normalises the object itself first
    }
    EXPECT_FLOAT_EQ(area.mHeight, 20.0f);
    EXPECT_FLOAT_EQ(area.mBottom, -10.0f);
    // Patch the written record back to height -20, bottom 10 and load it.
    auto* bytes = static_cast<uint8_t*>(stream.getBuffer());
    const float h = -20.0f, b = 10.0f;
    std::memcpy(bytes + 5, &h, 4);
    std::memcpy(bytes + 9, &b, 4);
    stream.seek(0, KxStream::ORIGIN_BEGIN);
    ShapeInfoArea loaded;
    KxStreamReader reader(&stream, 4096);
    loaded.load(reader);
    EXPECT_FLOAT_EQ(loaded.mHeight, 20.0f);
    EXPECT_FLOAT_EQ(loaded.mBottom, -10.0f);
    for (const KxVector3& v : loaded.mVertex)
        EXPECT_FLOAT_EQ(v.y, -10.0f);
}

TEST(ShapeInfoArea, DamagedStatusSplitsAsStatusZeroAndTiltsAreKept)
{
    // A record's status above 3 on a non-convex outline: the status-0 split.
    ShapeInfoArea damaged = makeArea({{50, 0, 50}, {-5, 0, 5}, {-50, 0, -50}, {-50, 0, 50}});
    damaged.mConcaveStatus = 7;
    ShapeInfoArea zero = damaged;
    zero.mConcaveStatus = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const KxTriangle a = damaged.getTriangle(i);
        const KxTriangle b = zero.getTriangle(i);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
    EXPECT_EQ(damaged.containsPoint({-40, 10, 30}), zero.containsPoint({-40, 10, 30}));

    // rotate keeps each corner's tilted height; getRotated puts them back on the base.
    ShapeInfoArea tilted;
    const KxMatrix44 tilt = ShapeInfoBase::eulerMatrix({0.3f, 0.0f, 0.0f});
    ShapeInfoArea out;
    tilted.getRotated(&out, tilt);
    for (const KxVector3& v : out.mVertex)
        EXPECT_FLOAT_EQ(v.y, 0.0f);
    tilted.rotate(tilt);
    EXPECT_GT(std::abs(tilted.mVertex[0].y), 1.0f);
}

TEST(ShapeInfoArea, FalloffOnRandomConvexAreas)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 100; ++trial) {
        ShapeInfoArea area;
        area.setBottom(u(rng) * 20);
        area.setHeight(20 + 80 * std::abs(u(rng)));
        const float r = 20 + 40 * std::abs(u(rng));
        const float a = u(rng) * 3;
        for (uint32_t i = 0; i < 4; ++i) {
            const float t = a + float(i) * -1.5707964f + u(rng) * 0.3f;
            area.setVertex(i, {r * std::cos(t), 0, r * std::sin(t)});
        }
        if (!area.mFlgConvex)
            continue;
        area.mDecay = 0.2f + 0.6f * std::abs(u(rng));
        const KxVector3 centre = area.getCenterPosValue();
        EXPECT_FLOAT_EQ(area.getDecayRate(centre), 1.0f);
        const KxVector3 dir = KxVector3(u(rng), u(rng) * 0.5f, u(rng)).getNormalized();
        float last = 1.0f;
        for (float t = 0.0f; t < 150.0f; t += 0.5f) {
            const KxVector3 q = centre + dir * t;
            const float w = area.getDecayRate(q);
            ASSERT_GE(w, 0.0f);
            ASSERT_LE(w, 1.0f);
            ASSERT_LE(w, last + 1e-4f) << "t " << t;
            if (!area.containsPoint(q)) {
                ASSERT_EQ(w, 0.0f) << "t " << t;
            }
            last = w;
        }
    }
    ShapeInfoArea box;
    box.mDecay = 0.5f;
    EXPECT_FLOAT_EQ(box.getDecayRate({0, 50, 0}), 1.0f);
    EXPECT_NEAR(box.getDecayRate({37.5f, 50, 0}), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(box.getDecayRate({60, 50, 0}), 0.0f);
}

TEST(ShapeInfoPanel, TrianglesActionsAndQueries)
{
    ShapeInfoPanel panel;
    const KxVector3 original[4] = {panel.mVertex[0], panel.mVertex[1], panel.mVertex[2], panel.mVertex[3]};
    KxPropertyList list;
    panel.registerProperties(&list);
    auto same = [&] {
        for (int i = 0; i < 4; ++i)
            if (std::memcmp(&panel.mVertex[i], &original[i], 12) != 0)
                return false;
        return true;
    };
    panel.reverseDirection();
    EXPECT_FALSE(same());
    panel.reverseDirection();
    EXPECT_TRUE(same());
    for (int i = 0; i < 4; ++i) {
        panel.shiftDiagonal();
        EXPECT_EQ(same(), i == 3);
    }
    const KxTriangle other = panel.getTriangle(2);
    expectVec(other.p0, 1, 0, 0);
    expectVec(other.p2, 0, 0, 1);
    EXPECT_TRUE(panel.containsPoint({10, 0, 10}));
    EXPECT_FALSE(panel.containsPoint({10, 1, 10}));
    EXPECT_FLOAT_EQ(panel.getDecayRate({10, 0, 10}), 0.0f);
    EXPECT_TRUE(panel.intersectsSegment({{10, -5, 10}, {10, 5, 10}}));
    KxContactInfo info;
    panel.contactPoint({-20, 5, -20}, &info);
    expectVec(info.point, -20, 0, -20);
    EXPECT_NEAR(info.depth, 5.0f, 1e-4f);
    KxVector3 c;
    expectVec(*panel.getCenterPos(&c), 0, 0, 0);
}

} // namespace
