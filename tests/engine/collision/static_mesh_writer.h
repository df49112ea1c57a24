#pragma once
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/collision_resource.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"

// Test-only writers of static collision files: little-endian byte buffers
// of "BVHC" tree blocks and "sbc" meshes, and small tree builders over leaf
// boxes.
namespace static_mesh {

using Box = cBVHCollision::Box;

struct Bytes {
    std::vector<uint8_t> data;

    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    void box(const Box& b)
    {
        for (float f : b.min)
            f32(f);
        for (float f : b.max)
            f32(f);
    }
    void append(const Bytes& o) { data.insert(data.end(), o.data.begin(), o.data.end()); }
    void putU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = uint8_t(v >> (8 * i));
    }
    void putU16(size_t at, uint16_t v)
    {
        data[at] = uint8_t(v);
        data[at + 1] = uint8_t(v >> 8);
    }
};

// A reader over a copy of the bytes.
struct Source {
    explicit Source(const std::vector<uint8_t>& bytes)
        : copy(bytes.empty() ? std::vector<uint8_t>(1) : bytes),
          stream(copy.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ), reader(&stream, 4096)
    {}
    std::vector<uint8_t> copy;
    KxMemoryStream stream;
    KxStreamReader reader;
};

inline Box unite(const Box& a, const Box& b)
{
    Box r;
    for (int i = 0; i < 4; ++i) {
        r.min[i] = std::min(a.min[i], b.min[i]);
        r.max[i] = std::max(a.max[i], b.max[i]);
    }
    return r;
}

inline std::vector<Box> randomBoxes(uint32_t n, uint32_t seed, float world = 100.0f, float size = 6.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0.0f, world), ext(0.1f, size);
    std::vector<Box> boxes(n);
    for (Box& b : boxes) {
        for (int a = 0; a < 3; ++a) {
            b.min[a] = pos(rng);
            b.max[a] = b.min[a] + ext(rng);
        }
        b.min[3] = b.max[3] = 0.0f;
    }
    return boxes;
}

// Child of a node under construction: a node index or a leaf number.
struct Child {
    bool node;
    uint32_t index;
    Box box;
};

// Splits the leaves at the median of the widest axis into `width` groups,
// recursively; nodes are numbered in creation order, the root first.
struct TreeShape {
    struct Node {
        std::vector<Child> children;
    };
    std::vector<Node> nodes;
    Box root{};

    Child build(const std::vector<Box>& boxes, std::vector<uint32_t> leaves, uint32_t width)
    {
        if (leaves.size() == 1)
            return {false, leaves[0], boxes[leaves[0]]};
        const uint32_t index = uint32_t(nodes.size());
        nodes.emplace_back();
        Box all = boxes[leaves[0]];
        for (uint32_t l : leaves)
            all = unite(all, boxes[l]);
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (all.max[a] - all.min[a] > all.max[axis] - all.min[axis])
                axis = a;
        std::sort(leaves.begin(), leaves.end(), [&](uint32_t x, uint32_t y) {
            return boxes[x].min[axis] + boxes[x].max[axis] < boxes[y].min[axis] + boxes[y].max[axis];
        });
        const uint32_t groups = std::min<uint32_t>(width, uint32_t(leaves.size()));
        std::vector<Child> children;
        for (uint32_t g = 0; g < groups; ++g) {
            const size_t from = leaves.size() * g / groups, to = leaves.size() * (g + 1) / groups;
            children.push_back(build(boxes, std::vector<uint32_t>(leaves.begin() + from, leaves.begin() + to), width));
        }
        nodes[index].children = children;
        return {true, index, all};
    }

    static TreeShape of(const std::vector<Box>& boxes, uint32_t width)
    {
        TreeShape t;
        std::vector<uint32_t> leaves(boxes.size());
        for (uint32_t i = 0; i < leaves.size(); ++i)
            leaves[i] = i;
        const Child top = t.build(boxes, leaves, width);
        t.root = top.box;
        if (!top.node) // a single leaf still needs a node above it
            t.nodes.push_back({{top}});
        return t;
    }
};

inline void blockHeader(Bytes& out, uint32_t kind, const Box& root, uint32_t count)
{
    out.u32(cBVHCollision::kMagic);
    out.u32(cBVHCollision::kVersion);
    out.u32(kind);
    out.u32(0);
    out.box(root);
    out.u32(count);
    out.zeros(12);
}

