#include "engine/collision/collision_height_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/collision/grid_collision.h"
#include "engine/collision/height_field_set.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/collision/collision_fixture.h"
#include "tests/engine/collision/static_mesh_writer.h"
#include "tests/engine/framework/resource_fixture.h"

using namespace static_mesh;

namespace {

struct Reports : cLeafQueryContext {
    std::vector<uint32_t> cells;
    std::function<void()> inside;
    int32_t onCell(int32_t, int32_t, uint32_t cell, void* query, void*)
    {
        EXPECT_EQ(query, this);
        cells.push_back(cell);
        if (inside)
            inside();
        return 1;
    }
    static CellCallback cb() { return static_cast<CellCallback>(&Reports::onCell); }
};

bool loadField(rCollisionHeightField& field, const Bytes& bytes)
{
    Source src(bytes.data);
    return field.read(src.reader);
}

std::vector<uint8_t> saveField(rCollisionHeightField& field, bool* ok)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    *ok = field.save(&stream);
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return p ? std::vector<uint8_t>(p, p + stream.tell()) : std::vector<uint8_t>();
}

} // namespace

TEST(CollisionHeightField, SavesALoadedFileByteForByte)
{
    for (bool compiled : {true, false}) {
        SbchFile file;
        file.grid.compiled = compiled;
        const Bytes bytes = file.build();
        rCollisionHeightField field;
        EXPECT_EQ(field.getAttr(), rCollisionHeightField::kAttr);
        EXPECT_STREQ(field.getExtension(), "sbch");
        KxMemoryStream in(const_cast<uint8_t*>(bytes.data.data()), uint32_t(bytes.data.size()),
                          KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(field.load(&in));
        bool ok = false;
        EXPECT_EQ(saveField(field, &ok), bytes.data) << compiled;
        EXPECT_TRUE(ok);
        // The saved file loads again.
        rCollisionHeightField again;
        ASSERT_TRUE(loadField(again, bytes));
        EXPECT_EQ(again.getCellNum(), 7u);
    }
    rCollisionHeightField empty;
    bool ok = true;
    EXPECT_TRUE(saveField(empty, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(CollisionHeightField, CellGeometry)
{
    SbchFile file;
    rCollisionHeightField field;
    ASSERT_TRUE(loadField(field, file.build()));
    // Sample (x, z) at (10 + 2x, 0.5 (x + 4z), 2z).
    const auto at = [](float x, float z) { return KxVector4{10 + 2 * x, 0.5f * (x + 4 * z), 2 * z, 0}; };
    struct Case {
        uint32_t cell, t;
        std::vector<KxVector4> corners;
    };
    const Case cases[] = {
        {0, 0, {at(0, 0), at(1, 1), at(1, 0)}}, // diagonal clear
        {0, 1, {at(0, 0), at(0, 1), at(1, 1)}},
        {1, 0, {at(1, 1), at(2, 0), at(1, 0)}}, // diagonal set
        {1, 1, {at(1, 1), at(2, 1), at(2, 0)}},
    };
    for (const Case& c : cases) {
        KxVector4 got[3];
        ASSERT_TRUE(field.getCellTriangle(c.cell, c.t, got));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].x, c.corners[size_t(i)].x) << c.cell << c.t << i;
            EXPECT_EQ(got[i].y, c.corners[size_t(i)].y) << c.cell << c.t << i;
            EXPECT_EQ(got[i].z, c.corners[size_t(i)].z) << c.cell << c.t << i;
            EXPECT_EQ(got[i].w, 0.0f);
        }
    }
    KxVector4 corners[4], tris[2][3];
    ASSERT_TRUE(field.getCellQuad(1, corners, tris));
    const KxVector4 expectCorners[4] = {at(1, 0), at(1, 1), at(2, 0), at(2, 1)};
    const KxVector4 expectTris[2][3] = {{at(2, 0), at(1, 0), at(1, 1)}, {at(2, 1), at(2, 0), at(1, 1)}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i].x + 100 * corners[i].z, expectCorners[i].x + 100 * expectCorners[i].z) << i;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tris[t][i].x + 100 * tris[t][i].z, expectTris[t][i].x + 100 * expectTris[t][i].z) << t << i;
    ASSERT_TRUE(field.getCellQuad(0, corners, tris));
    EXPECT_EQ(tris[0][0].x, at(1, 1).x); // diagonal clear: (x1, z1) first
    EXPECT_EQ(tris[1][0].z, at(0, 1).z);
    EXPECT_FALSE(field.getCellTriangle(7, 0, corners));
    EXPECT_FALSE(field.getCellQuad(7, corners, tris));

    struct Index {
        int32_t x, z;
        uint32_t cell;
    };
    for (const Index& i : {Index{0, 0, 0}, Index{2, 1, 5}, Index{3, 0, rCollisionHeightField::kNoCell},
                           Index{0, -1, rCollisionHeightField::kNoCell}, Index{0, 2, rCollisionHeightField::kNoCell},
                           Index{-1, 1, rCollisionHeightField::kNoCell}})
        EXPECT_EQ(field.getCellIndex(i.x, i.z), i.cell) << i.x << "," << i.z;
    EXPECT_EQ(field.getCell(rCollisionHeightField::kNoCell), nullptr);
    EXPECT_EQ(field.getTriangleAttribute(1, 1, 1)->mWord[2], 202u); // cell 4, triangle 1: attribute 2
    EXPECT_EQ(field.getTriangleRecord(1, 1, 1)[2], 4.0f);
    EXPECT_EQ(field.getTriangleAttribute(3, 0, 0), nullptr);
    EXPECT_EQ(field.getTriangleRecord(0, 0, 2), nullptr);
}

