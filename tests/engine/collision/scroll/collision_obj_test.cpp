#include "engine/collision/scroll/collision_obj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/collision/scroll_collision_geometry.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/convex/hull_writer.h"

using hull_file::Bytes;
using hull_file::loadBytes;
using hull_file::putU32;
using hull_file::saveBytes;

namespace {

// Test-only "obc" writer: shapes as their type code and raw floats.
struct ShapeDesc {
    uint32_t code;
    std::vector<float> fields;
};
struct PartDesc {
    uint32_t value = 0;
    float box[8] = {};
    std::vector<uint32_t> values;
    std::vector<ShapeDesc> shapes;
};
struct ObcDesc {
    uint32_t magic = 0x0063626F; // "obc"
    uint32_t version = rCollisionObj::kVersion;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<PartDesc> parts;

    Bytes build() const
    {
        Bytes b;
        hull_file::u32(b, magic);
        hull_file::u32(b, version);
        hull_file::u32(b, uint32_t(blocks.size()));
        hull_file::u32(b, uint32_t(parts.size()));
        for (const auto& block : blocks)
            b.insert(b.end(), block.begin(), block.end());
        for (const PartDesc& p : parts) {
            hull_file::u32(b, uint32_t(p.shapes.size()));
            hull_file::u32(b, p.value);
            for (float f : p.box)
                hull_file::f32(b, f);
            for (uint32_t v : p.values)
                hull_file::u32(b, v);
            for (const ShapeDesc& s : p.shapes) {
                hull_file::u32(b, s.code);
                for (float f : s.fields)
                    hull_file::f32(b, f);
            }
        }
        return b;
    }
};

std::vector<float> count(int n, float start)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(start + float(i));
    return v;
}

// Two blocks and two parts holding every shape kind.
ObcDesc sample()
{
    ObcDesc d;
    d.blocks = {std::vector<uint8_t>(32, 0xA5), std::vector<uint8_t>(32, 0x5A)};
    PartDesc a;
    a.value = 0xDEADBEEF;
    for (int i = 0; i < 8; ++i)
        a.box[i] = float(i) - 3.0f;
    a.box[3] = a.box[7] = 0.0f;
    a.values = {1, 2, 3};
    a.shapes = {{5, {1, 2, 3, 0.5f}}, {6, {1, 4, 2, 5, 3, 6, 0, 0, 0.5f}}, {7, {-1, 1, -2, 2, -3, 3, 0, 0}}};
    PartDesc b;
    b.value = 7;
    b.values = {9, 10};
    std::vector<float> obb = {1, 0, 0, 0, 0.5f, 0, 1, 0, 0, 1.5f, 0, 0, 1, 0, 2.5f, 4, 5, 6, 1, 0};
    b.shapes = {{8, obb}, {11, count(12, 10)}};
    // Shapes keep their fourth lanes at 0: the file's are 0 too.
    for (int i = 9; i < 12; ++i)
        b.shapes[1].fields[i] = 0.0f;
    d.parts = {a, b};
    return d;
}

} // namespace

TEST(CollisionObj, LoadsEveryShapeAndSavesByteForByte)
{
    for (const ObcDesc& d : {sample(), ObcDesc{}}) {
        const Bytes file = d.build();
        rCollisionObj obc;
        ASSERT_TRUE(loadBytes(obc, file));
        ASSERT_EQ(obc.mPartsNum, d.parts.size());
        EXPECT_EQ(obc.mBlockNum, d.blocks.size());
        EXPECT_EQ(obc.mMagic, d.magic);
        const Bytes saved = saveBytes(obc);
        EXPECT_EQ(saved, file);
        rCollisionObj again;
        ASSERT_TRUE(loadBytes(again, saved));
        EXPECT_EQ(saveBytes(again), saved);
    }
    rCollisionObj obc;
    ASSERT_TRUE(loadBytes(obc, sample().build()));
    const rCollisionObj::cPartsData& part = obc.mpParts[0];
    EXPECT_EQ(part.mValue, 0xDEADBEEFu);
    EXPECT_EQ(part.mMax.y, 2.0f);
    ASSERT_EQ(part.mShapes.getLength(), 3u);
    EXPECT_EQ(part.mpShapeValues[2], 3u);
    // The capsule's ends come interleaved: 1, 4, 2, 5, 3, 6, 0, 0, 0.5.
    const auto* capsule = static_cast<const KxGeomCapsule*>(part.mShapes.get(1));
    ASSERT_EQ(capsule->getType(), 6u);
    EXPECT_EQ(capsule->mCapsule.p0.y, 2.0f);
    EXPECT_EQ(capsule->mCapsule.p1.x, 4.0f);
    EXPECT_EQ(capsule->mCapsule.r, 0.5f);
    EXPECT_EQ(capsule->getMargin(), 0.04f);
    const auto* sphere = static_cast<const KxGeomSphere*>(part.mShapes.get(0));
    EXPECT_EQ(sphere->mSphere.r, 0.5f);
    EXPECT_EQ(obc.mpParts[1].mShapes.get(1)->getDTI()->getName(), std::string("KxGeomTriangle"));
    EXPECT_EQ(obc.mpBlocks[63], 0x5A);
    EXPECT_EQ(obc.getAttr(), 22u);
    EXPECT_STREQ(obc.getExtension(), "obc");
}

