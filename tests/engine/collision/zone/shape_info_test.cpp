#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_area.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/shape_info_capsule.h"
#include "engine/collision/zone/shape_info_cone.h"
#include "engine/collision/zone/shape_info_obb.h"
#include "engine/collision/zone/shape_info_point.h"
#include "engine/collision/zone/shape_info_sphere.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace {

using namespace nZone;

constexpr uint32_t kGrowable = KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN;

using Factory = std::function<ShapeInfoBase*()>;

struct KindCase {
    const char* name;
    Factory make;
    uint32_t kind;
    uint32_t recordSize;
};

const std::vector<KindCase>& kinds()
{
    static const std::vector<KindCase> table = {
        {"Base", [] { return new ShapeInfoBase; }, 0, 5},
        {"Area", [] { return new ShapeInfoArea; }, 1, 5 + 8 + 64 + 16 + 1 + 4},
        {"AABB", [] { return new ShapeInfoAABB; }, 2, 5 + 32 + 9},
        {"OBB", [] { return new ShapeInfoOBB; }, 3, 5 + 64 + 16 + 9},
        {"Sphere", [] { return new ShapeInfoSphere; }, 4, 5 + 16},
        {"Capsule", [] { return new ShapeInfoCapsule; }, 5, 53},
        {"Cylinder", [] { return new ShapeInfoCylinder; }, 6, 53},
        {"Point", [] { return new ShapeInfoPoint; }, 7, 5 + 16},
        {"Panel", [] { return new ShapeInfoPanel; }, 9, 5 + 64},
        {"Line", [] { return new ShapeInfoLine; }, 8, 5 + 32},
        {"Cone", [] { return new ShapeInfoCone; }, 10, 5 + 4 + 4 + 16 + 4},
        {"Global", [] { return new ShapeInfoGlobal; }, 11, 5},
    };
    return table;
}

std::vector<uint8_t> saveBytes(ShapeInfoBase& shape)
{
    KxMemoryStream stream(0, kGrowable);
    {
        KxStreamWriter writer(&stream, 4096, 0);
        shape.save(writer);
    }
    const auto* bytes = static_cast<const uint8_t*>(stream.getBuffer());
    return {bytes, bytes + stream.tell()};
}

bool loadBytes(ShapeInfoBase& shape, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 4096);
    shape.load(reader);
    return !reader.hasReadPastEnd();
}

std::vector<std::string> propertyNames(ShapeInfoBase& shape, std::vector<uint16_t>* attrs)
{
    KxPropertyList list;
    shape.registerProperties(&list);
    std::vector<std::string> names;
    // Listing order: from the head.
    for (KxProperty* p = list.getHead(); p != nullptr; p = p->mpNext) {
        names.emplace_back(p->mName);
        attrs->push_back(p->mAttr);
    }
    return names;
}

void expectVec(const KxVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST(ShapeInfo, KindCodesRecordSizesAndRoundTripOfEveryKind)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-500.0f, 500.0f);
    for (const KindCase& c : kinds()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ShapeInfoBase> shape(c.make());
        EXPECT_EQ(shape->getShapeType(), c.kind);
        EXPECT_FLOAT_EQ(shape->mDecay, 1.0f);
        EXPECT_FALSE(shape->mIsNativeData);
        EXPECT_EQ(saveBytes(*shape).size(), c.recordSize);

        // Scramble every float of a record, load it, save it back: same bytes.
        std::vector<uint8_t> bytes(c.recordSize);
        for (uint32_t i = 0; i < c.recordSize; i += 4) {
            const float f = any(rng);
            std::memcpy(&bytes[i], &f, std::min<uint32_t>(4, c.recordSize - i));
        }
        bytes[4] = 1; // native-data flag
        if (c.kind == 1) {
            const float height = 12.5f; // a negative one is normalised on load
            std::memcpy(&bytes[5], &height, 4);
            bytes[c.recordSize - 5] = 1; // convex flag: any non-zero byte reads true, written back as 1
        }
        if (c.kind == 2 || c.kind == 3)
            bytes[c.recordSize - 1] = 1; // extended decay
        std::unique_ptr<ShapeInfoBase> loaded(c.make());
        EXPECT_TRUE(loadBytes(*loaded, bytes));
        EXPECT_TRUE(loaded->mIsNativeData);
        std::vector<uint8_t> again = saveBytes(*loaded);
        if (c.kind == 5 || c.kind == 6)
            std::fill(bytes.end() - 12, bytes.end(), 0); // reserved bytes are written as zero
        EXPECT_EQ(again, bytes);

        // A copy takes every member but the native-data flag (the copied
        // vectors' fourth floats become 0, so compare through the queries).
        std::unique_ptr<ShapeInfoBase> copy(c.make());
        copy->copyFrom(*loaded);
        EXPECT_FALSE(copy->mIsNativeData);
        EXPECT_EQ(copy->mDecay, loaded->mDecay);
        KxAABB a{}, b{};
        copy->getBoundingBox(&a);
        loaded->getBoundingBox(&b);
        EXPECT_EQ(std::memcmp(&a.minpos, &b.minpos, 12), 0);
        EXPECT_EQ(std::memcmp(&a.maxpos, &b.maxpos, 12), 0);
        KxSphere sa{}, sb{};
        copy->getBoundingSphere(&sa);
        loaded->getBoundingSphere(&sb);
        EXPECT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
    }
}

