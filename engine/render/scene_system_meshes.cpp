// The scene's built-in meshes: a screen quad and spheres used as light and
// shadow volumes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/render/input_layout.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader2_resource.h"
#include "engine/render/shader_system.h"
#include "engine/render/vertex_buffer.h"

namespace {

using Vec3 = std::array<float, 3>;
using Triangle = std::array<Vec3, 3>;

constexpr uint32_t kSphereLayoutObject = 42;
constexpr float kPi = 3.14159265358979f;

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 normalized(const Vec3& v)
{
    const float length = std::sqrt(dot(v, v));
    return length > 0.0f ? Vec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

Vec3 midpoint(const Vec3& a, const Vec3& b)
{
    return {0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1]), 0.5f * (a[2] + b[2])};
}

// Each triangle into four; the new corners pushed to the unit sphere when
// asked (the cube sphere is pushed once at the end instead).
std::vector<Triangle> split(const std::vector<Triangle>& in, bool push)
{
    std::vector<Triangle> out;
    out.reserve(in.size() * 4);
    for (const Triangle& t : in) {
        Vec3 ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
        if (push) {
            ab = normalized(ab);
            bc = normalized(bc);
            ca = normalized(ca);
        }
        out.push_back({t[0], ab, ca});
        out.push_back({ab, t[1], bc});
        out.push_back({ca, bc, t[2]});
        out.push_back({ab, bc, ca});
    }
    return out;
}

// All triangles wound the same way seen from outside.
void orient(std::vector<Triangle>& triangles)
{
    for (Triangle& t : triangles) {
        const Vec3 centre = {t[0][0] + t[1][0] + t[2][0], t[0][1] + t[1][1] + t[2][1], t[0][2] + t[1][2] + t[2][2]};
        if (dot(cross(sub(t[1], t[0]), sub(t[2], t[0])), centre) < 0.0f)
            std::swap(t[1], t[2]);
    }
}

std::vector<Triangle> octahedron(uint32_t splits)
{
    std::vector<Triangle> triangles;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? -1.0f : 1.0f, y = (i & 2) ? -1.0f : 1.0f, z = (i & 4) ? -1.0f : 1.0f;
        triangles.push_back({Vec3{x, 0, 0}, Vec3{0, y, 0}, Vec3{0, 0, z}});
    }
    orient(triangles);
    for (uint32_t i = 0; i < splits; ++i)
        triangles = split(triangles, true);
    return triangles;
}

void put(float* out, const Vec3& v)
{
    std::memcpy(out, v.data(), sizeof(float) * 3);
}

// Longitude along u, latitude along v; the tangent follows u.
sScene::MeshVertex mappedVertex(const Vec3& p)
{
    sScene::MeshVertex v{};
    put(v.mPosition, p);
    put(v.mNormal, p);
    const Vec3 east = std::abs(p[0]) + std::abs(p[2]) > 1e-6f ? normalized(Vec3{-p[2], 0.0f, p[0]}) : Vec3{1, 0, 0};
    put(v.mTangent, east);
    v.mTangent[3] = 1.0f;
    v.mUV[0] = 0.5f + std::atan2(p[2], p[0]) / (2.0f * kPi);
    v.mUV[1] = std::acos(std::clamp(p[1], -1.0f, 1.0f)) / kPi;
    return v;
}

std::vector<sScene::MeshVertex> cubeSphere()
{
    std::vector<sScene::MeshVertex> vertices;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            // The face's plane: normal n, in-face axes u and w.
            Vec3 n{}, u{}, w{};
            n[axis] = sign;
            u[(axis + 1) % 3] = 1.0f;
            w[(axis + 2) % 3] = 1.0f;
            auto corner = [&](float a, float b) {
                return Vec3{n[0] + a * u[0] + b * w[0], n[1] + a * u[1] + b * w[1], n[2] + a * u[2] + b * w[2]};
            };
            std::vector<Triangle> face = {{corner(-1, -1), corner(1, -1), corner(1, 1)},
                                          {corner(-1, -1), corner(1, 1), corner(-1, 1)}};
            orient(face);
            for (int i = 0; i < 4; ++i)
                face = split(face, false);
            for (const Triangle& t : face) {
                const Triangle pushed = {normalized(t[0]), normalized(t[1]), normalized(t[2])};
                const Vec3 normal = normalized(cross(sub(pushed[1], pushed[0]), sub(pushed[2], pushed[0])));
                // The face's u axis made square to the triangle.
                const float along = dot(u, normal);
                const Vec3 tangent =
                    normalized(Vec3{u[0] - along * normal[0], u[1] - along * normal[1], u[2] - along * normal[2]});
                for (int k = 0; k < 3; ++k) {
                    sScene::MeshVertex v{};
                    put(v.mPosition, pushed[k]);
                    put(v.mNormal, normal);
                    put(v.mTangent, tangent);
                    v.mTangent[3] = 1.0f;
                    v.mUV[0] = 0.5f * (dot(t[k], u) + 1.0f);
                    v.mUV[1] = 0.5f * (dot(t[k], w) + 1.0f);
                    vertices.push_back(v);
                }
            }
        }
    }
    return vertices;
}

