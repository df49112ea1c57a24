// Creation, reflection and stream form of every shape class.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/memory/allocator_category_list.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace {

using P = KxProperty;

struct Entry {
    const char* name;
    uint16_t type;
    uint16_t attr;
};

struct ShapeClass {
    const char* name;
    KxDTI* record;
    std::function<KxGeomConvex*()> create;
    KxGeomType type;
    // The record's floats in memory order (fourth floats included).
    std::function<float*(KxGeomConvex&)> floats;
    uint32_t floatCount;
    uint32_t streamCount;
    std::vector<Entry> ownEntries;
};

template <class T>
T& as(KxGeomConvex& shape)
{
    return static_cast<T&>(shape);
}

std::vector<ShapeClass> shapeClasses()
{
    constexpr uint16_t kComponent = KX_PROP_NOBINARY;
    return {
        {"sphere",
         &KxGeomSphere::DTI(),
         [] { return KxGeomSphere::createInstance(); },
         KxGeomType::SPHERE,
         [](KxGeomConvex& s) { return &as<KxGeomSphere>(s).mSphere.x; },
         4,
         4,
         {{"mSphere.pos", P::TYPE_FLOAT3, kComponent},
          {"mSphere.r", P::TYPE_F32, kComponent},
          {"mSphere", P::TYPE_SPHERE, 0}}},
        {"aabb",
         &KxGeomAABB::DTI(),
         [] { return KxGeomAABB::createInstance(); },
         KxGeomType::AABB,
         [](KxGeomConvex& s) { return &as<KxGeomAABB>(s).mAABB.minpos.x; },
         8,
         8,
         {{"mAABB.minpos", P::TYPE_VECTOR3, kComponent},
          {"mAABB.maxpos", P::TYPE_VECTOR3, kComponent},
          {"mAABB", P::TYPE_AABB, 0}}},
        {"obb",
         &KxGeomOBB::DTI(),
         [] { return KxGeomOBB::createInstance(); },
         KxGeomType::OBB,
         [](KxGeomConvex& s) { return &as<KxGeomOBB>(s).mOBB.coord.m[0][0]; },
         20,
         20,
         {{"mOBB.extent", P::TYPE_VECTOR3, kComponent},
          {"mOBB.coord", P::TYPE_MATRIX44, kComponent},
          {"mOBB", P::TYPE_OBB, 0}}},
        {"capsule",
         &KxGeomCapsule::DTI(),
         [] { return KxGeomCapsule::createInstance(); },
         KxGeomType::CAPSULE,
         [](KxGeomConvex& s) { return &as<KxGeomCapsule>(s).mCapsule.p0.x; },
         9,
         9,
         {{"mCapsule.p0", P::TYPE_VECTOR3, kComponent},
          {"mCapsule.p1", P::TYPE_VECTOR3, kComponent},
          {"mCapsule.r", P::TYPE_F32, kComponent},
          {"mCapsule", P::TYPE_CAPSULE, 0}}},
        {"segment",
         &KxGeomLineSegment::DTI(),
         [] { return KxGeomLineSegment::createInstance(); },
         KxGeomType::LINE_SEGMENT,
         [](KxGeomConvex& s) { return &as<KxGeomLineSegment>(s).mLineSegment.p0.x; },
         8,
         8,
         {{"mLineSegment.p0", P::TYPE_VECTOR3, kComponent},
          {"mLineSegment.p1", P::TYPE_VECTOR3, kComponent},
          {"mLineSegment", P::TYPE_LINESEGMENT, 0}}},
        {"triangle",
         &KxGeomTriangle::DTI(),
         [] { return KxGeomTriangle::createInstance(); },
         KxGeomType::TRIANGLE,
         [](KxGeomConvex& s) { return &as<KxGeomTriangle>(s).mTriangle.p0.x; },
         12,
         12,
         {{"mTriangle.p0", P::TYPE_VECTOR3, kComponent},
          {"mTriangle.p1", P::TYPE_VECTOR3, kComponent},
          {"mTriangle.p2", P::TYPE_VECTOR3, kComponent},
          {"mTriangle", P::TYPE_TRIANGLE, 0}}},
        {"cylinder",
         &KxGeomCylinder::DTI(),
         [] { return KxGeomCylinder::createInstance(); },
         KxGeomType::CYLINDER,
         [](KxGeomConvex& s) { return &as<KxGeomCylinder>(s).mCylinder.p0.x; },
         9,
         9,
         {{"mCylinder", P::TYPE_CYLINDER, 0}}},
    };
}