TEST(ShapeInfo, FlagBytesAreTrueOnlyWhenOne)
{
    ShapeInfoAABB box;
    std::vector<uint8_t> bytes = saveBytes(box);
    bytes[4] = 2;
    bytes.back() = 2;
    ASSERT_TRUE(loadBytes(box, bytes));
    EXPECT_FALSE(box.mIsNativeData);
    EXPECT_FALSE(box.mIsEnableExtendedDecay);
    // A short record reads zeros and does not crash.
    ShapeInfoSphere sphere;
    EXPECT_FALSE(loadBytes(sphere, {0, 0, 0x80, 0x3F, 1, 0, 0}));
    EXPECT_FLOAT_EQ(sphere.mDecay, 1.0f);
    EXPECT_TRUE(sphere.mIsNativeData);
    EXPECT_FLOAT_EQ(sphere.mSphere.r, 0.0f);
}

TEST(ShapeInfo, BaseAndGlobalAnswers)
{
    ShapeInfoBase base;
    ShapeInfoGlobal global;
    const KxVector3 q{1000.0f, -3.0f, 7.0f};
    const KxLineSegment seg{{0, 0, 0}, {1, 1, 1}};
    const KxAABB box{{0, 0, 0}, {1, 1, 1}};
    EXPECT_FALSE(base.containsPoint(q));
    EXPECT_FALSE(base.intersectsSegment(seg));
    EXPECT_FALSE(base.overlapsAABB(box));
    EXPECT_TRUE(global.containsPoint(q));
    EXPECT_TRUE(global.intersectsSegment(seg));
    EXPECT_TRUE(global.overlapsAABB(box));
    EXPECT_FLOAT_EQ(base.getDecayRate(q), 0.0f);
    EXPECT_FLOAT_EQ(global.getDecayRate(q), 0.0f);
    EXPECT_FALSE(global.hasBoundingBox());
    EXPECT_FALSE(global.hasBoundingSphere());

    KxContactInfo untouched;
    untouched.depth = 123.0f;
    EXPECT_FALSE(base.contactPoint(q, &untouched));
    EXPECT_FLOAT_EQ(untouched.depth, 123.0f);
    KxContactInfo info;
    EXPECT_TRUE(global.contactPoint(q, &info));
    expectVec(info.point, q.x, q.y, q.z);
    expectVec(info.normal, 0, 0, 0);
    EXPECT_FLOAT_EQ(info.depth, 0.0f);
    EXPECT_TRUE(info.hit);

    KxVector3 c;
    expectVec(*base.getCenterPos(&c), 0, 50, 0);
    expectVec(*global.getCenterPos(&c), 0, 0, 0);
    KxSphere s;
    base.getBoundingSphere(&s);
    EXPECT_FLOAT_EQ(s.y, 50.0f);
    EXPECT_FLOAT_EQ(s.r, 50.0f);
}