// Element i of a layout takes its values from source slot s; this places
// one vector where encodeElement looks for it.
void encodeVector(const nDraw::InputLayout& layout, uint8_t* vertex, uint32_t element, const float* vector)
{
    const nDraw::ElementDesc& e = layout.getElements()[element];
    const uint32_t type = e.getType();
    const uint32_t start = e.getSlot() * (type == 11 || type == 12 ? 3 : type == 14 ? 4 : 1);
    float values[16 * 4 + 4] = {};
    std::memcpy(values + start, vector, sizeof(float) * 4);
    layout.encodeElement(vertex, element, values);
}

} // namespace

std::vector<sScene::MeshVertex> sScene::buildSphereVertices(uint32_t mesh)
{
    std::vector<MeshVertex> vertices;
    switch (mesh) {
        case MESH_MAPPED_SPHERE3:
        case MESH_MAPPED_SPHERE2:
        case MESH_PLAIN_SPHERE:
            for (const Triangle& t : octahedron(mesh == MESH_MAPPED_SPHERE3 ? 2 : 1)) {
                for (const Vec3& p : t) {
                    MeshVertex v = mappedVertex(p);
                    if (mesh == MESH_PLAIN_SPHERE) {
                        v = MeshVertex{};
                        put(v.mPosition, p);
                    }
                    vertices.push_back(v);
                }
            }
            break;
        case MESH_CUBE_SPHERE:
            vertices = cubeSphere();
            break;
        default:
            break;
    }
    return vertices;
}

void sScene::createMeshes()
{
    // The quad: x, y, z, colour, u, v.
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    constexpr uint32_t kQuadStride = 24;
    uint8_t quadBytes[4 * kQuadStride];
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t* out = quadBytes + i * kQuadStride;
        const uint32_t white = 0xFFFFFFFF;
        std::memcpy(out, quad[i], 12);
        std::memcpy(out + 12, &white, 4);
        std::memcpy(out + 16, quad[i] + 3, 8);
    }
    mpMeshes[MESH_SCREEN_QUAD] = new nDraw::VertexBuffer(sizeof(quadBytes), nDraw::USAGE_STATIC, quadBytes);
    mMeshVertexNum[MESH_SCREEN_QUAD] = 4;
    mMeshStride[MESH_SCREEN_QUAD] = kQuadStride;

    const sShader2* shaders = sShader2::mpInstance;
    const auto* layout =
        shaders && shaders->getObjectNum() > kSphereLayoutObject &&
                shaders->getObject(kSphereLayoutObject)->getKind() == rShader2::KIND_INPUT_LAYOUT
            ? reinterpret_cast<const nDraw::InputLayout*>(shaders->getDefaults()[kSphereLayoutObject].mValue)
            : nullptr;
    if (!layout || !layout->isValid() || layout->getStride() == 0)
        return;
    const uint32_t stride = layout->getStride();
    const uint32_t elements = uint32_t(layout->getElements().size());
    for (uint32_t mesh = MESH_MAPPED_SPHERE3; mesh < kMeshCount; ++mesh) {
        const std::vector<MeshVertex> vertices = buildSphereVertices(mesh);
        std::vector<uint8_t> bytes(vertices.size() * stride);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const MeshVertex& v = vertices[i];
            uint8_t* out = bytes.data() + i * stride;
            // Elements are known by their place in the declaration:
            // position, normal, tangent, binormal, then texture coordinates.
            for (uint32_t e = 0; e < elements; ++e) {
                float vector[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                const bool plain = mesh == MESH_PLAIN_SPHERE;
                if (e == 0)
                    std::memcpy(vector, v.mPosition, 12);
                else if (e == 1 && !plain)
                    std::memcpy(vector, v.mNormal, 12);
                else if (e == 2 && !plain)
                    std::memcpy(vector, v.mTangent, 16);
                else if (e == 4 && !plain)
                    std::memcpy(vector, v.mUV, 8);
                encodeVector(*layout, out, e, vector);
            }
        }
        mpMeshes[mesh] = new nDraw::VertexBuffer(uint32_t(bytes.size()), nDraw::USAGE_STATIC, bytes.data());
        mMeshVertexNum[mesh] = uint32_t(vertices.size());
        mMeshStride[mesh] = stride;
    }
}

void sScene::releaseMeshes()
{
    for (uint32_t mesh = 0; mesh < kMeshCount; ++mesh) {
        if (mpMeshes[mesh])
            mpMeshes[mesh]->release();
        mpMeshes[mesh] = nullptr;
        mMeshVertexNum[mesh] = 0;
        mMeshStride[mesh] = 0;
    }
}
