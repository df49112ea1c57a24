#include "engine/model/model_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource_system.h"
#include "engine/render/material.h"
#include "engine/render/material_null.h"
#include "engine/render/material_resource.h"
#include "engine/render/shader_system.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/mrl_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::ModDesc;
using kx::test::ModFile;
using kx::test::writeMod;

std::array<float, 16> matrix(float base)
{
    std::array<float, 16> m;
    for (uint32_t i = 0; i < 16; ++i)
        m[i] = base + float(i);
    return m;
}

template <class Buffer>
std::vector<uint8_t> bufferBytes(Buffer* buffer)
{
    if (!buffer)
        return {};
    void* bits = buffer->lock(0);
    std::vector<uint8_t> out;
    if (bits)
        out.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + buffer->getSize());
    buffer->unlock();
    return out;
}

class ModelFile : public kx::test::RenderFixture {
protected:
    static bool load(rModel& model, std::vector<uint8_t> bytes)
    {
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        return model.load(&stream);
    }
    // Nothing of a refused load may stay behind.
    static void expectEmpty(const rModel& model)
    {
        EXPECT_EQ(model.getPrimitiveNum(), 0u);
        EXPECT_EQ(model.getJointNum(), 0u);
        EXPECT_EQ(model.getMaterialNum(), 0u);
        EXPECT_EQ(model.getPrimitive(), nullptr);
        EXPECT_EQ(model.getVertexBuffer(), nullptr);
        EXPECT_EQ(model.getIndexBuffer(), nullptr);
    }
};

TEST_F(ModelFile, ModelWithoutJointsLoadsFieldByField)
{
    ModDesc d;
    d.vertexNum = 3;
    d.polygonNum = 1;
    d.primitives[0].part = 7;
    d.primitives[0].lod = 5;
    d.primitives[0].flags = 0x1D; // drawable, own depth, variant 3
    d.primitives[0].keyBias = 9;
    d.primitives[0].stride = 24;
    d.primitives[0].stateSelector = 0xC5;
    d.primitives[0].vertexOffset = 48;
    d.primitives[0].firstIndex = 1;
    d.primitives[0].indexCount = 2;
    d.primitives[0].baseVertex = 4;
    d.primitives[0].bounds[0].joint = 12; // not checked without joints
    d.primitives[0].bounds[0].sphere = {1, 2, 3, 4};
    for (uint32_t i = 0; i < d.vertices.size(); ++i)
        d.vertices[i] = uint8_t(i * 7);
    d.indices = {5, 0x1234, 0xFFFF};
    d.parts = {{}};
    d.parts[0][0] = 7;
    d.parts[0][31] = 0x5A;
    rModel model;
    ASSERT_TRUE(load(model, writeMod(d).bytes));

    EXPECT_EQ(model.getJointNum(), 0u);
    EXPECT_FLOAT_EQ(model.getExtent(), 1.0f) << "no joints: extent 1 whatever the box";
    EXPECT_EQ(model.getOrigin().x, 0.0f);
    EXPECT_EQ(model.getOrigin().z, 0.0f);
    EXPECT_EQ(model.getBoundingSphere().w, 2.0f);
    EXPECT_EQ(model.getBoundingBoxMin().y, -2.0f);
    EXPECT_EQ(model.getBoundingBoxMin().w, 0.0f);
    EXPECT_EQ(model.getBoundingBoxMax().z, 6.0f);
    EXPECT_EQ(model.getBoundingBoxMax().w, 0.0f);
    EXPECT_EQ(model.getLODMidDist(), 3000);
    EXPECT_EQ(model.getLODLowDist(), 1000);
    EXPECT_EQ(model.getHeaderWord(0), 0xA1u);
    EXPECT_EQ(model.getHeaderWord(1), 0xB2u);
    EXPECT_EQ(model.getVertexNum(), 3u);
    EXPECT_EQ(model.getPolygonNum(), 1u);
    EXPECT_EQ(model.getIndexNum(), 3u);
    EXPECT_EQ(model.getJointNoTable()[0], rModel::kNoJoint);
    ASSERT_EQ(model.getPartNum(), 1u);
    EXPECT_EQ(model.getPart()[0].mNo, 7u);
    EXPECT_EQ(model.getPart()[0].mRest[27], 0x5A);
    EXPECT_STREQ(model.getMaterialName(0), "m0");

    ASSERT_EQ(model.getPrimitiveNum(), 1u);
    const rModel::Primitive& p = model.getPrimitive()[0];
    EXPECT_EQ(p.getPartNo(), 7u);
    EXPECT_EQ(p.getMaterialNo(), 0u);
    EXPECT_EQ(p.getLODBits(), 5u);
    EXPECT_TRUE(p.isDrawable());
    EXPECT_TRUE(p.sortsByOwnDepth());
    EXPECT_EQ(p.getVertexShaderVariant(), 3u);
    EXPECT_EQ(p.mKeyBias, 9);
    EXPECT_EQ(p.mStride, 24);
    EXPECT_EQ(p.getStateSelector(), 5u);
    EXPECT_EQ(p.mVertexOffset, 48u);
    EXPECT_EQ(p.mFirstIndex, 1u);
    EXPECT_EQ(p.mIndexCount, 2u);
    EXPECT_EQ(p.mBaseVertex, 4u);
    EXPECT_EQ(p.mBoundNum, 1);
    EXPECT_EQ(p.mStateGroup, 1);
    EXPECT_EQ(p.mVertexDecl, 0u) << "no shader system knows the code";
    EXPECT_EQ(p.mFirstBound, 0u);
    const rModel::Bound& b = model.getFirstBound(p);
    EXPECT_EQ(b.mJoint, 12u);
    EXPECT_EQ(b.mSphere.z, 3.0f);
    EXPECT_EQ(b.mMin.x, -1.0f);
    EXPECT_EQ(b.mOBB[4].y, 1.0f);

    EXPECT_EQ(bufferBytes(model.getVertexBuffer()), d.vertices);
    EXPECT_EQ(bufferBytes(model.getIndexBuffer()), (std::vector<uint8_t>{5, 0, 0x34, 0x12, 0xFF, 0xFF}));
    EXPECT_EQ(model.getVtxTexBlock(), 0u);
    EXPECT_EQ(model.getNormalUpdateVB(), nullptr);
    EXPECT_EQ(model.getPositionUpdateVB(), nullptr);

    model.unload();
    expectEmpty(model);
}