TEST(CollisionHeightField, QueryReportsACellOncePerSlotAndDepth)
{
    SbchFile file;
    rCollisionHeightField field;
    ASSERT_TRUE(loadField(field, file.build()));
    KxGeomAABB box({10, 0, 0}, {13.5f, 0, 1}); // grid cells 0 and 1
    Reports outer, inner;
    outer.inside = [&] {
        if (inner.cells.empty())
            field.query(&box, &inner, Reports::cb(), &inner, 4);
    };
    EXPECT_EQ(field.query(&box, &outer, Reports::cb(), &outer, 4), 1u);
    EXPECT_EQ(outer.cells, (std::vector<uint32_t>{0, 6, 1}));
    EXPECT_EQ(inner.cells, (std::vector<uint32_t>{0, 6, 1})); // depth 1 sees them too
    Reports again;
    field.query(&box, &again, Reports::cb(), &again, 4);
    EXPECT_EQ(again.cells, (std::vector<uint32_t>{0, 6, 1}));
    cGridCollision::Stamp stamp{field.getGrid()->getStamp(4, 0), 4, 0};
    EXPECT_FALSE(field.isCellNew(0, 0, &stamp));
    stamp.mStamp += 1;
    EXPECT_TRUE(field.isCellNew(0, 0, &stamp));
    field.clear();
    Reports none;
    EXPECT_EQ(field.query(&box, &none, Reports::cb(), &none, 4), 0u);
    EXPECT_TRUE(none.cells.empty());
}

