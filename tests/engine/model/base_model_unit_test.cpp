#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/model/base_model.h"
#include "engine/model/model_resource.h"
#include "engine/render/material.h"
#include "engine/render/material_null.h"
#include "engine/render/material_resource.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/mrl_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// A renderer and a small shader system; models and material files are
// loaded from memory.
class BaseModelUnit : public kx::test::RenderFixture {
protected:
    BaseModelUnit()
    {
        mBlend = mBuilder.state("bsAlpha", rShader2::KIND_BLEND);
        mDepth = mBuilder.state("dsOn", rShader2::KIND_DEPTHSTENCIL);
        mRaster = mBuilder.state("rsBack", rShader2::KIND_RASTERIZER);
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
    }
    // Held by the caller (one reference).
    static rModel* model(const kx::test::ModDesc& desc)
    {
        auto* model = new rModel;
        std::vector<uint8_t> bytes = kx::test::writeMod(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        EXPECT_TRUE(model->load(&stream));
        EXPECT_TRUE(model->afterLoad());
        return model;
    }
    rMaterial* materials(const std::vector<std::string>& names)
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
        auto* r = new rMaterial;
        std::vector<uint8_t> bytes = kx::test::writeMrl(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        EXPECT_TRUE(r->load(&stream));
        EXPECT_TRUE(r->afterLoad());
        return r;
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mBlend = 0, mDepth = 0, mRaster = 0;
    std::unique_ptr<sShader2> mShaders;
};

TEST(BaseModelSettings, DefaultsAndBitFieldsReadBackAsStored)
{
    uBaseModel unit;
    EXPECT_EQ(unit.getDrawMode(), 7u);
    EXPECT_EQ(unit.getVFCullLevel(), 3);
    EXPECT_EQ(unit.getLODType(), -1);
    EXPECT_EQ(unit.getShaderQuality(), -1);
    EXPECT_EQ(unit.getMaxLightNum(), 8u);
    EXPECT_EQ(unit.getMaxNumGroup0MultiShadowReceive(), 1u);
    EXPECT_EQ(unit.getMaxNumGroup1MultiShadowReceive(), 1u);
    EXPECT_EQ(unit.getDrawPriority(), 3u);
    EXPECT_EQ(unit.getZPrepassDist(), 2000);
    EXPECT_EQ(unit.getCacheMode(), 1u);
    EXPECT_EQ(unit.mBoundingSphere.w, 100.0f);
    EXPECT_EQ(unit.mBoundingOBB[3].w, 1.0f);
    EXPECT_EQ(unit.mBoundingOBB[4].x, 1.0f);
    EXPECT_EQ(unit.mAmbientMask.x, 1.0f);
    EXPECT_TRUE(unit.isPartsDisp(0));
    EXPECT_TRUE(unit.isPartsDisp(511));
    EXPECT_FALSE(unit.isPartsDisp(512)) << "past the 512 bits";

    struct Row {
        const char* property;
        int64_t written;
        int64_t read;
    };
    const Row rows[] = {
        {"mLODType", 15, -1},
        {"mLODType", 7, 7},
        {"mVFCullLevel", 63, -1},
        {"mVFCullLevel", 1, 1},
        {"mShaderQuality", 9, -7},
        {"mPriorityBias", 2147483647, 2147418112},
        {"mPriorityBias", -2147483647 - 1, -2147418112},
        {"mPriorityBias", -5, -5},
        {"mDebugFlags", 0x80, int64_t(0xFFFFFF80u)},
        {"mDebugFlags", 0x17F, 0x7F},
        {"mMaxLightNum", 17, 1},
        {"mLightAttr", 0x13, 3},
        {"mMaxNumGroup0MultiShadowReceive", 6, 2},
        {"mMaxNumGroup1MultiShadowReceive", 3, 3},
        {"mDrawPriority", 300, 300},
        {"mZPrepassDist", -4, -4},
    };
    KxPropertyList list;
    unit.registerProperties(&list);
    for (const Row& row : rows) {
        const KxProperty* p = list.find(row.property);
        ASSERT_NE(p, nullptr) << row.property;
        if (p->mType == KxProperty::TYPE_S32) {
            p->setS32(int32_t(row.written));
            EXPECT_EQ(p->getS32(), int32_t(row.read)) << row.property << " " << row.written;
        } else {
            p->setU32(uint32_t(row.written));
            EXPECT_EQ(p->getU32(), uint32_t(row.read)) << row.property << " " << row.written;
        }
    }
    // Fields share their words without touching their neighbours.
    EXPECT_EQ(unit.getMaxNumGroup0MultiShadowReceive(), 2u);
    EXPECT_EQ(unit.getLightAttr(), 3u);
    EXPECT_FALSE(unit.getMultiShadowReceive());
    EXPECT_EQ(unit.getLODType(), 7);
    EXPECT_EQ(unit.getMaxLightNum(), 1u);
    EXPECT_EQ(unit.getVFCullLevel(), 1);
    for (const char* flag :
         {"mFixPosition", "mDissolveEnable", "mShaderAttributes", "mFlatTransparency", "mMultiShadowReceive"}) {
        const KxProperty* p = list.find(flag);
        ASSERT_NE(p, nullptr) << flag;
        p->setBool(1);
        EXPECT_EQ(p->getBool(), 1) << flag;
    }
    EXPECT_TRUE(unit.getFixPosition());
    EXPECT_EQ(unit.getLODType(), 7);
    EXPECT_EQ(unit.getMaxLightNum(), 1u);
}

TEST(BaseModelSettings, PropertiesInTheirOrder)
{
    uBaseModel unit;
    KxPropertyList list;
    unit.registerProperties(&list);
    const char* names[] = {"mpModel",
                           "mpMaterialData",
                           "mViewDraw",
                           "AllOn",
                           "AllOff",
                           "PartsDisp",
                           "mLightGroup",
                           "mLightAttr",
                           "mMaxLightNum",
                           "LightReciver",
                           "mMultiShadowReceive",
                           "mMaxNumGroup0MultiShadowReceive",
                           "mMaxNumGroup1MultiShadowReceive",
                           "mAmbientMask",
                           "mVFCullLevel",
                           "mLODType",
                           "mZPrepassDist",
                           "mLODLowDist",
                           "mLODMidDist",
                           "mDrawPriority",
                           "mPriorityBias",
                           "mShaderQuality",
                           "mTransparency",
                           "mFlatTransparency",
                           "mDissolveEnable",
                           "mFixPosition",
                           "mShaderAttributes",
                           "mCacheMode",
                           "Clear Cache",
                           "mDebugFlags",
                           "mpMaterials",
                           "Reset All Material"};
    const KxProperty* first = list.find("mpModel");
    ASSERT_NE(first, nullptr);
    uint32_t index = 0;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        if (list.getAt(i) == first)
            index = i;
    }
    ASSERT_EQ(list.getCount(), index + std::size(names)) << "the unit's entries come last";
    for (uint32_t k = 0; k < std::size(names); ++k)
        EXPECT_STREQ(list.getAt(index + k)->mName, names[k]) << k;

    list.find("AllOff")->callEvent();
    EXPECT_FALSE(unit.isPartsDisp(77));
    KxProperty bit = *list.find("PartsDisp");
    EXPECT_EQ(bit.getCount(), 512u);
    bit.mIndex = 77;
    bit.setBool(1);
    EXPECT_TRUE(unit.isPartsDisp(77));
    EXPECT_FALSE(unit.isPartsDisp(76));
    list.find("AllOn")->callEvent();
    EXPECT_TRUE(unit.isPartsDisp(300));
}

TEST_F(BaseModelUnit, SetModelTakesSlotsDistancesAndSnapshotSize)
{
    const struct {
        uint32_t largestPart;
        uint32_t snapshotBytes;
    } rows[] = {{0, 4}, {31, 4}, {32, 8}, {511, 64}, {600, 64}};
    for (const auto& row : rows) {
        kx::test::ModDesc d;
        d.parts = {{}, {}};
        d.parts[1][0] = uint8_t(row.largestPart);
        d.parts[1][1] = uint8_t(row.largestPart >> 8);
        d.lodLow = 250;
        d.lodMid = 120;
        rModel* resource = model(d);
        uBaseModel unit;
        unit.setModel(resource);
        EXPECT_EQ(unit.getPartsDispSnapshotSize(), row.snapshotBytes) << row.largestPart;
        EXPECT_EQ(unit.mLODLowDist, 250.0f);
        EXPECT_EQ(unit.mLODMidDist, 120.0f);
        EXPECT_EQ(resource->getRefCount(), 2);
        unit.setModel(resource);
        EXPECT_EQ(resource->getRefCount(), 2) << "the same model again changes nothing";
        unit.setModel(nullptr);
        EXPECT_EQ(resource->getRefCount(), 1);
        EXPECT_EQ(unit.getMaterialNum(), 0u);
        EXPECT_EQ(unit.mLODLowDist, 1000.0f);
        EXPECT_EQ(unit.mLODMidDist, 3000.0f);
        EXPECT_EQ(unit.getPartsDispSnapshotSize(), 0u);
        resource->release();
    }
}

TEST_F(BaseModelUnit, MaterialsAreTheUnitsOwnCopies)
{
    for (uint32_t count : {2u, 5u}) {
        SCOPED_TRACE(count);
        kx::test::ModDesc d;
        d.materials.clear();
        for (uint32_t i = 0; i < count; ++i)
            d.materials.push_back("mat" + std::to_string(i));
        rModel* resource = model(d);
        uBaseModel unit;
        unit.setModel(resource);
        ASSERT_EQ(unit.getMaterialNum(), count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_NE(unit.getMaterial(i), nullptr);
            EXPECT_NE(unit.getMaterial(i), resource->getMaterial(i)) << "a copy, not the model's";
            EXPECT_TRUE(unit.getMaterial(i)->isKindOf(&nDraw::MaterialNull::DTI())) << "no material file";
        }

        // Material data replaces by name; an unknown name gets what its
        // lookup answers for unknown names.
        rMaterial* data = materials({"mat0", "mat1"});
        unit.setMaterialData(data);
        EXPECT_EQ(data->getRefCount(), 2);
        EXPECT_EQ(unit.getMaterial(0)->getKind(), data->getMaterial(0)->getKind());
        EXPECT_FALSE(unit.getMaterial(0)->isKindOf(&nDraw::MaterialNull::DTI()));
        EXPECT_NE(unit.getMaterial(0), data->getMaterial(0));
        EXPECT_FALSE(unit.getMaterial(1)->isKindOf(&nDraw::MaterialNull::DTI()));
        for (uint32_t i = 2; i < count; ++i)
            EXPECT_TRUE(unit.getMaterial(i)->isKindOf(&nDraw::MaterialNull::DTI())) << i;

        unit.setMaterialObject(new nDraw::MaterialNull, 0);
        EXPECT_TRUE(unit.getMaterial(0)->isKindOf(&nDraw::MaterialNull::DTI()));
        unit.setModel(nullptr);
        data->release();
        resource->release();
    }
}

TEST_F(BaseModelUnit, WorldMatrixSetsItsBitsAndTheBounds)
{
    kx::test::ModDesc d;
    d.sphere = {1, 0, 0, 2};
    d.boxMin = {-1, -1, -1};
    d.boxMax = {3, 1, 1};
    rModel* resource = model(d);
    uBaseModel unit;
    unit.setModel(resource);

    unit.updateWorldMatrix();
    EXPECT_EQ(unit.getDrawFlag() & (uBaseModel::DRAW_ROTATED | uBaseModel::DRAW_TRANSLATED), 0u);

    unit.mPos = {10.0f, 0.0f, 0.0f};
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    EXPECT_EQ(unit.getDrawFlag() & (uBaseModel::DRAW_ROTATED | uBaseModel::DRAW_TRANSLATED),
              uBaseModel::DRAW_TRANSLATED);
    EXPECT_FLOAT_EQ(unit.mBoundingSphere.x, 11.0f);
    EXPECT_FLOAT_EQ(unit.mBoundingSphere.w, 2.0f);
    EXPECT_FLOAT_EQ(unit.mBoundingOBB[3].x, 11.0f) << "box centre moved";
    EXPECT_FLOAT_EQ(unit.mBoundingOBB[4].x, 2.0f) << "half extent";
    EXPECT_FLOAT_EQ(unit.mLightReceivePos.x, 11.0f);

    unit.mScale = {1.0f, 3.0f, 2.0f};
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    EXPECT_EQ(unit.getDrawFlag() & uBaseModel::DRAW_ROTATED, uBaseModel::DRAW_ROTATED);
    EXPECT_FLOAT_EQ(unit.mBoundingSphere.w, 6.0f) << "radius by the largest scale";
    EXPECT_FLOAT_EQ(unit.mBoundingOBB[1].y, 3.0f) << "axis rows are the world rows";

    KxVector4 sphere;
    EXPECT_TRUE(unit.getBoundingSphere(&sphere));
    EXPECT_FLOAT_EQ(sphere.w, 6.0f);
    resource->setPath("model\\pl\\pl0000");
    EXPECT_STREQ(unit.getName(), "pl0000");
    unit.setModel(nullptr);
    EXPECT_FALSE(unit.getBoundingSphere(&sphere));
    resource->release();
}

TEST_F(BaseModelUnit, SortPositionFollowsTheTopAncestorsSphere)
{
    rModel* resource = model(kx::test::ModDesc());
    uBaseModel top, middle, child;
    top.setModel(resource);
    top.mBoundingSphere = {5.0f, 6.0f, 7.0f, 1.0f};
    middle.setParent(&top, -1);
    child.setParent(&middle, -1);
    child.mBoundingSphere = {1.0f, 2.0f, 3.0f, 1.0f};
    KxVector4 at;
    child.getSortPosition(&at);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.z, 7.0f);
    EXPECT_EQ(at.w, 0.0f);
    top.setModel(nullptr);
    child.getSortPosition(&at);
    EXPECT_EQ(at.x, 1.0f) << "an ancestor without a model has no sphere";
    child.setParent(nullptr, -1);
    middle.setParent(nullptr, -1);
    resource->release();
}

TEST(BaseModelViews, AUnitNotActiveReportsNoViews)
{
    uBaseModel unit;
    unit.mViewDraw = 3;
    unit.updateViewDraw();
    EXPECT_EQ(unit.getViewDraw(), 0u);
}

} // namespace