struct Deleter {
    void operator()(KxGeomConvex* p) const { delete p; }
};
using ShapePtr = std::unique_ptr<KxGeomConvex, Deleter>;

// Fourth floats of the record's vectors: every fourth float of the vector
// part (the oriented box's matrix rows keep their w; only its extent's counts).
std::vector<uint32_t> fourthFloats(const ShapeClass& c)
{
    if (c.type == KxGeomType::SPHERE)
        return {};
    if (c.type == KxGeomType::OBB)
        return {19};
    std::vector<uint32_t> at;
    for (uint32_t i = 3; i < c.floatCount - (c.floatCount % 4); i += 4)
        at.push_back(i);
    return at;
}

TEST(KxGeomShapes, FactoryGivesAlignedShapeWithDefaultMargin)
{
    for (const ShapeClass& c : shapeClasses()) {
        SCOPED_TRACE(c.name);
        ShapePtr shape(c.create());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(shape.get()) % 16, 0u);
        EXPECT_EQ(shape->getType(), static_cast<uint32_t>(c.type));
        EXPECT_EQ(shape->getDTI(), c.record);
        EXPECT_FLOAT_EQ(shape->getMargin(), 0.04f);
        const float* f = c.floats(*shape);
        for (uint32_t i : fourthFloats(c))
            EXPECT_EQ(f[i], 0.0f) << i;
        shape->setMargin(0.25f);
        EXPECT_EQ(shape->getMargin(), 0.25f);
        // The type record creates the same class.
        ShapePtr viaRecord(static_cast<KxGeomConvex*>(c.record->createInstance()));
        ASSERT_NE(viaRecord, nullptr);
        EXPECT_EQ(viaRecord->getType(), static_cast<uint32_t>(c.type));
    }
}

// The class-category list names only KxGeometry; every shape class inherits
// its COLLISION category.
TEST(KxGeomShapes, ShapeClassesFallUnderTheCollisionCategory)
{
    std::vector<KxDTI*> records = {&KxGeometry::DTI(), &KxGeomConvex::DTI()};
    for (const ShapeClass& c : shapeClasses())
        records.push_back(c.record);
    std::vector<uint32_t> saved;
    for (KxDTI* record : records)
        saved.push_back(record->getAllocatorIndex());
    {
        KxAllocatorCategoryList list(4);
        list.add("KxGeometry", KxMemoryAllocator::COLLISION);
        list.apply();
    }
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->getAllocatorIndex(), static_cast<uint32_t>(KxMemoryAllocator::COLLISION))
            << records[i]->getName();
        records[i]->setAllocatorIndex(saved[i]);
    }
}

TEST(KxGeomShapes, PropertyNamesTypesAndAttributeWords)
{
    for (const ShapeClass& c : shapeClasses()) {
        SCOPED_TRACE(c.name);
        ShapePtr shape(c.create());
        KxPropertyList list;
        shape->registerProperties(&list);
        std::vector<Entry> want = {{"mType", P::TYPE_U32, 0x2001}, {"mMargin", P::TYPE_F32, 0x2000}};
        want.insert(want.end(), c.ownEntries.begin(), c.ownEntries.end());
        ASSERT_EQ(list.getCount(), want.size());
        for (uint32_t i = 0; i < want.size(); ++i) {
            const KxProperty* entry = list.getAt(i);
            EXPECT_STREQ(entry->mName, want[i].name);
            EXPECT_EQ(entry->mType, want[i].type) << want[i].name;
            EXPECT_EQ(entry->mAttr, want[i].attr) << want[i].name;
        }
    }
}

TEST(KxGeomShapes, WholeRecordEntryReachesTheRecord)
{
    KxGeomCapsule capsule;
    KxPropertyList list;
    capsule.registerProperties(&list);
    const KxProperty* whole = list.find("mCapsule");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->mpValue, &capsule.mCapsule);
    const KxProperty* r = list.find("mCapsule.r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mpValue, &capsule.mCapsule.r);
}

// Bytes of the stream form of one shape.
std::vector<uint8_t> writeShape(const KxGeometry& shape)
{
    std::array<uint8_t, 512> block{};
    KxMemoryStream stream(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_WRITE);
    {
        KxStreamWriter writer(&stream, 256, 0);
        shape.write(&writer);
        writer.flush();
    }
    return {block.begin(), block.begin() + stream.tell()};
}

void readShape(KxGeometry& shape, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 256);
    shape.read(&reader);
}