TEST(CollisionObj, VersionRulesOfLoadAndSave)
{
    ObcDesc d = sample();
    d.version = rCollisionObj::kVersion + 1;
    rCollisionObj obc;
    EXPECT_FALSE(loadBytes(obc, d.build()));
    EXPECT_EQ(obc.mVersion, d.version);
    EXPECT_EQ(obc.mpParts, nullptr);
    // A wrong version saves its two words and fails.
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_FALSE(obc.save(&stream));
    EXPECT_EQ(stream.tell(), 8u);
    // The magic is not tested.
    ObcDesc other = sample();
    other.magic = 0x12345678;
    EXPECT_TRUE(loadBytes(obc, other.build()));
    EXPECT_EQ(obc.mMagic, 0x12345678u);
}

TEST(CollisionObj, RefusedFilesFreeWhatWasRead)
{
    const Bytes good = sample().build();
    // Part 0 starts at 16 + 64 = 80: count, word, box (32), values (12),
    // then the sphere's code at 132.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"unknown shape code", [](Bytes& b) { putU32(b, 132, 10); }},
        {"shape code 12", [](Bytes& b) { putU32(b, 132, 12); }},
        {"block count beyond the stream", [](Bytes& b) { putU32(b, 8, 0x08000000); }},
        {"part count beyond the stream", [](Bytes& b) { putU32(b, 12, 0x10000000); }},
        {"shape count beyond the stream", [](Bytes& b) { putU32(b, 80, 0x01000000); }},
        {"last float missing", [](Bytes& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.change(bad);
        rCollisionObj obc;
        EXPECT_FALSE(loadBytes(obc, bad)) << c.name;
        EXPECT_EQ(obc.mpParts, nullptr) << c.name;
        EXPECT_EQ(obc.mPartsNum, 0u) << c.name;
        EXPECT_EQ(obc.mpBlocks, nullptr) << c.name;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rCollisionObj obc;
        EXPECT_FALSE(loadBytes(obc, Bytes(good.begin(), good.begin() + cut))) << cut;
        EXPECT_EQ(obc.mpParts, nullptr) << cut;
    }
}

TEST(CollisionObj, RegistersItsThreeWords)
{
    rCollisionObj obc;
    KxPropertyList list;
    obc.registerProperties(&list);
    for (const char* name : {"mMagic", "mVersion", "mPartsNum"}) {
        const KxProperty* p = list.find(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->mType, 6) << name;
    }
}

// The parts' shapes as one geometry set, and that set as the source a
// geometry unit restores its shapes from when the world scroll says so.
TEST(CollisionObj, ShapesFormTheGeometrySetUnitsRestoreFrom)
{
    rCollisionObj obc;
    ASSERT_TRUE(loadBytes(obc, sample().build()));
    ASSERT_EQ(obc.getGeometryNum(), 5u);
    EXPECT_EQ(obc.getGeometry(2)->getType(), 7u);
    EXPECT_EQ(obc.getGeometry(3)->getType(), 8u) << "the second part's first shape";
    EXPECT_EQ(obc.getGeometry(5), nullptr);
    rCollisionObj empty;
    EXPECT_EQ(empty.getGeometryNum(), 0u);
    EXPECT_EQ(empty.getGeometry(0), nullptr);

    uScrollCollisionGeometry unit;
    unit.setGeometryNum(0);
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < obc.getGeometryNum(); ++i)
        unit.addGeometry(obc.getGeometry(i), record);
    unit.setSourceResource(&obc, 0);
    unit.shiftOrigin({10, 0, 0}, 1);
    EXPECT_EQ(static_cast<const KxGeomSphere*>(unit.getGeometry(0))->mSphere.x, 11.0f);
    unit.shiftOrigin({10, 0, 0}, 0);
    EXPECT_EQ(static_cast<const KxGeomSphere*>(unit.getGeometry(0))->mSphere.x, 1.0f) << "restored from the source";
    KxVector3 min, max, sourceMin, sourceMax;
    unit.getGeometry(3)->getAABB(&min, &max);
    obc.getGeometry(3)->getAABB(&sourceMin, &sourceMax);
    EXPECT_EQ(min.x, sourceMin.x);
    unit.setSourceResource(nullptr, 0);
}