TEST(CollisionHeightField, InconsistentFilesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(SbchFile&)> desc;
        std::function<void(const SbchFile&, Bytes&)> bytes;
    };
    const auto none = [](SbchFile&) {};
    const auto same = [](const SbchFile&, Bytes&) {};
    // Cell fields: attributes +12/+14, x0 +60, z0 +62, x1 +64, z1 +66.
    const Case cases[] = {
        {"version", none, [](const SbchFile&, Bytes& b) { b.putU32(4, 0x77CF9565); }},
        {"magic", none, [](const SbchFile&, Bytes& b) { b.data[0] = 'X'; }},
        {"cell count beyond the stream", none, [](const SbchFile&, Bytes& b) { b.putU32(8, 1000000); }},
        {"grid block", none, [](const SbchFile&, Bytes& b) { b.data[20] ^= 1; }},
        {"grid item beyond the cells", [](SbchFile& f) { f.grid.items[2] = {7}; }, same},
        {"sample beyond the grid", none, [](const SbchFile& f, Bytes& b) { b.putU16(f.cellsAt + 64, 4); }},
        {"negative sample", none, [](const SbchFile& f, Bytes& b) { b.putU16(f.cellsAt + 62, 0xFFFF); }},
        {"sample beyond the heights", [](SbchFile& f) { f.heights.resize(11); }, same},
        {"attribute number", none, [](const SbchFile& f, Bytes& b) { b.putU16(f.cellsAt + 69 + 14, 3); }},
        {"truncated heights", none, [](const SbchFile&, Bytes& b) { b.data.pop_back(); }},
    };
    for (const Case& c : cases) {
        SbchFile file;
        c.desc(file);
        Bytes bytes = file.build();
        c.bytes(file, bytes);
        rCollisionHeightField field;
        EXPECT_FALSE(loadField(field, bytes)) << c.name;
        EXPECT_EQ(field.getCellNum(), 0u) << c.name;
        EXPECT_EQ(field.getGrid(), nullptr) << c.name;
    }
    SbchFile file;
    const Bytes bytes = file.build();
    for (size_t size = 0; size < bytes.data.size(); size += 9) {
        Bytes cut;
        cut.data.assign(bytes.data.begin(), bytes.data.begin() + long(size));
        rCollisionHeightField field;
        EXPECT_FALSE(loadField(field, cut)) << size;
    }
}

using HeightFieldSet = CollisionWorld;

TEST_F(HeightFieldSet, EntriesHoldAReferenceToTheirResource)
{
    auto* field = new rCollisionHeightField;
    sCollision::cSbcHeightField& set = mSystem->getHeightFields();
    EXPECT_EQ(set.append(nullptr), nullptr);
    sCollision::cSbcHeightField::cHeightField* entry = set.append(field);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mbEnable);
    EXPECT_EQ(entry->mpResource, field);
    EXPECT_EQ(set.getCount(), 1u);
    EXPECT_EQ(set.get(0), entry);
    EXPECT_EQ(set.get(1), nullptr);
    EXPECT_EQ(field->getRefCount(), 2);
    set.clear();
    EXPECT_EQ(set.getCount(), 0u);
    EXPECT_EQ(field->getRefCount(), 1);
    field->release();
}

// Both attribute words carry the native bit: the files live below the
// native root.
TEST_F(HeightFieldSet, ResourceTypesAreFoundByExtension)
{
    EXPECT_EQ(mResources->findTypeByExtension("sbc", true, nullptr), &rCollision::DTI());
    EXPECT_EQ(mResources->findTypeByExtension("sbch", true, nullptr), &rCollisionHeightField::DTI());
}

// Loose native files load through the resource system by their extension.
class StaticCollisionFiles : public ResourceFixture {};

TEST_F(StaticCollisionFiles, LoadFromLooseNativeFiles)
{
    SbcFile mesh;
    const std::vector<uint8_t>& meshBytes = mesh.build();
    writeNative("stage/ground.sbc", std::string(meshBytes.begin(), meshBytes.end()));
    SbchFile field;
    const Bytes fieldBytes = field.build();
    writeNative("stage/ground.sbch", std::string(fieldBytes.data.begin(), fieldBytes.data.end()));

    auto* loadedMesh = static_cast<rCollision*>(get(rCollision::DTI(), "stage\\ground", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(loadedMesh, nullptr);
    EXPECT_EQ(loadedMesh->getPartsNum(), 3u);
    auto* loadedField = static_cast<rCollisionHeightField*>(
        get(rCollisionHeightField::DTI(), "stage\\ground", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(loadedField, nullptr);
    EXPECT_EQ(loadedField->getCellNum(), 7u);
    loadedMesh->release();
    loadedField->release();
}
