#include "engine/collision/dynamic_sbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"

using dsc_file::DscDesc;
using dynamic_body_fixture::Owner;

namespace {

// The mesh of the skinning tests: a strip over four bones whose vertices
// use one to four weights, inverse binds that turn and move, vertex 0
// weighted (1, 0, 0.5, 0.5) so that blending stops after its first bone.
DscDesc skinnedStrip()
{
    DscDesc d = dsc_file::strip(12, 4, 2);
    for (uint32_t k = 0; k < 4; ++k)
        d.bones[k].invBind.setEulerTranslation({0.2f * float(k), 0.1f, -0.3f}, {0.5f, -float(k), 0.25f});
    const KxVector4 weights[] = {
        {1, 0, 0.5f, 0.5f}, {0.4f, 0.3f, 0.2f, 0.1f}, {0.6f, 0.4f, 0, 0}, {0.5f, 0.25f, 0.25f, 0}};
    for (uint32_t i = 0; i < d.positions.size(); ++i) {
        d.weights[i] = weights[i % 4];
        d.boneSets[i] = {uint8_t(i % 4), uint8_t((i + 1) % 4), uint8_t((i + 2) % 4), uint8_t((i + 3) % 4)};
        d.positions[i].y = 0.1f * float(i);
    }
    return d;
}

// The skinned position in double precision: each weighted bone's point
// p · inverse bind · joint matrix, blending up to the first zero weight.
KxVector3 reference(const rDynamicSbc& data, const uModel& model, uint32_t v)
{
    const KxVector4& p = data.mPositions[v];
    const float w[4] = {data.mWeights[v].x, data.mWeights[v].y, data.mWeights[v].z, data.mWeights[v].w};
    double out[3] = {};
    for (int k = 0; k < 4 && (k == 0 || w[k] != 0.0f); ++k) {
        const uint8_t bone = data.mBoneSets[v].mIndex[k];
        uint32_t joint = 0;
        while (data.mBoneMap[joint] != bone)
            ++joint;
        const KxMatrix44& inv = data.mBones[bone].mInvBind;
        const KxMatrix44& world = model.mJoints[model.mJointNumberTable[joint]].mWmat;
        const double in[4] = {p.x, p.y, p.z, p.w};
        double mid[4] = {};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                mid[c] += in[r] * inv.m[r][c];
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int r = 0; r < 4; ++r)
                sum += mid[r] * world.m[r][c];
            out[c] += w[k] * sum;
        }
    }
    return {float(out[0]), float(out[1]), float(out[2])};
}

void expectBoxContains(const cBVHCollision::Box& box, const KxVector4& p, const char* what)
{
    EXPECT_LE(box.min[0], p.x) << what;
    EXPECT_LE(box.min[1], p.y) << what;
    EXPECT_LE(box.min[2], p.z) << what;
    EXPECT_GE(box.max[0], p.x) << what;
    EXPECT_GE(box.max[1], p.y) << what;
    EXPECT_GE(box.max[2], p.z) << what;
}

} // namespace