TEST_F(ModelFile, JointHierarchyKeepsRecordsMatricesAndNumberTable)
{
    ModDesc d;
    for (uint8_t i = 0; i < 3; ++i) {
        kx::test::ModJointDesc j;
        j.number = uint8_t(10 + i);
        j.parent = i == 0 ? 0xFF : uint8_t(i - 1);
        j.symmetry = i == 1 ? 2 : (i == 2 ? 1 : 0xFF);
        j.radius = 1.5f + i;
        j.length = 2.5f;
        j.offset = {float(i), -1.0f, 0.25f};
        j.local = matrix(100.0f * (i + 1));
        j.inverseBind = matrix(-50.0f * (i + 1));
        d.joints.push_back(j);
        d.jointNumbers[10 + i] = i;
    }
    d.primitives[0].bounds[0].joint = 2;
    rModel model;
    ASSERT_TRUE(load(model, writeMod(d).bytes));
    ASSERT_EQ(model.getJointNum(), 3u);
    EXPECT_FLOAT_EQ(model.getExtent(), 9.0f) << "largest max (6) minus smallest min (-3)";
    EXPECT_EQ(model.getOrigin().x, -1.0f);
    EXPECT_EQ(model.getOrigin().z, -3.0f);
    EXPECT_EQ(model.getOrigin().w, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) {
        const rModel::JointInfo& j = model.getJointInfo()[i];
        EXPECT_EQ(j.mNo, 10 + i);
        EXPECT_EQ(j.mParent, i == 0 ? 0xFF : i - 1);
        EXPECT_FLOAT_EQ(j.mRadius, 1.5f + float(i));
        EXPECT_FLOAT_EQ(j.mOffset[0], float(i));
        for (uint32_t k = 0; k < 16; ++k) {
            EXPECT_EQ(model.getJointLocalMatrix()[i].m[k / 4][k % 4], d.joints[i].local[k]) << i << " " << k;
            EXPECT_EQ(model.getJointInvBindMatrix()[i].m[k / 4][k % 4], d.joints[i].inverseBind[k]) << i << " " << k;
        }
        EXPECT_EQ(model.getJointNoTable()[10 + i], i);
    }
    EXPECT_EQ(model.getJointNoTable()[13], rModel::kNoJoint);
}