// Kind-2 block: 80-byte two-child nodes.
inline Bytes twoChildBlock(const TreeShape& t)
{
    Bytes out;
    blockHeader(out, 2, t.root, uint32_t(t.nodes.size()));
    for (const auto& n : t.nodes) {
        uint8_t flags = 0;
        uint16_t child[2] = {0, 0};
        Box box[2] = {};
        for (uint32_t i = 0; i < n.children.size(); ++i) {
            flags |= uint8_t(n.children[i].node ? 1u << i : 4u << i);
            child[i] = uint16_t(n.children[i].index);
            box[i] = n.children[i].box;
        }
        out.box(box[0]);
        out.box(box[1]);
        out.u16(child[0]);
        out.u16(child[1]);
        out.u8(flags);
        out.zeros(11);
    }
    return out;
}

// Kind-1 block: 112-byte four-wide nodes with the flags byte repeated.
inline Bytes fourWideBlock(const TreeShape& t)
{
    Bytes out;
    blockHeader(out, 1, t.root, uint32_t(t.nodes.size()));
    for (const auto& n : t.nodes) {
        uint32_t flags = 0;
        uint16_t child[4] = {};
        Box box[4] = {};
        for (uint32_t i = 0; i < n.children.size(); ++i) {
            flags |= n.children[i].node ? 1u << i : 0x10u << i;
            child[i] = uint16_t(n.children[i].index);
            box[i] = n.children[i].box;
        }
        out.u32(flags * 0x01010101u);
        for (uint16_t c : child)
            out.u16(c);
        out.u32(0);
        for (int side = 0; side < 2; ++side)
            for (int a = 0; a < 3; ++a)
                for (const Box& b : box)
                    out.f32(side ? b.max[a] : b.min[a]);
    }
    return out;
}

// Kind 0: the run-time tree built over the boxes, which it keeps.
struct LinkedTree {
    std::vector<Box> boxes;

    void assemble(const std::vector<Box>& leafBoxes, cBVHCollision* tree)
    {
        boxes = leafBoxes;
        KxVector3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const Box& b : boxes) {
            min = {std::min(min.x, b.min[0]), std::min(min.y, b.min[1]), std::min(min.z, b.min[2])};
            max = {std::max(max.x, b.max[0]), std::max(max.y, b.max[1]), std::max(max.z, b.max[2])};
        }
        tree->release();
        tree->setPrimitiveCount(uint32_t(boxes.size()), true, true);
        tree->build(min, max, boxes.data(), false);
    }
};

inline bool loadTree(cBVHCollision& tree, const Bytes& block)
{
    Source src(block.data);
    return tree.load(src.reader, nullptr);
}

} // namespace static_mesh

namespace static_mesh {

// A grid block: items[x + z * nx] are the items of cell (x, z).
struct GridFile {
    KxAABB bounds{{0, 0, 0}, {1, 1, 1}};
    uint32_t nx = 1, nz = 1;
    uint8_t kind = 0;
    bool compiled = true;
    std::vector<std::vector<uint32_t>> items;

    Bytes build() const
    {
        Bytes b;
        b.u32(0x6F637267);
        b.u32(0x77C09C94);
        b.box({{bounds.minpos.x, bounds.minpos.y, bounds.minpos.z, 0},
               {bounds.maxpos.x, bounds.maxpos.y, bounds.maxpos.z, 0}});
        b.u16(uint16_t(nx));
        b.u16(uint16_t(nz));
        b.u8(kind);
        b.u8(compiled ? 1 : 0);
        const auto item = [&](uint32_t v) { kind == 0 ? b.u32(v) : b.u16(uint16_t(v)); };
        if (compiled) {
            uint32_t first = 0;
            for (uint32_t c = 0; c < nx * nz; ++c) {
                const uint32_t n = c < items.size() ? uint32_t(items[c].size()) : 0;
                b.u16(uint16_t(n));
                b.u16(0);
                b.u32(first);
                first += n;
            }
            b.u32(kind == 2 ? 0 : first);
            for (uint32_t c = 0; kind != 2 && c < items.size(); ++c)
                for (uint32_t v : items[c])
                    item(v);
        } else if (kind != 2) {
            for (uint32_t x = 0; x < nx; ++x) {
                for (uint32_t z = 0; z < nz; ++z) {
                    const uint32_t c = x + z * nx;
                    const uint32_t n = c < items.size() ? uint32_t(items[c].size()) : 0;
                    b.u32(n);
                    for (uint32_t i = 0; i < n; ++i)
                        item(items[c][i]);
                }
            }
        }
        return b;
    }
};

} // namespace static_mesh