TEST(KxGeomShapes, StreamFormRoundTrips)
{
    for (const ShapeClass& c : shapeClasses()) {
        SCOPED_TRACE(c.name);
        ShapePtr source(c.create());
        float* f = c.floats(*source);
        const std::vector<uint32_t> fourth = fourthFloats(c);
        for (uint32_t i = 0; i < c.floatCount; ++i) {
            const bool zero = std::find(fourth.begin(), fourth.end(), i) != fourth.end();
            f[i] = zero ? 0.0f : 1.5f + float(i);
        }
        const std::vector<uint8_t> bytes = writeShape(*source);
        ASSERT_EQ(bytes.size(), 4u * c.streamCount);
        ShapePtr copy(c.create());
        readShape(*copy, bytes);
        EXPECT_EQ(std::memcmp(c.floats(*copy), f, 4 * c.floatCount), 0);
    }
}

float floatAt(const std::vector<uint8_t>& bytes, uint32_t index)
{
    uint32_t bits = 0;
    std::memcpy(&bits, bytes.data() + 4 * index, 4);
    return std::bit_cast<float>(bits);
}

TEST(KxGeomShapes, StreamFormOrder)
{
    KxGeomCapsule capsule;
    capsule.mCapsule = {{1, 2, 3}, {4, 5, 6}, 7};
    const std::vector<uint8_t> capsuleBytes = writeShape(capsule);
    const float capsuleOrder[9] = {1, 4, 2, 5, 3, 6, 0, 0, 7};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(floatAt(capsuleBytes, i), capsuleOrder[i]) << i;

    KxOBB record{};
    record.coord = KxMatrix44::IDENTITY;
    record.coord.setRow(3, {10, 20, 30, 1});
    record.extent = {0.5f, 1.5f, 2.5f};
    const std::vector<uint8_t> obbBytes = writeShape(KxGeomOBB(record));
    const float obbOrder[20] = {1, 0, 0, 0, 0.5f, 0, 1, 0, 0, 1.5f, 0, 0, 1, 0, 2.5f, 10, 20, 30, 1, 0};
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(floatAt(obbBytes, i), obbOrder[i]) << i;

    KxGeomTriangle triangle;
    triangle.mTriangle = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::vector<uint8_t> triangleBytes = writeShape(triangle);
    EXPECT_EQ(floatAt(triangleBytes, 1), 4.0f);
    EXPECT_EQ(floatAt(triangleBytes, 5), 8.0f);
}

// The stream is outside data: a fourth float read from it is not stored.
TEST(KxGeomShapes, ReadKeepsFourthFloatsZero)
{
    KxGeomLineSegment segment;
    std::vector<uint8_t> bytes(32);
    for (uint32_t i = 0; i < 8; ++i) {
        const float v = 1.0f + float(i);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    readShape(segment, bytes);
    EXPECT_EQ(segment.mLineSegment.p0.x, 1.0f);
    EXPECT_EQ(segment.mLineSegment.p1.z, 6.0f);
    EXPECT_EQ(segment.mLineSegment.p0.w, 0.0f);
    EXPECT_EQ(segment.mLineSegment.p1.w, 0.0f);
}

} // namespace

namespace {

TEST(KxGeometryConstructors, StoreTheirArgumentsWithTypeAndMargin)
{
    const KxGeomAABB box({1, 2, 3}, {4, 5, 6});
    const KxGeomCapsule capsule({0, 1, 0}, {0, 3, 0}, 0.5f);
    const KxGeomSphere sphere({1, 2, 3}, 4.0f);
    KxMatrix44 frame;
    frame.m[3][0] = 7.0f;
    const KxGeomOBB obb(frame, {1, 2, 3});
    const KxGeomTriangle triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const KxGeomConvex* shapes[] = {&box, &capsule, &sphere, &obb, &triangle};
    const uint32_t types[] = {7, 6, 5, 8, 11};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shapes[i]->getType(), types[i]);
        EXPECT_EQ(shapes[i]->getMargin(), 0.04f);
    }
    EXPECT_EQ(box.mAABB.maxpos.z, 6.0f);
    EXPECT_EQ(capsule.mCapsule.p1.y, 3.0f);
    EXPECT_EQ(capsule.mCapsule.r, 0.5f);
    EXPECT_EQ(sphere.mSphere.r, 4.0f);
    EXPECT_EQ(sphere.mSphere.z, 3.0f);
    EXPECT_EQ(obb.mOBB.coord.m[3][0], 7.0f);
    EXPECT_EQ(obb.mOBB.extent.y, 2.0f);
    EXPECT_EQ(triangle.mTriangle.p1.x, 1.0f);
}

} // namespace