TEST_F(ModelFile, StateGroupsBoundRecordsAndPartLookup)
{
    ModDesc d;
    d.materials = {"a", "b"};
    d.indices.assign(64, 0);
    d.vertices.assign(256, 0);
    const auto with = [](std::function<void(kx::test::ModPrimitiveDesc&)> change) {
        kx::test::ModPrimitiveDesc p;
        change(p);
        return p;
    };
    const struct {
        const char* what;
        kx::test::ModPrimitiveDesc primitive;
        uint16_t group;
    } rows[] = {
        {"first", with([](auto& p) { p.part = 3; }), 1},
        {"index range and base vertex differ", with([](auto& p) {
             p.firstIndex = 9;
             p.indexCount = 6;
             p.baseVertex = 2;
             p.part = 4;
             p.bounds.push_back({});
         }),
         1},
        {"material differs", with([](auto& p) { p.material = 1; }), 2},
        {"back to material 0", with([](auto&) {}), 3},
        {"declaration code differs", with([](auto& p) { p.vertexDecl = 0x12345000; }), 4},
        {"vertex offset differs", with([](auto& p) {
             p.vertexDecl = 0x12345000;
             p.vertexOffset = 64;
         }),
         5},
        {"selector differs in its low 6 bits", with([](auto& p) {
             p.vertexDecl = 0x12345000;
             p.vertexOffset = 64;
             p.stateSelector = 1;
         }),
         6},
        {"selector's top bits are not read", with([](auto& p) {
             p.vertexDecl = 0x12345000;
             p.vertexOffset = 64;
             p.stateSelector = 0xC1;
         }),
         6},
        {"stride differs", with([](auto& p) {
             p.vertexDecl = 0x12345000;
             p.vertexOffset = 64;
             p.stateSelector = 1;
             p.stride = 16;
         }),
         7},
    };
    d.primitives.clear();
    for (const auto& row : rows)
        d.primitives.push_back(row.primitive);
    rModel model;
    ASSERT_TRUE(load(model, writeMod(d).bytes));
    ASSERT_EQ(model.getPrimitiveNum(), std::size(rows));
    uint32_t bound = 0;
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(model.getPrimitive()[i].mStateGroup, rows[i].group) << rows[i].what;
        EXPECT_EQ(model.getPrimitive()[i].mFirstBound, bound) << rows[i].what;
        bound += uint32_t(rows[i].primitive.bounds.size());
    }
    EXPECT_EQ(model.getBoundNum(), bound);
    EXPECT_EQ(model.findPrimitiveByPart(4), 1u);
    EXPECT_EQ(model.findPrimitiveByPart(3), 0u);
    EXPECT_EQ(model.findPrimitiveByPart(99), 0u) << "none answers 0 as primitive 0 does";
}

TEST_F(ModelFile, VertexTextureBlockWithData)
{
    ModDesc d;
    d.primitives.push_back(d.primitives[0]);
    d.vtxTexCount = 6;
    d.vtxTexWidth = 64;
    d.vtxTexHeight = 32;
    d.vtxTexPerPrimitive = {0x11, 0x22};
    d.normalUpdate = {1, 2, 3, 4, 5, 6, 7, 8};
    d.positionUpdate = {9, 8, 7, 6};
    rModel model;
    ASSERT_TRUE(load(model, writeMod(d).bytes));
    EXPECT_EQ(model.getVtxTexBlock(), 6u);
    EXPECT_EQ(model.getVtxTexWidth(), 64);
    EXPECT_EQ(model.getVtxTexHeight(), 32);
    ASSERT_NE(model.getPrimitiveVtxTex(), nullptr);
    EXPECT_EQ(model.getPrimitiveVtxTex()[1], 0x22u);
    EXPECT_EQ(bufferBytes(model.getNormalUpdateVB()), d.normalUpdate);
    EXPECT_EQ(bufferBytes(model.getPositionUpdateVB()), d.positionUpdate);
}