namespace static_mesh {

// One triangle of a mesh given by its corners; the normal is computed.
struct MeshTriangle {
    KxVector3 p[3];
    uint16_t attribute = 0;
};

// Triangles sharing an edge and a plane, or one triangle alone.
struct MeshPair {
    std::vector<MeshTriangle> triangles;
};

inline KxVector3 faceNormal(const MeshTriangle& t)
{
    return (t.p[1] - t.p[0]).cross(t.p[2] - t.p[0]).getNormalized();
}

// An "sbc" file: parts of pairs (two triangles each, the last pair of a
// part a single triangle), a tree per part over its pairs' boxes and a body
// tree over the part boxes. Offsets of the pieces are kept for tests that
// spoil them. With a mesh, the parts, pairs and triangles are the mesh's.
struct SbcFile {
    uint32_t version = 2011120650;
    uint32_t bodyKind = 1; // header kind: 0/1 tree, other none
    uint32_t partKind = 1;
    uint32_t bodyTreeKind = 1; // block kind: 1 four-wide, 2 two-child
    uint32_t partTreeKind = 2;
    std::vector<uint32_t> pairsPerPart{5, 3, 8};
    uint32_t seed = 1;

    uint32_t gridCells = 3; // cells per side of grid partitions

    std::vector<Box> partBoxes;
    std::vector<std::vector<Box>> pairBoxes;
    Bytes bytes;
    size_t partsAt = 0, treesAt = 0, gridsAt = 0, trianglesAt = 0, verticesAt = 0, attributesAt = 0, pairsAt = 0;
    uint32_t attributeNum = 4;
    // Parts of pairs with real corners; attribute record a has word 0 = 1 << a.
    std::vector<std::vector<MeshPair>> mesh;

    static constexpr size_t kXAt = 80;

    static Box boxOf(const MeshPair& pair)
    {
        Box b{{FLT_MAX, FLT_MAX, FLT_MAX, 0}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0}};
        for (const MeshTriangle& t : pair.triangles)
            for (const KxVector3& v : t.p)
                for (int a = 0; a < 3; ++a)
                    b.min[a] = std::min(b.min[a], v[a]), b.max[a] = std::max(b.max[a], v[a]);
        return b;
    }

    // A compiled grid over the boxes' bounds; each item in every cell its
    // box overlaps.
    GridFile grid(const std::vector<Box>& boxes) const
    {
        GridFile g;
        Box all = boxes[0];
        for (const Box& b : boxes)
            all = unite(all, b);
        g.bounds = {{all.min[0], all.min[1], all.min[2]}, {all.max[0], all.max[1], all.max[2]}};
        g.nx = g.nz = gridCells;
        g.items.resize(g.nx * g.nz);
        const float sx = (all.max[0] - all.min[0]) / float(g.nx), sz = (all.max[2] - all.min[2]) / float(g.nz);
        for (uint32_t i = 0; i < boxes.size(); ++i)
            for (uint32_t x = 0; x < g.nx; ++x)
                for (uint32_t z = 0; z < g.nz; ++z)
                    if (boxes[i].min[0] <= all.min[0] + sx * float(x + 1) &&
                        all.min[0] + sx * float(x) <= boxes[i].max[0] &&
                        boxes[i].min[2] <= all.min[2] + sz * float(z + 1) &&
                        all.min[2] + sz * float(z) <= boxes[i].max[2])
                        g.items[x + z * g.nx].push_back(i);
        return g;
    }
    static uint32_t gridTableBytes(const GridFile& g)
    {
        uint32_t items = 0;
        for (const auto& c : g.items)
            items += uint32_t(c.size());
        return g.nx * g.nz * 8 + items * 4;
    }
    static void gridItems(Bytes& b, const std::vector<Box>& boxes)
    {
        for (const Box& box : boxes) {
            b.f32(box.min[0]), b.f32(box.min[1]), b.f32(box.min[2]);
            b.u32(0xFFFFFFFF);
            b.f32(box.max[0]), b.f32(box.max[1]), b.f32(box.max[2]);
        }
    }

    Bytes treeBlock(const std::vector<Box>& boxes, uint32_t kind) const
    {
        const TreeShape t = TreeShape::of(boxes, kind == 1 ? 4 : 2);
        return kind == 1 ? fourWideBlock(t) : twoChildBlock(t);
    }

