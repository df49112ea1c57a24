#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

float length(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(SceneMeshes, SpheresHaveTheirCountsUnitPositionsAndOutwardTriangles)
{
    struct Case {
        uint32_t mesh;
        size_t vertices;
        bool mapped;
    };
    const Case cases[] = {{sScene::MESH_MAPPED_SPHERE3, 384, true},
                          {sScene::MESH_CUBE_SPHERE, 9216, false},
                          {sScene::MESH_MAPPED_SPHERE2, 96, true},
                          {sScene::MESH_PLAIN_SPHERE, 96, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        const std::vector<sScene::MeshVertex> vertices = sScene::buildSphereVertices(c.mesh);
        ASSERT_EQ(vertices.size(), c.vertices);
        for (size_t i = 0; i < vertices.size(); i += 3) {
            const float* a = vertices[i].mPosition;
            const float* b = vertices[i + 1].mPosition;
            const float* d = vertices[i + 2].mPosition;
            for (const float* p : {a, b, d})
                ASSERT_NEAR(length(p), 1.0f, 1e-5f);
            // Seen from outside every triangle turns the same way.
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            ASSERT_GT(n[0] * (a[0] + b[0] + d[0]) + n[1] * (a[1] + b[1] + d[1]) + n[2] * (a[2] + b[2] + d[2]), 0.0f);
        }
        for (const sScene::MeshVertex& v : vertices) {
            if (c.mesh == sScene::MESH_PLAIN_SPHERE) {
                EXPECT_EQ(length(v.mNormal), 0.0f);
                continue;
            }
            EXPECT_NEAR(length(v.mNormal), 1.0f, 1e-5f);
            EXPECT_NEAR(length(v.mTangent), 1.0f, 1e-5f);
            EXPECT_NEAR(v.mTangent[0] * v.mNormal[0] + v.mTangent[1] * v.mNormal[1] + v.mTangent[2] * v.mNormal[2],
                        0.0f, 1e-5f);
            for (float uv : v.mUV) {
                EXPECT_GE(uv, 0.0f);
                EXPECT_LE(uv, 1.0f);
            }
            if (c.mapped) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(v.mNormal[k], v.mPosition[k]);
            }
        }
    }
    EXPECT_TRUE(sScene::buildSphereVertices(sScene::MESH_SCREEN_QUAD).empty());
}

class SceneMeshBuffers : public kx::test::RenderFixture {};

TEST_F(SceneMeshBuffers, QuadCornersAreMadeWithTheSceneAndSpheresNeedTheLayout)
{
    auto scene = std::make_unique<sScene>(16);
    nDraw::VertexBuffer* quad = scene->getMesh(sScene::MESH_SCREEN_QUAD);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(scene->getMeshVertexNum(sScene::MESH_SCREEN_QUAD), 4u);
    EXPECT_EQ(scene->getMeshStride(sScene::MESH_SCREEN_QUAD), 24u);
    const auto* bytes = static_cast<const uint8_t*>(quad->lock(0));
    ASSERT_NE(bytes, nullptr);
    const float expected[4][5] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        float position[3], uv[2];
        uint32_t colour = 0;
        std::memcpy(position, bytes + 24 * i, 12);
        std::memcpy(&colour, bytes + 24 * i + 12, 4);
        std::memcpy(uv, bytes + 24 * i + 16, 8);
        EXPECT_EQ(colour, 0xFFFFFFFFu);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(position[k], expected[i][k]);
        EXPECT_EQ(uv[0], expected[i][3]);
        EXPECT_EQ(uv[1], expected[i][4]);
    }
    quad->unlock();
    // No shader package here, so no layout for the spheres.
    EXPECT_EQ(scene->getMesh(sScene::MESH_MAPPED_SPHERE3), nullptr);
    EXPECT_EQ(scene->getMeshVertexNum(sScene::MESH_CUBE_SPHERE), 0u);
    EXPECT_EQ(scene->getMesh(sScene::kMeshCount), nullptr);
}

TEST_F(SceneMeshBuffers, SpheresFillTheKnownElementsOfThePackageLayout)
{
    // Six float4 elements: position, normal, tangent, binormal, texture
    // coordinates and one the meshes do not know.
    kx::test::ShaderPackageBuilder b;
    b.padTo(42);
    ASSERT_EQ(b.layout("SphereLayout", 6), 42u);
    auto shaders = std::make_unique<sShader2>(b.build(), false);
    auto scene = std::make_unique<sScene>(16);
    for (uint32_t mesh : {sScene::MESH_MAPPED_SPHERE2, sScene::MESH_PLAIN_SPHERE}) {
        SCOPED_TRACE(mesh);
        const std::vector<sScene::MeshVertex> vertices = sScene::buildSphereVertices(mesh);
        nDraw::VertexBuffer* buffer = scene->getMesh(mesh);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(scene->getMeshVertexNum(mesh), vertices.size());
        ASSERT_EQ(scene->getMeshStride(mesh), 96u);
        const auto* bytes = static_cast<const uint8_t*>(buffer->lock(0));
        ASSERT_NE(bytes, nullptr);
        const bool plain = mesh == sScene::MESH_PLAIN_SPHERE;
        for (size_t i = 0; i < vertices.size(); ++i) {
            float got[6][4];
            std::memcpy(got, bytes + 96 * i, sizeof(got));
            const sScene::MeshVertex& v = vertices[i];
            const float expected[6][4] = {
                {v.mPosition[0], v.mPosition[1], v.mPosition[2], 1},
                {plain ? 0 : v.mNormal[0], plain ? 0 : v.mNormal[1], plain ? 0 : v.mNormal[2], 1},
                {plain ? 0 : v.mTangent[0], plain ? 0 : v.mTangent[1], plain ? 0 : v.mTangent[2], 1},
                {0, 0, 0, 1},
                {plain ? 0 : v.mUV[0], plain ? 0 : v.mUV[1], 0, 1},
                {0, 0, 0, 1}};
            for (int e = 0; e < 6; ++e)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(got[e][k], expected[e][k]) << "vertex " << i << " element " << e << " component " << k;
        }
        buffer->unlock();
    }
    scene.reset();
    shaders.reset();
}

} // namespace
