// Skinning and refit of one collision body of 50k vertices and 80k
// triangles (one part, so four trees of 20k) on 1 and 4 job threads, and the
// refit alone against Bullet's btBvhTriangleMeshShape::refitTree over the
// same skinned triangles.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <optional>

#include "engine/collision/dynamic_sbc.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/dynamic_body_fixture.h"

namespace {

constexpr uint32_t kColumns = 250;
constexpr uint32_t kRows = 200;
constexpr uint32_t kTriangles = 80000;
constexpr uint32_t kBones = 4;

// A 250 x 200 vertex grid over four bones (joint numbers 10-13), each
// vertex weighted on two of them; its first 80k triangles form one part.
rDynamicSbc* makeMesh()
{
    auto* data = new rDynamicSbc;
    for (uint32_t r = 0; r < kRows; ++r) {
        for (uint32_t c = 0; c < kColumns; ++c) {
            data->mPositions.push_back({float(c) * 0.1f, float((c * 7 + r * 3) % 11) * 0.01f, float(r) * 0.1f, 1.0f});
            data->mWeights.push_back({0.7f, 0.3f, 0.0f, 0.0f});
            data->mBoneSets.push_back({{uint8_t(c % kBones), uint8_t((r + 1) % kBones), 0, 0}});
        }
    }
    for (uint32_t r = 0; r + 1 < kRows && data->mTriangles.size() < kTriangles; ++r) {
        for (uint32_t c = 0; c + 1 < kColumns && data->mTriangles.size() < kTriangles; ++c) {
            const auto v = [](uint32_t row, uint32_t col) { return uint16_t(row * kColumns + col); };
            data->mTriangles.push_back({{v(r, c), v(r + 1, c), v(r, c + 1)}, 0});
            data->mTriangles.push_back({{v(r, c + 1), v(r + 1, c), v(r + 1, c + 1)}, 0});
        }
    }
    data->mBones.resize(kBones);
    for (uint32_t k = 0; k < kBones; ++k) {
        data->mBones[k].mInvBind.setRow(3, {0.0f, -float(k), 0.0f, 1.0f});
        data->mBoneMap[10 + k] = uint8_t(k);
    }
    data->mAttributes.resize(1);
    data->mParts.resize(1);
    for (uint32_t t = 0; t < data->getTriangleNum(); ++t)
        data->mParts[0].mTriangles.push_back(t);
    return data;
}

struct Scene {
    dynamic_body_fixture::Owner owner{kBones};
    uDynamicSbc body;

    Scene()
    {
        rDynamicSbc* data = makeMesh();
        body.setOwner(&owner.model, data);
        data->release();
    }
};

void BM_SkinAndRefit(benchmark::State& state)
{
    sMain main;
    main.setJobThreadNum(uint32_t(state.range(0)));
    main.updateFrameTimer();
    Scene scene;
    scene.body.mFlgMultiThread = true;
    float yaw = 0.0f;
    for (auto _ : state) {
        scene.owner.pose(1, yaw += 0.01f, {1, 2, 3});
        scene.body.update(true, true, true, true);
        benchmark::DoNotOptimize(scene.body.mBoxMax);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_SkinAndRefit)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The trees' refit: leaf boxes from the skinned corners, then the nodes.
void BM_RefitOurs(benchmark::State& state)
{
    Scene scene;
    scene.body.mFlgMultiThread = false;
    scene.body.update(true, true, true, true);
    for (auto _ : state) {
        scene.body.update(false, true, false, false);
        benchmark::DoNotOptimize(scene.body.getPartTree(0)->mTree[0].mpBVH->mpNodes0);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_RefitOurs)->Unit(benchmark::kMicrosecond);

// Bullet's quantized tree over the same skinned triangles, refitted whole.
void BM_RefitBullet(benchmark::State& state)
{
    Scene scene;
    scene.body.mFlgMultiThread = false;
    scene.body.update(true, true, true, true);
    const rDynamicSbc& data = *scene.body.mpStaticData;
    std::vector<int> indices;
    for (const rDynamicSbc::Triangle& t : data.mTriangles)
        indices.insert(indices.end(), {t.mVertex[0], t.mVertex[1], t.mVertex[2]});
    btIndexedMesh mesh;
    mesh.m_numTriangles = int(data.getTriangleNum());
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = int(scene.body.mSkinnedPositions.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(scene.body.mSkinnedPositions.data());
    mesh.m_vertexStride = sizeof(KxVector4);
    mesh.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray array;
    array.addIndexedMesh(mesh, PHY_INTEGER);
    btBvhTriangleMeshShape shape(&array, true, true);
    const btVector3 min(scene.body.mBoxMin.x, scene.body.mBoxMin.y, scene.body.mBoxMin.z);
    const btVector3 max(scene.body.mBoxMax.x, scene.body.mBoxMax.y, scene.body.mBoxMax.z);
    for (auto _ : state) {
        shape.refitTree(min, max);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_RefitBullet)->Unit(benchmark::kMicrosecond);

} // namespace