// Four skinning ranges of a quarter each (the last takes the rest) plus the
// whole range; parts of up to 1000 triangles get one tree, larger ones four.
TEST(DynamicSbc, SplitsVerticesAndPartsForTheJobs)
{
    struct RangeCase {
        uint32_t quads;
        uDynamicSbc::JobRange ranges[5];
    };
    // 2 (quads + 1) vertices.
    const RangeCase ranges[] = {
        {0, {{0, 0}, {0, 0}, {0, 0}, {0, 2}, {0, 2}}},
        {2, {{0, 1}, {1, 2}, {2, 3}, {3, 6}, {0, 6}}},
        {4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}, {0, 10}}},
    };
    Owner owner(1);
    for (const RangeCase& c : ranges) {
        rDynamicSbc* data = dsc_file::load(dsc_file::strip(c.quads, 1, 1));
        ASSERT_NE(data, nullptr);
        uDynamicSbc body;
        body.setOwner(&owner.model, data);
        data->release();
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(body.getJobRange(i).mFirst, c.ranges[i].mFirst) << c.quads << " range " << i;
            EXPECT_EQ(body.getJobRange(i).mEnd, c.ranges[i].mEnd) << c.quads << " range " << i;
        }
        EXPECT_EQ(body.mSkinnedPositions.size(), 2 * (c.quads + 1));
    }
    // N = 3 gives three empty ranges.
    DscDesc three = dsc_file::strip(1, 1, 1);
    three.positions.pop_back();
    three.weights.pop_back();
    three.boneSets.pop_back();
    three.triangles.pop_back();
    three.parts[0].triangles = {0};
    rDynamicSbc* data = dsc_file::load(three);
    ASSERT_NE(data, nullptr);
    uDynamicSbc body;
    body.setOwner(&owner.model, data);
    data->release();
    EXPECT_EQ(body.getJobRange(2).mEnd, 0u);
    EXPECT_EQ(body.getJobRange(3).mFirst, 0u);
    EXPECT_EQ(body.getJobRange(3).mEnd, 3u);

    struct SlotCase {
        uint32_t elements;
        uint32_t slots;
        uint32_t first[4];
        uint32_t num[4];
    };
    const SlotCase slots[] = {
        {0, 1, {0}, {0}},
        {1000, 1, {0}, {1000}},
        {1001, 4, {0, 250, 500, 750}, {250, 250, 250, 251}},
        {4003, 4, {0, 1000, 2000, 3000}, {1000, 1000, 1000, 1003}},
    };
    for (const SlotCase& c : slots) {
        uDynamicSbc::cPartTreeInfo info;
        for (const auto& slot : info.mTree) {
            EXPECT_EQ(slot.mpBVH, nullptr);
            EXPECT_EQ(slot.mElementNum, 0u);
        }
        info.build(7, 3, 5000);
        info.build(7, 3, c.elements);
        EXPECT_EQ(info.mPartNo, 7u);
        ASSERT_EQ(info.mBVHNum, c.slots) << c.elements;
        for (uint32_t i = 0; i < 4; ++i) {
            const auto& slot = info.mTree[i];
            EXPECT_EQ(slot.mpBVH != nullptr, i < c.slots) << c.elements << " slot " << i;
            if (i >= c.slots)
                continue;
            EXPECT_EQ(slot.mEntryIndex, 3u);
            EXPECT_EQ(slot.mFirstElement, c.first[i]) << c.elements << " slot " << i;
            EXPECT_EQ(slot.mElementNum, c.num[i]) << c.elements << " slot " << i;
            EXPECT_EQ(slot.mpBVH->mPrimitiveNum, c.num[i]);
        }
    }
}

// Skinned vertices match a double-precision reference; every leaf box holds
// its triangle's corners with the margin, and the body box is the union of
// the shown parts' leaves.
TEST(DynamicSbc, SkinsAndRefitsAgainstAReference)
{
    Owner owner(4);
    rDynamicSbc* data = dsc_file::load(skinnedStrip());
    ASSERT_NE(data, nullptr);
    uDynamicSbc body;
    body.setOwner(&owner.model, data);
    data->release();
    body.mFlgMultiThread = false;
    body.update(true, true, true, true);
    ASSERT_TRUE(body.isUpdated());

    for (uint32_t v = 0; v < data->getVertexNum(); ++v) {
        const KxVector3 want = reference(*data, owner.model, v);
        const KxVector4& got = body.mSkinnedPositions[v];
        EXPECT_NEAR(got.x, want.x, 1e-4f) << v;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << v;
        EXPECT_NEAR(got.z, want.z, 1e-4f) << v;
        EXPECT_EQ(got.w, 0.0f);
    }

    KxVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t p = 0; p < body.getPartTreeNum(); ++p) {
        const auto& slot = body.getPartTree(p)->mTree[0];
        for (uint32_t e = 0; e < slot.mElementNum; ++e) {
            const rDynamicSbc::Triangle& t = data->mTriangles[data->mParts[p].mTriangles[e]];
            const cBVHCollision::Box& leaf = slot.mpElementBuf[e];
            for (uint16_t corner : t.mVertex) {
                const KxVector4& c = body.mSkinnedPositions[corner];
                expectBoxContains(leaf, c + KxVector4{1, 1, 1, 0}, "corner + margin");
                expectBoxContains(leaf, c - KxVector4{1, 1, 1, 0}, "corner - margin");
                lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
                hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
            }
        }
        const uint16_t first = data->mTriangles[data->mParts[p].mTriangles[0]].mVertex[0];
        expectBoxContains(slot.mpBVH->mRootBox, body.mSkinnedPositions[first], "root");
    }
    EXPECT_FLOAT_EQ(body.mBoxMin.x, lo.x - 1);
    EXPECT_FLOAT_EQ(body.mBoxMin.y, lo.y - 1);
    EXPECT_FLOAT_EQ(body.mBoxMax.z, hi.z + 1);
    EXPECT_EQ(body.mBoxMin.w, 0.0f);

    // A moved joint moves only the vertices it weighs on.
    const KxVector4 before = body.mSkinnedPositions[0];
    owner.pose(1, 0.0f, {100, 0, 0});
    body.update(true, true, true, true);
    EXPECT_EQ(std::memcmp(&before, &body.mSkinnedPositions[0], sizeof(before)), 0) << "vertex 0 uses bone 0 alone";
    const KxVector3 moved = reference(*data, owner.model, 1);
    EXPECT_NEAR(body.mSkinnedPositions[1].x, moved.x, 1e-4f);
    EXPECT_GT(body.mBoxMax.x, 50.0f);
}