    const std::vector<uint8_t>& build()
    {
        if (!mesh.empty()) {
            pairsPerPart.clear();
            for (const auto& part : mesh)
                pairsPerPart.push_back(uint32_t(part.size()));
        }
        const uint32_t P = uint32_t(pairsPerPart.size());
        partBoxes.clear();
        pairBoxes.clear();
        for (uint32_t p = 0; p < P; ++p) {
            std::vector<Box> boxes;
            if (mesh.empty()) {
                boxes = randomBoxes(pairsPerPart[p], seed * 31 + p, 20.0f, 4.0f);
                for (Box& b : boxes)
                    for (int a = 0; a < 3; ++a)
                        b.min[a] += 30.0f * p, b.max[a] += 30.0f * p;
            } else {
                for (const MeshPair& pair : mesh[p])
                    boxes.push_back(boxOf(pair));
            }
            Box all = boxes[0];
            for (const Box& b : boxes)
                all = unite(all, b);
            pairBoxes.push_back(boxes);
            partBoxes.push_back(all);
        }
        Bytes trees, grids;
        uint32_t nodeBytes = 0;
        const auto addTree = [&](const std::vector<Box>& boxes, uint32_t kind) {
            const Bytes block = treeBlock(boxes, kind);
            nodeBytes += uint32_t(block.data.size()) - cBVHCollision::kHeaderSize;
            trees.append(block);
        };
        const auto addGrid = [&](const std::vector<Box>& boxes) {
            const GridFile g = grid(boxes);
            nodeBytes += gridTableBytes(g);
            gridItems(trees, boxes);
            grids.append(g.build());
        };
        for (uint32_t p = 0; p < P; ++p) {
            if (partKind == 0 || partKind == 1)
                addTree(pairBoxes[p], partTreeKind);
            else if (partKind == 2)
                addGrid(pairBoxes[p]);
        }
        if (bodyKind == 0 || bodyKind == 1)
            addTree(partBoxes, bodyTreeKind);
        else if (bodyKind == 2)
            addGrid(partBoxes);

        uint32_t Q = 0, T = 0, V = 0;
        std::vector<uint32_t> trianglesPerPart;
        for (uint32_t p = 0; p < P; ++p) {
            uint32_t n = 2 * pairsPerPart[p] - 1;
            if (!mesh.empty()) {
                n = 0;
                for (const MeshPair& pair : mesh[p])
                    n += uint32_t(pair.triangles.size());
            }
            trianglesPerPart.push_back(n);
            Q += pairsPerPart[p];
            T += n;
            V += 3 * n;
        }
        Box all = partBoxes.empty() ? Box{} : partBoxes[0];
        for (const Box& b : partBoxes)
            all = unite(all, b);
        Bytes& b = bytes;
        b.data.clear();
        b.data.insert(b.data.end(), {'S', 'B', 'C', 0});
        b.u32(version);
        b.u32(bodyKind);
        b.u32(partKind);
        b.u16(uint16_t(P));
        b.u16(uint16_t(attributeNum));
        b.u32(Q);
        b.u32(T);
        b.u32(V);
        b.u32(0);
        b.zeros(12);
        b.box(mesh.empty() ? Box{{-1, -2, -3, 9}, {200, 201, 202, 9}} : all);
        b.u32(nodeBytes);
        partsAt = b.data.size();
        uint32_t firstPair = 0, firstTriangle = 0, firstVertex = 0;
        for (uint32_t p = 0; p < P; ++p) {
            b.box(partBoxes[p]);
            b.zeros(12);
            b.u32(firstPair);
            b.u16(uint16_t(pairsPerPart[p]));
            b.u16(0);
            b.u32(firstTriangle);
            b.u32(0);
            b.u32(firstVertex);
            b.u32(0);
            b.u32(100 + p);
            b.zeros(8);
            firstPair += pairsPerPart[p];
            firstTriangle += trianglesPerPart[p];
            firstVertex += 3 * trianglesPerPart[p];
        }
        treesAt = b.data.size();
        b.append(trees);
        trianglesAt = b.data.size();
        if (mesh.empty()) {
            for (uint32_t n : pairsPerPart) {
                for (uint32_t t = 0; t < 2 * n - 1; ++t) {
                    b.f32(0), b.f32(1), b.f32(0);
                    for (uint32_t k = 0; k < 3; ++k)
                        b.u16(uint16_t(3 * t + k));
                    b.u16(uint16_t(t % attributeNum));
                    b.zeros(12);
                }
            }
        } else {
            for (const auto& part : mesh) {
                uint32_t t = 0;
                for (const MeshPair& pair : part) {
                    for (const MeshTriangle& tri : pair.triangles) {
                        const KxVector3 n = faceNormal(tri);
                        b.f32(n.x), b.f32(n.y), b.f32(n.z);
                        for (uint32_t k = 0; k < 3; ++k)
                            b.u16(uint16_t(3 * t + k));
                        b.u16(tri.attribute);
                        b.zeros(12);
                        ++t;
                    }
                }
            }
        }
        verticesAt = b.data.size();
        if (mesh.empty()) {
            for (uint32_t v = 0; v < V; ++v)
                b.f32(float(v)), b.f32(0), b.f32(float(v % 7)), b.f32(1);
        } else {
            for (const auto& part : mesh)
                for (const MeshPair& pair : part)
                    for (const MeshTriangle& tri : pair.triangles)
                        for (const KxVector3& v : tri.p)
                            b.f32(v.x), b.f32(v.y), b.f32(v.z), b.f32(1);
        }
        attributesAt = b.data.size();
        for (uint32_t a = 0; a < attributeNum; ++a)
            for (uint32_t w = 0; w < 8; ++w)
                b.u32(mesh.empty() ? a * 8 + w : (w == 0 ? 1u << a : a * 8 + w));
        pairsAt = b.data.size();
        for (uint32_t p = 0; p < P; ++p) {
            const uint32_t n = pairsPerPart[p];
            uint32_t t = 0;
            for (uint32_t q = 0; q < n; ++q) {
                const bool single = mesh.empty() ? q + 1 == n : mesh[p][q].triangles.size() == 1;
                const uint16_t first = uint16_t(mesh.empty() ? 2 * q : t);
                b.u16(first);
                b.u16(single ? 0xFFFF : uint16_t(first + 1));
                b.u16(0), b.u16(0);
                b.u16(uint16_t(mesh.empty() ? q % attributeNum : mesh[p][q].triangles[0].attribute));
                t += single ? 1 : 2;
            }
        }
        gridsAt = b.data.size();
        b.append(grids);
        return b.data;
    }
};