// One row per rule that refuses a file; each starts from a good file.
TEST_F(ModelFile, RefusedFilesKeepNothing)
{
    const auto jointed = [] {
        ModDesc d;
        for (uint8_t i = 0; i < 3; ++i) {
            kx::test::ModJointDesc j;
            j.parent = i == 0 ? 0xFF : uint8_t(i - 1);
            d.joints.push_back(j);
        }
        return d;
    };
    struct Row {
        const char* what;
        std::function<void(ModDesc&)> desc;
        std::function<void(ModFile&)> bytes;
    };
    const auto at16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    const Row rows[] = {
        {"wrong magic", [](ModDesc& d) { d.magic = 0x444F4E; }, {}},
        {"wrong version", [](ModDesc& d) { d.version = 211; }, {}},
        {"shorter than the header", {}, [](ModFile& f) { f.bytes.resize(100); }},
        {"names lie behind the reader",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_NAME_OFFSET, 64); }},
        {"primitives lie before the names",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_PRIMITIVE_OFFSET, f.names); }},
        {"index data outside the file",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_INDEX_OFFSET, uint32_t(f.bytes.size())); }},
        {"vertex-texture block offset outside the file",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_VTXTEX_OFFSET, 0xFFFFFFF0); }},
        {"index count's bytes exceed the file",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_INDEX_NUM, 0x40000000); }},
        {"bound-record total's bytes exceed the file",
         {},
         [](ModFile& f) { kx::test::patch32(f.bytes, kx::test::MOD_BOUND_NUM, 0x01000000); }},
        {"material count's bytes exceed the file",
         {},
         [at16](ModFile& f) { at16(f.bytes, kx::test::MOD_MATERIAL_NUM, 0xFFFF); }},
        {"file ends inside the index data", {}, [](ModFile& f) { f.bytes.resize(f.vtxTex - 1); }},
        {"file ends before the vertex-texture count", {}, [](ModFile& f) { f.bytes.resize(f.vtxTex + 2); }},
        {"joint count above 255",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints.resize(256);
         },
         {}},
        {"parent past the joint count",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints[1].parent = 3;
         },
         {}},
        {"a parent chain reaches a parent past the joint count",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints[0].parent = 2;
             d.joints[2].parent = 9;
         },
         {}},
        {"parent chain loops",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints[0].parent = 2;
         },
         {}},
        {"joint its own parent",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints[1].parent = 1;
         },
         {}},
        {"symmetry partner past the joint count",
         [jointed](ModDesc& d) {
             d = jointed();
             d.joints[2].symmetry = 7;
         },
         {}},
        {"joint-number table names no joint",
         [jointed](ModDesc& d) {
             d = jointed();
             d.jointNumbers[40] = 3;
         },
         {}},
        {"part number 512", [](ModDesc& d) { d.primitives[0].part = 512; }, {}},
        {"material index not below the material count", [](ModDesc& d) { d.primitives[0].material = 1; }, {}},
        {"bound counts sum past the total", {}, [](ModFile& f) { f.bytes[f.primitives + 37] = 2; }},
        {"last primitive has no bound record", [](ModDesc& d) { d.primitives[0].bounds.clear(); }, {}},
        {"first bound record's joint not below the joint count",
         [jointed](ModDesc& d) {
             d = jointed();
             d.primitives[0].bounds[0].joint = 3;
         },
         {}},
        {"index range past the index data", [](ModDesc& d) { d.primitives[0].firstIndex = 1; }, {}},
        {"vertex offset past the vertex data", [](ModDesc& d) { d.primitives[0].vertexOffset = 97; }, {}},
        {"vertex-texture sizes pass the file end",
         [](ModDesc& d) {
             d.vtxTexCount = 1;
             d.vtxTexPerPrimitive = {0};
             d.normalUpdate = {1, 2, 3, 4};
         },
         [](ModFile& f) { kx::test::patch32(f.bytes, f.vtxTex + 12, 5); }},
        {"vertex-texture table passes the file end", [](ModDesc& d) { d.vtxTexCount = 1; }, {}},
    };
    for (const Row& row : rows) {
        ModDesc d;
        if (row.desc)
            row.desc(d);
        ModFile f = writeMod(d);
        if (row.bytes)
            row.bytes(f);
        rModel model;
        EXPECT_FALSE(load(model, f.bytes)) << row.what;
        expectEmpty(model);
    }
    // The rows start from files that load.
    rModel model;
    EXPECT_TRUE(load(model, writeMod(ModDesc()).bytes));
    ModDesc d = jointed();
    EXPECT_TRUE(load(model, writeMod(d).bytes));
}