// A part the owner hides is mirrored into the body's flags by move and then
// neither refitted nor counted in the body box; part numbers from 256 on
// never take part.
TEST(DynamicSbc, HiddenPartsStayOutOfRefitAndBox)
{
    Owner owner(2);
    DscDesc desc = dsc_file::strip(8, 2, 2);
    rDynamicSbc* data = dsc_file::load(desc);
    ASSERT_NE(data, nullptr);
    uDynamicSbc body;
    body.setOwner(&owner.model, data);
    data->release();
    body.mFlgMultiThread = false;
    owner.model.setAllParts(true);
    owner.model.setPartsDisp(false, 1);
    body.move();
    EXPECT_TRUE(body.mFlgPartsActive[0]);
    EXPECT_FALSE(body.mFlgPartsActive[1]);
    body.update(true, true, true, true);
    const cBVHCollision& hidden = *body.getPartTree(1)->mTree[0].mpBVH;
    EXPECT_EQ(hidden.mpNodes0, nullptr) << "never refitted";
    const float partOneX = body.mSkinnedPositions[body.mSkinnedPositions.size() - 1].x;
    EXPECT_LT(body.mBoxMax.x, partOneX) << "the box ends with part 0";

    owner.model.setPartsDisp(true, 1);
    body.move();
    body.update(true, true, true, true);
    EXPECT_NE(hidden.mpNodes0, nullptr);
    EXPECT_GE(body.mBoxMax.x, partOneX);

    // Part numbers 256 and up have no flag.
    desc.parts[1].partNo = 300;
    data = dsc_file::load(desc);
    ASSERT_NE(data, nullptr);
    uDynamicSbc high;
    high.setOwner(&owner.model, data);
    data->release();
    high.mFlgMultiThread = false;
    high.update(true, true, true, true);
    EXPECT_EQ(high.getPartTree(1)->mTree[0].mpBVH->mpNodes0, nullptr);
    EXPECT_LT(high.mBoxMax.x, partOneX);
}