inline bool loadSbc(rCollision& r, const std::vector<uint8_t>& bytes)
{
    Source src(bytes);
    return r.read(src.reader);
}

} // namespace static_mesh

namespace static_mesh {

// An "sbch" file over a 3 x 2 grid of 2 x 2 cells from (10, 0): one cell
// record per grid cell (diagonal on odd cells) and a wide record 6 covering
// samples (0, 0)-(2, 1), listed in grid cells 0 and 1 as well.
struct SbchFile {
    GridFile grid;
    uint32_t cellNum = 7, attributeNum = 3;
    std::vector<float> heights;
    size_t cellsAt = 0, attributesAt = 0, heightsAt = 0;

    SbchFile()
    {
        grid.bounds = {{10, -1, 0}, {16, 9, 4}};
        grid.nx = 3;
        grid.nz = 2;
        grid.items = {{0, 6}, {1, 6}, {2}, {3}, {4}, {5}};
        for (uint32_t i = 0; i < 12; ++i)
            heights.push_back(float(i) * 0.5f);
    }

    Bytes build()
    {
        Bytes b;
        b.u32(0x48434253);
        b.u32(0x77CF9564);
        b.u32(cellNum);
        b.u32(attributeNum);
        b.u32(uint32_t(heights.size()));
        b.append(grid.build());
        cellsAt = b.data.size();
        for (uint32_t c = 0; c < cellNum; ++c) {
            const bool wide = c == 6;
            const int16_t x0 = int16_t(wide ? 0 : c % 3), z0 = int16_t(wide ? 0 : c / 3);
            b.f32(0), b.f32(1), b.f32(float(c));
            b.u16(uint16_t(c % attributeNum));
            b.u16(uint16_t((c + 1) % attributeNum));
            b.f32(0), b.f32(-1), b.f32(float(c));
            b.u16(uint16_t(0xA000 + c));
            b.u8(1);
            b.u8(uint8_t(c));
            for (uint32_t k = 0; k < 28; ++k)
                b.u8(uint8_t(c * 28 + k));
            b.u16(uint16_t(x0));
            b.u16(uint16_t(z0));
            b.u16(uint16_t(x0 + (wide ? 2 : 1)));
            b.u16(uint16_t(z0 + 1));
            b.u8(uint8_t(c % 2));
        }
        attributesAt = b.data.size();
        for (uint32_t a = 0; a < attributeNum; ++a)
            for (uint32_t w = 0; w < 8; ++w)
                b.u32(a * 100 + w);
        heightsAt = b.data.size();
        for (float h : heights)
            b.f32(h);
        return b;
    }
};

} // namespace static_mesh