// Materials bind by name from the "mrl" of the same path through the
// resource system; unknown names and a missing file get the default.
class ModelMaterials : public kx::test::RenderFixture {
protected:
    ModelMaterials()
    {
        auto& b = mBuilder;
        mBlend = b.state("bsAlpha", rShader2::KIND_BLEND);
        mDepth = b.state("dsOn", rShader2::KIND_DEPTHSTENCIL);
        mRaster = b.state("rsBack", rShader2::KIND_RASTERIZER);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        mResources = std::make_unique<sResource>(sResource::kDefaultRingSize);
        mResources->setRootDirectory(mFolder.path().c_str());
        mResources->setForceBackGround(false);
    }
    ~ModelMaterials() override
    {
        mResources.reset();
        mShaders.reset();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / ("nativePCVosk/model/" + name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void writeMaterials(const std::string& name, std::vector<std::string> names)
    {
        kx::test::MrlDesc desc;
        for (const std::string& n : names) {
            kx::test::MrlMaterialDesc m;
            m.classId = nDraw::Material::DTI().getID();
            m.name = n;
            m.blend = mBuilder.id(mBlend);
            m.depthStencil = mBuilder.id(mDepth);
            m.rasterizer = mBuilder.id(mRaster);
            desc.materials.push_back(m);
        }
        write(name + ".mrl", kx::test::writeMrl(desc).bytes);
    }
    rModel* get(const char* path)
    {
        cResource* r = mResources->getResource(&rModel::DTI(), path, sResource::FLAG_LOAD_NOW);
        return r && r->isKindOf(&rModel::DTI()) ? static_cast<rModel*>(r) : nullptr;
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mBlend = 0, mDepth = 0, mRaster = 0;
    std::unique_ptr<sShader2> mShaders;
    TempFolder mFolder;
    std::unique_ptr<sResource> mResources;
};

TEST_F(ModelMaterials, NamesBindToTheMaterialFileOrTheDefault)
{
    for (uint32_t count : {4u, 5u}) {
        SCOPED_TRACE(count);
        const std::string name = "m" + std::to_string(count);
        ModDesc d;
        d.materials.clear();
        for (uint32_t i = 0; i < count; ++i)
            d.materials.push_back("mat" + std::to_string(i));
        d.materials[2] = "unknown";
        write(name + ".mod", writeMod(d).bytes);
        writeMaterials(name, {"mat0", "mat1", "mat3", "mat4"});
        rModel* model = get(("model\\" + name).c_str());
        ASSERT_NE(model, nullptr);
        rMaterial* materials = model->getMaterialResource();
        ASSERT_NE(materials, nullptr);
        ASSERT_EQ(model->getMaterialNum(), count);
        for (uint32_t i = 0; i < count; ++i) {
            nDraw::Material* expected = materials->findMaterial(d.materials[i].c_str());
            EXPECT_EQ(model->getMaterial(i), expected) << i;
            EXPECT_EQ(expected == mShaders->getNullMaterial(), i == 2) << i;
        }
        materials->addRef();
        const int32_t held = materials->getRefCount();
        model->unload();
        EXPECT_EQ(materials->getRefCount(), held - 1) << "unload drops the material resource";
        EXPECT_EQ(model->getMaterialResource(), nullptr);
        materials->release();
        model->release();
    }
}

TEST_F(ModelMaterials, WithoutAMaterialFileEverySlotGetsTheDefault)
{
    ModDesc d;
    d.materials = {"a", "b"};
    d.primitives[0].material = 1;
    write("alone.mod", writeMod(d).bytes);
    rModel* model = get("model\\alone");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getMaterialResource(), nullptr);
    EXPECT_EQ(model->getMaterial(0), mShaders->getNullMaterial());
    EXPECT_EQ(model->getMaterial(1), mShaders->getNullMaterial());
    model->release();
}

TEST_F(ModelMaterials, DeclarationCodesResolveThroughTheShaderSystem)
{
    ModDesc d;
    const uint32_t known = mBuilder.id(mDepth);
    d.primitives.push_back(d.primitives[0]);
    d.primitives[0].vertexDecl = known & ~sShader2::kIndexMask;
    d.primitives[1].vertexDecl = 0xABCDE000;
    rModel model;
    std::vector<uint8_t> bytes = writeMod(d).bytes;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(model.load(&stream));
    EXPECT_EQ(model.getPrimitive()[0].mVertexDecl, known);
    EXPECT_EQ(model.getPrimitive()[1].mVertexDecl, 0u);
}

} // namespace