// The owner decides the body's life: no data without a model resource or
// "dsc"; the data found under the model's path through the resource system;
// registered on build; released when the owner dies or the body is killed
// (Fix keeps the body alive, not its data).
TEST(DynamicSbc, OwnerAndDataLifecycle)
{
    sResource resources;
    sCollision system;
    sCollision::cSbcSkinMesh& registry = system.getDynamicRegistry();

    uDynamicSbc body;
    body.setOwner(nullptr, nullptr);
    EXPECT_EQ(body.getOwner(), nullptr);
    uModel bare;
    body.setOwner(&bare, nullptr);
    EXPECT_EQ(body.getOwner(), &bare) << "no model resource: kept, nothing loaded";
    EXPECT_EQ(body.mpStaticData, nullptr);

    Owner owner(2);
    owner.model.getModel()->setPath("chara\\pl0000\\pl0000");
    body.setOwner(&owner.model, nullptr);
    EXPECT_EQ(body.getOwner(), nullptr) << "no \"dsc\" under the path";
    EXPECT_EQ(registry.getRegisteredNum(), 0u);

    hull_file::Bytes bytes = dsc_file::strip(4, 2, 1).build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    cResource* loaded = resources.createResource(&stream, &rDynamicSbc::DTI(), "chara\\pl0000\\pl0000", 0);
    ASSERT_NE(loaded, nullptr);
    body.setOwner(&owner.model, nullptr);
    ASSERT_EQ(body.mpStaticData, loaded);
    EXPECT_EQ(body.getOwner(), &owner.model);
    ASSERT_NE(body.getRegisterInfo(), nullptr);
    body.setState(cUnit::STATE_ACTIVE);
    body.setMove(true);
    EXPECT_FALSE(body.isCollidable()) << "not updated yet";
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 1u);
    EXPECT_TRUE(body.isCollidable());
    EXPECT_NE(body.getRegisterInfo()->mpLeaf, nullptr) << "a leaf in the update that registered it";
    EXPECT_TRUE(system.isDynamicSbcInBox({0, -1, 0}, {1, 1, 1}));
    EXPECT_FALSE(system.isDynamicSbcInBox({500, 500, 500}, {501, 501, 501}));

    owner.model.setState(cUnit::STATE_DYING);
    body.move();
    EXPECT_EQ(body.getOwner(), nullptr);
    EXPECT_EQ(body.mpStaticData, nullptr);
    EXPECT_EQ(body.getRegisterInfo(), nullptr);
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 0u);
    EXPECT_FALSE(system.isDynamicSbcInBox({0, -1, 0}, {1, 1, 1}));

    owner.model.setState(cUnit::STATE_ACTIVE);
    body.setOwner(&owner.model, nullptr);
    body.setFix(true);
    body.kill();
    EXPECT_EQ(body.getState(), uint32_t(cUnit::STATE_ACTIVE));
    EXPECT_EQ(body.mpStaticData, nullptr);
    body.setFix(false);
    body.setOwner(&owner.model, nullptr);
    body.kill();
    EXPECT_EQ(body.getState(), uint32_t(cUnit::STATE_DYING));
    system.move();
    EXPECT_EQ(registry.getRegisteredNum(), 0u);
    loaded->release();
}

// The group property takes an index and reads back the mask; the part flags
// are an indexed array of 256; the owner property runs setOwner.
TEST(DynamicSbc, Properties)
{
    uDynamicSbc body;
    KxPropertyList list;
    body.registerProperties(&list);
    const KxProperty* group = list.find("mSbcGroup");
    ASSERT_NE(group, nullptr);
    struct Case {
        uint32_t index;
        uint32_t mask;
    };
    for (const Case& c : {Case{0, 1}, Case{3, 8}, Case{31, 0x80000000u}, Case{32, 1}, Case{1000, 1}}) {
        group->setU32(c.index);
        EXPECT_EQ(group->getU32(), c.mask) << c.index;
    }
    ASSERT_NE(list.find("mSbcType"), nullptr);
    EXPECT_EQ(list.find("mSbcType")->getU32(), 0xFFFFFFFFu);
    const KxProperty* parts = list.find("mFlgPartsActive");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->getCount(), 256u);
    EXPECT_NE(list.find("mFlgMultiThread"), nullptr);
    EXPECT_NE(list.find("mpStaticData"), nullptr);

    Owner owner(1);
    rDynamicSbc* data = dsc_file::load(dsc_file::strip(1, 1, 1));
    ASSERT_NE(data, nullptr);
    list.find("mpStaticData")->setData(data);
    EXPECT_EQ(body.mpStaticData, data);
    data->release();
    list.find("mpOwner")->setData(&owner.model);
    EXPECT_EQ(body.getOwner(), &owner.model) << "owner without a model path: kept";

    // A smaller mesh set on a built body: nothing built on the old one is
    // used with the new one's tables.
    rDynamicSbc* large = dsc_file::load(dsc_file::strip(40, 1, 3));
    ASSERT_NE(large, nullptr);
    body.setOwner(&owner.model, large);
    large->release();
    rDynamicSbc* small = dsc_file::load(dsc_file::strip(1, 1, 1));
    ASSERT_NE(small, nullptr);
    list.find("mpStaticData")->setData(small);
    small->release();
    body.mFlgMultiThread = false;
    body.update(true, true, true, true);
    EXPECT_EQ(body.getPartTreeNum(), 0u);
    EXPECT_GT(body.mBoxMin.x, body.mBoxMax.x) << "an empty box until built again";
    body.build();
    body.update(true, true, true, true);
    EXPECT_EQ(body.getPartTreeNum(), 1u);
    EXPECT_LE(body.mBoxMin.x, body.mBoxMax.x);
}