TEST(ShapeInfo, PropertiesInListingOrderWithAttributeBits)
{
    struct Case {
        const char* name;
        Factory make;
        std::vector<std::pair<const char*, uint16_t>> own;
    };
    const std::vector<Case> cases = {
        {"Base", [] { return new ShapeInfoBase; }, {}},
        {"AABB",
         [] { return new ShapeInfoAABB; },
         {{"mIsEnableExtendedDecay", 0},
          {"mDecayX", 0x2},
          {"mDecayY", 0},
          {"mDecayZ", 0},
          {"std::minpos", 0x82},
          {"std::maxpos", 0x82},
          {"v000", 0x82},
          {"v100", 0x82},
          {"v010", 0x82},
          {"v110", 0x82},
          {"v001", 0x82},
          {"v101", 0x82},
          {"v011", 0x82},
          {"v111", 0x82},
          {"mAABB", 0}}},
        {"OBB",
         [] { return new ShapeInfoOBB; },
         {{"mIsEnableExtendedDecay", 0},
          {"mDecayX", 0x2},
          {"mDecayY", 0},
          {"mDecayZ", 0},
          {"Height", 0x82},
          {"mOBB.extent", 0},
          {"mOBB.coord", 0},
          {"mOBB", 0x2}}},
        {"Sphere", [] { return new ShapeInfoSphere; }, {{"mSphere", 0}}},
        {"Area",
         [] { return new ShapeInfoArea; },
         {{"mVertex", 0xA0},
          {"mBottom", 0x80},
          {"mHeight", 0x80},
          {"mConcaveCrossPos", 0x1},
          {"mFlgConvex", 0x1},
          {"mConcaveStatus", 0x1}}},
        {"Panel",
         [] { return new ShapeInfoPanel; },
         {{"Direction reversal", 0xA}, {"mVertex", 0x20}, {"Shift Diagonal", 0xA}}},
        {"Point", [] { return new ShapeInfoPoint; }, {{"mPos", 0}}},
        {"Line", [] { return new ShapeInfoLine; }, {{"Position0", 0}, {"Position1", 0}}},
        {"Cone",
         [] { return new ShapeInfoCone; },
         {{"mPos", 0}, {"mHeight", 0x80}, {"mTopRadius", 0}, {"mBottomRadius", 0}}},
        {"Global", [] { return new ShapeInfoGlobal; }, {}},
        {"Capsule",
         [] { return new ShapeInfoCapsule; },
         {{"Position0", 0x2}, {"Position1", 0x2}, {"Radius", 0x2}, {"mCapsule", 0}}},
        {"Cylinder",
         [] { return new ShapeInfoCylinder; },
         {{"Position0", 0x2}, {"Position1", 0x2}, {"Radius", 0x2}, {"mCylinder", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, uint16_t>> expected = {
            {"mIsNativeData", 0x1}, {"CenterPos", 0x82}, {"mDecay", 0}};
        expected.insert(expected.end(), c.own.begin(), c.own.end());
        std::unique_ptr<ShapeInfoBase> shape(c.make());
        std::vector<uint16_t> attrs;
        const std::vector<std::string> names = propertyNames(*shape, &attrs);
        ASSERT_EQ(names.size(), expected.size());
        // The list keeps the reverse of the registration order.
        for (size_t i = 0; i < expected.size(); ++i) {
            const size_t at = expected.size() - 1 - i;
            EXPECT_EQ(names[at], expected[i].first);
            EXPECT_EQ(attrs[at], expected[i].second) << expected[i].first;
        }
    }
}

TEST(ShapeInfo, CenterPosPropertyMovesWithoutResizing)
{
    ShapeInfoAABB box;
    KxPropertyList list;
    box.registerProperties(&list);
    list.find("CenterPos")->setVector3({10, 20, 30});
    expectVec(box.mAABB.minpos, -40, -30, -20);
    expectVec(box.mAABB.maxpos, 60, 70, 80);
    expectVec(list.find("CenterPos")->getVector3(), 10, 20, 30);
}

TEST(ShapeInfoAABB, ContainmentAtCornersEdgesAndOutside)
{
    ShapeInfoAABB box;
    struct Case {
        KxVector3 q;
        bool inside;
    };
    const Case cases[] = {
        {{0, 50, 0}, true},        {{50, 100, 50}, true},    {{-50, 0, -50}, true},    {{50, 50, 0}, true},
        {{50.001f, 50, 0}, false}, {{0, -0.001f, 0}, false}, {{0, 100.01f, 0}, false}, {{0, 50, -50.01f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.containsPoint(c.q), c.inside) << c.q.x << "," << c.q.y << "," << c.q.z;
        EXPECT_FLOAT_EQ(box.getDecayRate(c.q), c.inside ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(box.overlapsAABB({{50, 100, 50}, {60, 110, 60}}));
    EXPECT_FALSE(box.overlapsAABB({{50.1f, 0, 0}, {60, 1, 1}}));
    EXPECT_TRUE(box.intersectsSegment({{-100, 50, 0}, {100, 50, 0}}));
    EXPECT_FALSE(box.intersectsSegment({{-100, 150, 0}, {100, 150, 0}}));
    KxContactInfo info;
    EXPECT_TRUE(box.contactPoint({45, 50, 0}, &info));
    expectVec(info.point, 50, 50, 0);
    expectVec(info.normal, 1, 0, 0);
}

TEST(ShapeInfoAABB, FalloffWorkedExamples)
{
    ShapeInfoAABB box;
    box.mDecay = 0.5f;
    EXPECT_FLOAT_EQ(box.getDecayRate({0, 50, 0}), 1.0f);
    EXPECT_FLOAT_EQ(box.getDecayRate({25, 50, 0}), 1.0f);
    EXPECT_NEAR(box.getDecayRate({37.5f, 50, 0}), 0.5f, 1e-5f);
    EXPECT_NEAR(box.getDecayRate({-37.5f, 50, 0}), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(box.getDecayRate({50, 50, 0}), 0.0f);
    EXPECT_FLOAT_EQ(box.getDecayRate({60, 50, 0}), 0.0f);

    ShapeInfoAABB ext;
    ext.mIsEnableExtendedDecay = true;
    ext.mDecayY = 0.5f;
    EXPECT_NEAR(ext.getDecayRate({0, 87.5f, 0}), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(ext.getDecayRate({49, 50, 0}), 1.0f);
    // All factors 1 with extended decay: inside 1, outside 0.
    ext.mDecayY = 1.0f;
    EXPECT_FLOAT_EQ(ext.getDecayRate({50, 100, 50}), 1.0f);
    EXPECT_FLOAT_EQ(ext.getDecayRate({51, 50, 0}), 0.0f);
}

TEST(ShapeInfoAABB, CornerSetterKeepsMinBelowMax)
{
    struct Case {
        const char* property;
        KxVector3 value;
        KxVector3 min;
        KxVector3 max;
    };
    const Case cases[] = {
        {"v100", {-60, 0, -50}, {-50, 0, -50}, {-49.999f, 100, 50}},
        {"std::minpos", {-50, 120, -50}, {-50, 99.999f, -50}, {50, 100, 50}},
        {"v111", {10, 20, 30}, {-50, 0, -50}, {10, 20, 30}},
        {"v011", {-50, 0, 50}, {-50, 0, -50}, {50, 0, 50}}, // equal to the opposite side: zero extent
        {"v101", {1, 2, 3}, {-50, 2, -50}, {1, 100, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        ShapeInfoAABB box;
        KxPropertyList list;
        box.registerProperties(&list);
        list.find(c.property)->setVector3(c.value);
        expectVec(box.mAABB.minpos, c.min.x, c.min.y, c.min.z);
        expectVec(box.mAABB.maxpos, c.max.x, c.max.y, c.max.z);
    }
    ShapeInfoAABB box;
    KxPropertyList list;
    box.registerProperties(&list);
    expectVec(list.find("v110")->getVector3(), 50, 100, -50);
    expectVec(list.find("v001")->getVector3(), -50, 0, 50);
}

TEST(ShapeInfoAABB, TransformsMoveTheCentreOnly)
{
    ShapeInfoAABB box;
    box.rotateEuler({0, 1.5707964f, 0});
    expectVec(box.mAABB.minpos, -50, 0, -50);
    ShapeInfoAABB out;
    box.getTransformedEuler(&out, {0, 1.5707964f, 0}, {0, 0, 100});
    // Centre (0, 50, 0) turned about y stays, then moves by the position.
    expectVec(out.mAABB.minpos, -50, 0, 50);
    expectVec(out.mAABB.maxpos, 50, 100, 150);
    box.mAABB = {{10, 0, 0}, {20, 2, 4}};
    box.transformEuler({0, 1.5707964f, 0}, {});
    // (15, 1, 2) turned a quarter about y (row vectors) goes to (2, 1, -15); the size stays.
    expectVec(box.mAABB.minpos, -3, 0, -17);
    expectVec(box.mAABB.maxpos, 7, 2, -13);
    box.getTranslated(&out, {1, 1, 1});
    expectVec(out.mAABB.minpos, -2, 1, -16);
    KxSphere s;
    box.getBoundingSphere(&s);
    EXPECT_NEAR(s.r, std::sqrt(25.0f + 1.0f + 4.0f), 1e-4f);
}

TEST(ShapeInfo, EulerAndQuaternionMatricesHaveTheGivenRows)
{
    const KxVector3 a{0.3f, -0.7f, 1.1f};
    const KxMatrix44 m = ShapeInfoBase::eulerMatrix(a);
    const float sx = std::sin(a.x), cx = std::cos(a.x), sy = std::sin(a.y), cy = std::cos(a.y);
    const float sz = std::sin(a.z), cz = std::cos(a.z);
    const float rows[3][3] = {{cy * cz, cy * sz, -sy},
                              {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                              {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m.m[r][k], rows[r][k], 1e-6f);
    // Not normalised: a quaternion of length 2 gives the raw products.
    const KxQuaternion q{0.0f, 0.0f, 2.0f, 0.0f};
    const KxMatrix44 qm = ShapeInfoBase::quatMatrix(q, {1, 2, 3});
    EXPECT_FLOAT_EQ(qm.m[0][0], 1.0f - 8.0f);
    EXPECT_FLOAT_EQ(qm.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(qm.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(qm.m[3][3], 1.0f);
}

TEST(ShapeInfoRound, DefaultsBoundsAndCentres)
{
    ShapeInfoSphere sphere;
    ShapeInfoCapsule capsule;
    ShapeInfoCylinder cylinder;
    struct Case {
        const char* name;
        ShapeInfoBase* shape;
        KxVector3 centre;
        KxAABB box;
        float radius;
    };
    const Case cases[] = {
        {"Sphere", &sphere, {0, 50, 0}, {{-50, 0, -50}, {50, 100, 50}}, 50},
        {"Capsule", &capsule, {0, 50, 0}, {{-100, 0, -50}, {100, 100, 50}}, 100},
        {"Cylinder", &cylinder, {0, 50, 0}, {{-50, -50, -50}, {50, 150, 50}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxVector3 centre;
        expectVec(*c.shape->getCenterPos(&centre), c.centre.x, c.centre.y, c.centre.z);
        KxAABB box;
        c.shape->getBoundingBox(&box);
        expectVec(box.minpos, c.box.minpos.x, c.box.minpos.y, c.box.minpos.z);
        expectVec(box.maxpos, c.box.maxpos.x, c.box.maxpos.y, c.box.maxpos.z);
        KxSphere s;
        c.shape->getBoundingSphere(&s);
        EXPECT_FLOAT_EQ(s.r, c.radius);
        c.shape->setCenterPos({5, 6, 7});
        expectVec(*c.shape->getCenterPos(&centre), 5, 6, 7);
        c.shape->getBoundingSphere(&s);
        EXPECT_FLOAT_EQ(s.r, c.radius);
    }
}

TEST(ShapeInfoRound, FalloffWorkedExamples)
{
    ShapeInfoSphere sphere;
    sphere.mDecay = 0.5f;
    const float sphereCases[][2] = {{0, 1.0f}, {25, 1.0f}, {37.5f, 0.5f}, {50, 0.0f}, {60, 0.0f}};
    for (const auto& c : sphereCases)
        EXPECT_NEAR(sphere.getDecayRate({c[0], 50, 0}), c[1], 1e-5f) << c[0];

    // Capsule and cylinder on the same axis weigh alike, also beyond an end disc.
    ShapeInfoCylinder cylinder;
    ShapeInfoCapsule capsule;
    capsule.mCapsule = {cylinder.mCylinder.p0, cylinder.mCylinder.p1, cylinder.mCylinder.r};
    const KxVector3 beyond{0, 110, 0};
    EXPECT_FALSE(cylinder.containsPoint(beyond));
    for (float decay : {0.5f, 0.1f}) {
        cylinder.mDecay = capsule.mDecay = decay;
        const float expected = decay == 0.5f ? 1.0f : 1.0f - (10.0f - 5.0f) / (50.0f - 5.0f);
        EXPECT_NEAR(cylinder.getDecayRate(beyond), expected, 1e-5f);
        EXPECT_NEAR(capsule.getDecayRate(beyond), expected, 1e-5f);
    }
    // Hard edge: the surface counts as inside.
    sphere.mDecay = 1.0f;
    EXPECT_FLOAT_EQ(sphere.getDecayRate({50, 50, 0}), 1.0f);
    EXPECT_FLOAT_EQ(sphere.getDecayRate({50.01f, 50, 0}), 0.0f);
}

TEST(ShapeInfoRound, RotationsAndTransforms)
{
    ShapeInfoCapsule capsule;
    capsule.rotateEuler({0, 0, 1.5707964f});
    // The axis (-50..50 on x) turns about its midpoint onto y.
    expectVec(capsule.mCapsule.p0, 0, 0, 0);
    expectVec(capsule.mCapsule.p1, 0, 100, 0);
    ShapeInfoCapsule out;
    out.mCapsule.r = 1.0f;
    capsule.getRotated(&out, ShapeInfoBase::eulerMatrix({0, 0, 1.5707964f}));
    expectVec(out.mCapsule.p0, 50, 50, 0);
    EXPECT_FLOAT_EQ(out.mCapsule.r, 50.0f);

    KxMatrix44 scale;
    scale.setRow(0, {1, 0, 0, 0});
    scale.setRow(1, {0, 2, 0, 0});
    scale.setRow(2, {0, 0, 3, 0});
    scale.setRow(3, {1, 1, 1, 1});
    ShapeInfoSphere sphere;
    sphere.transform(scale);
    EXPECT_FLOAT_EQ(sphere.mSphere.r, 150.0f);
    EXPECT_FLOAT_EQ(sphere.mSphere.y, 101.0f);
    sphere.rotate(ShapeInfoBase::eulerMatrix({1, 2, 3})); // nothing for a sphere
    EXPECT_FLOAT_EQ(sphere.mSphere.y, 101.0f);

    ShapeInfoCylinder cylinder;
    cylinder.transformQuat({0, 0, 0, 1}, {10, 0, 0});
    expectVec(cylinder.mCylinder.p0, 10, 100, 0);
    EXPECT_FLOAT_EQ(cylinder.mCylinder.r, 50.0f);
    cylinder.move({0, 1, 0});
    expectVec(cylinder.mCylinder.p1, 10, 1, 0);
}

// Weight 1 inside the inner shape, 0 on or beyond the surface, within [0, 1]
// and not increasing outward along rays from the centre.
TEST(ShapeInfo, FalloffPropertiesOnRandomShapes)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<float> decay(0.05f, 0.95f);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::unique_ptr<ShapeInfoBase>> shapes;
        const KxVector3 c{u(rng) * 100, u(rng) * 100, u(rng) * 100};
        auto* box = new ShapeInfoAABB;
        box->mAABB = {
            c - KxVector3(10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng))),
            c + KxVector3(10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng)))};
        box->mIsEnableExtendedDecay = trial % 2 == 0;
        box->mDecayY = decay(rng);
        box->mDecayZ = decay(rng);
        shapes.emplace_back(box);
        auto* obb = new ShapeInfoOBB;
        obb->mOBB.extent = {10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng)), 10 + 40 * std::abs(u(rng))};
        obb->rotateEuler({u(rng) * 3, u(rng) * 3, u(rng) * 3});
        obb->setCenterPos(c);
        obb->mIsEnableExtendedDecay = trial % 2 == 1;
        obb->mDecayY = decay(rng);
        obb->mDecayZ = decay(rng);
        shapes.emplace_back(obb);
        auto* sphere = new ShapeInfoSphere;
        sphere->mSphere = {c.x, c.y, c.z, 5 + 50 * std::abs(u(rng))};
        shapes.emplace_back(sphere);
        auto* capsule = new ShapeInfoCapsule;
        const KxVector3 arm{u(rng) * 40, u(rng) * 40, u(rng) * 40};
        capsule->mCapsule = {c - arm, c + arm, 5 + 30 * std::abs(u(rng))};
        shapes.emplace_back(capsule);
        auto* cylinder = new ShapeInfoCylinder;
        cylinder->mCylinder = {c - arm, c + arm, 5 + 30 * std::abs(u(rng))};
        shapes.emplace_back(cylinder);
        for (auto& shape : shapes) {
            shape->mDecay = decay(rng);
            KxVector3 centre;
            shape->getCenterPos(&centre);
            EXPECT_FLOAT_EQ(shape->getDecayRate(centre), 1.0f) << shape->getShapeType();
            const KxVector3 dir = KxVector3(u(rng), u(rng), u(rng)).getNormalized();
            float last = 1.0f;
            for (float t = 0.0f; t < 200.0f; t += 0.5f) {
                const KxVector3 q = centre + dir * t;
                const float w = shape->getDecayRate(q);
                ASSERT_GE(w, 0.0f);
                ASSERT_LE(w, 1.0f);
                if (shape->getShapeType() != SHAPE_CYLINDER) {
                    ASSERT_LE(w, last + 1e-5f) << "kind " << shape->getShapeType() << " t " << t;
                }
                if (!shape->containsPoint(q) && shape->getShapeType() != SHAPE_CYLINDER) {
                    ASSERT_EQ(w, 0.0f) << "kind " << shape->getShapeType();
                }
                last = w;
            }
        }
    }
}

TEST(ShapeInfo, NonFiniteValuesGiveAnswersNotCrashes)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (const KindCase& c : kinds()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ShapeInfoBase> shape(c.make());
        std::vector<uint8_t> bytes(c.recordSize, 0);
        for (uint32_t i = 0; i + 4 <= c.recordSize; i += 4)
            std::memcpy(&bytes[i], i % 8 == 0 ? &nan : &inf, 4);
        loadBytes(*shape, bytes);
        shape->mDecay = 0.5f;
        KxContactInfo info;
        for (const KxVector3& q : {KxVector3(0, 0, 0), KxVector3(nan, 0, 0), KxVector3(inf, -inf, 1)}) {
            shape->containsPoint(q);
            shape->getDecayRate(q);
            shape->contactPoint(q, &info);
            shape->intersectsSegment({q, {1, 2, 3}});
            shape->overlapsAABB({{-1, -1, -1}, {1, 1, 1}});
        }
    }
}

TEST(ShapeInfoOBB, HeightSetterTransformsAndFalloff)
{
    ShapeInfoOBB box;
    KxPropertyList list;
    box.registerProperties(&list);
    EXPECT_FLOAT_EQ(list.find("Height")->getF32(), 100.0f);
    list.find("Height")->setF32(40.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.y, 20.0f);
    EXPECT_FLOAT_EQ(box.mOBB.coord.m[3][1], 20.0f); // the bottom stays at 0
    list.find("Height")->setF32(-5.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.y, 20.0f);

    // Containment at corners and just outside, and the bounds of a turned box.
    ShapeInfoOBB turned;
    EXPECT_TRUE(turned.containsPoint({50, 100, 50}));
    EXPECT_FALSE(turned.containsPoint({50.01f, 50, 0}));
    turned.rotateEuler({0, 0.7853982f, 0});
    EXPECT_TRUE(turned.containsPoint({70, 50, 0}));
    EXPECT_FALSE(turned.containsPoint({50, 50, 50}));
    KxAABB bounds;
    turned.getBoundingBox(&bounds);
    EXPECT_NEAR(bounds.maxpos.x, 70.7107f, 1e-3f);
    EXPECT_NEAR(bounds.minpos.y, 0.0f, 1e-4f);
    KxVector3 c;
    expectVec(*turned.getCenterPos(&c), 0, 50, 0);

    // A scale of 2 doubles the extent and keeps the axes unit length.
    ShapeInfoOBB scaled;
    KxMatrix44 m = ShapeInfoBase::eulerMatrix({0.2f, 0.4f, 0.6f});
    for (int r = 0; r < 3; ++r)
        m.setRow(r, m.getRow(r) * 2.0f);
    m.setRow(3, {1, 2, 3, 1});
    scaled.transform(m);
    expectVec(scaled.mOBB.extent, 100, 100, 100);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(scaled.mOBB.coord.getRow(r).length(), 1.0f, 1e-5f);
    // The centre goes through the matrix with its scale taken out.
    KxMatrix44 unit = ShapeInfoBase::eulerMatrix({0.2f, 0.4f, 0.6f});
    unit.setRow(3, {1, 2, 3, 1});
    const KxVector3 centre = unit.transformPoint({0, 50, 0});
    expectVec(*scaled.getCenterPos(&c), centre.x, centre.y, centre.z);

    // The same worked falloff as the axis-aligned box, on a turned box.
    ShapeInfoOBB soft;
    soft.mDecay = 0.5f;
    soft.rotateEuler({0, 1.5707964f, 0});
    EXPECT_FLOAT_EQ(soft.getDecayRate({0, 50, 0}), 1.0f);
    EXPECT_NEAR(soft.getDecayRate({37.5f, 50, 0}), 0.5f, 1e-4f);
    EXPECT_NEAR(soft.getDecayRate({0, 50, -37.5f}), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(soft.getDecayRate({60, 50, 0}), 0.0f);
}

TEST(ShapeInfoCone, ContainmentContactsAndFalloff)
{
    ShapeInfoCone cone;
    struct Case {
        KxVector3 q;
        bool inside;
    };
    const Case cases[] = {{{60, 50, 0}, true},   {{80, 50, 0}, false},     {{90, 10, 0}, false},   {{0, 0, 0}, true},
                          {{100, 100, 0}, true}, {{0, 100.01f, 0}, false}, {{0, -0.01f, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(cone.containsPoint(c.q), c.inside) << c.q.x << "," << c.q.y;
    ShapeInfoCone flat;
    flat.mHeight = 0.0f;
    EXPECT_TRUE(flat.containsPoint({99, 0, 0}));

    KxContactInfo info;
    EXPECT_TRUE(cone.contactPoint({10, 50, 0}, &info));
    expectVec(info.point, 10, 0, 0);
    expectVec(info.normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(info.depth, -50.0f);
    EXPECT_TRUE(info.hit);
    // Near the slanted side the side point is nearer than the discs.
    EXPECT_TRUE(cone.contactPoint({70, 50, 0}, &info));
    expectVec(info.point, 75, 50, 0);
    EXPECT_FLOAT_EQ(info.depth, -5.0f);
    // Outside: beside, above (over the disc) and below (beyond the rim).
    EXPECT_FALSE(cone.contactPoint({80, 50, 0}, &info));
    expectVec(info.point, 75, 50, 0);
    EXPECT_FLOAT_EQ(info.depth, 5.0f);
    EXPECT_FALSE(cone.contactPoint({0, 110, 30}, &info));
    expectVec(info.point, 0, 100, 30);
    EXPECT_FALSE(cone.contactPoint({0, -10, 60}, &info));
    expectVec(info.point, 0, 0, 50);
    EXPECT_FALSE(info.hit);

    EXPECT_FALSE(cone.intersectsSegment({{0, -10, 0}, {0, 200, 0}}));
    KxSphere s;
    cone.getBoundingSphere(&s);
    EXPECT_FLOAT_EQ(s.r, 150.0f);
    KxPropertyList list;
    cone.registerProperties(&list);
    list.find("mHeight")->setF32(-3.0f);
    EXPECT_FLOAT_EQ(cone.mHeight, 0.001f);

    ShapeInfoCone soft;
    soft.mDecay = 0.5f;
    EXPECT_FLOAT_EQ(soft.getDecayRate({30, 50, 0}), 1.0f); // radius 75 there, inner 37.5
    EXPECT_NEAR(soft.getDecayRate({56.25f, 50, 0}), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(soft.getDecayRate({80, 50, 0}), 0.0f);

    ShapeInfoCone moved;
    KxMatrix44 m = ShapeInfoBase::eulerMatrix({3.14159265f, 0, 0});
    m.setRow(3, {0, 10, 0, 1});
    moved.transform(m);
    EXPECT_NEAR(moved.mHeight, 100.0f, 1e-3f);
    expectVec(moved.mPos, 0, 10, 0);
}

TEST(ShapeInfoThin, PointAndLineTolerances)
{
    ShapeInfoPoint point;
    point.mPos = {1, 2, 3};
    EXPECT_TRUE(point.containsPoint({1, 2, 3}));
    EXPECT_FALSE(point.containsPoint({1, 2, 3.001f}));
    EXPECT_TRUE(point.intersectsSegment({{1, 0, 3}, {1, 4, 3}}));
    EXPECT_FALSE(point.intersectsSegment({{1.001f, 0, 3}, {1.001f, 4, 3}}));
    EXPECT_TRUE(point.overlapsAABB({{1, 2, 3}, {4, 4, 4}}));
    KxAABB box;
    point.getBoundingBox(&box);
    expectVec(box.minpos, 0, 1, 2);
    expectVec(box.maxpos, 2, 3, 4);
    EXPECT_FALSE(point.hasBoundingSphere());
    KxContactInfo info;
    EXPECT_FALSE(point.contactPoint({1, 5, 3}, &info));
    expectVec(info.normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(info.depth, 3.0f);
    EXPECT_FLOAT_EQ(point.getDecayRate({1, 2, 3}), 0.0f);

    ShapeInfoLine line;
    EXPECT_TRUE(line.containsPoint({10, 0, 0}));
    EXPECT_FALSE(line.containsPoint({10, 0.001f, 0}));
    EXPECT_TRUE(line.intersectsSegment({{0, -1, 0}, {0, 1, 0}}));
    EXPECT_FALSE(line.intersectsSegment({{0, -1, 0.001f}, {0, 1, 0.001f}}));
    line.getBoundingBox(&box);
    EXPECT_FLOAT_EQ(box.minpos.y, box.maxpos.y);
    EXPECT_TRUE(line.contactPoint({20, 0, 0}, &info));
    EXPECT_FALSE(line.contactPoint({60, 0, 0}, &info));
    expectVec(info.point, 50, 0, 0);
    EXPECT_FLOAT_EQ(info.depth, 10.0f);
    line.rotateEuler({0, 0, 1.5707964f});
    expectVec(line.mLine.p0, 0, -50, 0);
    expectVec(line.mLine.p1, 0, 50, 0);
    KxSphere s;
    line.getBoundingSphere(&s);
    EXPECT_FLOAT_EQ(s.r, 50.0f);

    ShapeInfoGlobal global;
    ShapeInfoGlobal out;
    out.mDecay = 0.25f;
    global.getTranslated(&out, {1, 2, 3});
    EXPECT_FLOAT_EQ(out.mDecay, 0.25f);
}

} // namespace
