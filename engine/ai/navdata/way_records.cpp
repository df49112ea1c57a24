#include "engine/ai/navdata/way_records.h"

#include <cstring>

#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace nWayRecord {

namespace {
// A cell record holds at least its entry count.
constexpr uint64_t kMinCellRecord = 4;
} // namespace

bool readShape(KxStreamReader& reader, uint8_t type, KxGeometry** shape)
{
    *shape = nullptr;
    if (type == kSphere) {
        KxGeomSphere* sphere = KxGeomSphere::createInstance();
        if (!sphere)
            return false;
        sphere->mSphere.x = reader.readF32();
        sphere->mSphere.y = reader.readF32();
        sphere->mSphere.z = reader.readF32();
        sphere->mSphere.r = reader.readF32();
        *shape = sphere;
    } else if (type == kBox) {
        KxGeomOBB* box = KxGeomOBB::createInstance();
        if (!box)
            return false;
        for (auto& row : box->mOBB.coord.m)
            for (float& f : row)
                f = reader.readF32();
        box->mOBB.extent.x = reader.readF32();
        box->mOBB.extent.y = reader.readF32();
        box->mOBB.extent.z = reader.readF32();
        box->mOBB.extent.w = reader.readF32();
        *shape = box;
    }
    return true;
}

void writeShape(KxStreamWriter& writer, uint8_t type, const KxGeometry* shape)
{
    if (type == kSphere) {
        const bool held = shape && shape->isKindOf(&KxGeomSphere::DTI());
        const KxSphere s = held ? static_cast<const KxGeomSphere*>(shape)->mSphere : KxSphere{};
        for (float f : {s.x, s.y, s.z, s.r})
            writer.writeF32(f);
    } else if (type == kBox) {
        KxOBB box{};
        std::memset(static_cast<void*>(&box), 0, sizeof(box));
        if (shape && shape->isKindOf(&KxGeomOBB::DTI()))
            box = static_cast<const KxGeomOBB*>(shape)->mOBB;
        for (const auto& row : box.coord.m)
            for (float f : row)
                writer.writeF32(f);
        for (float f : {box.extent.x, box.extent.y, box.extent.z, box.extent.w})
            writer.writeF32(f);
    }
}

bool readTree(KxStreamReader& reader, cAIQuadTree*& tree, KxVector3& boxMax, KxVector3& boxMin, uint32_t entryBytes,
              const EntryReader& readEntry)
{
    const uint8_t depth = reader.readU8();
    boxMax.x = reader.readF32();
    boxMax.y = reader.readF32();
    boxMax.z = reader.readF32();
    boxMin.x = reader.readF32();
    boxMin.y = reader.readF32();
    boxMin.z = reader.readF32();
    if (depth > nNavRead::kMaxTreeDepth)
        return false;
    KxGeomAABB box;
    box.mAABB.minpos = boxMin;
    box.mAABB.maxpos = boxMax;
    tree = new cAIQuadTree;
    tree->mbPooledEntry = 0;
    tree->initByDepth(&box, depth, 0);
    const uint32_t cells = tree->getNodeNum();
    if (!nNavRead::fits(reader, cells, kMinCellRecord))
        return false;
    for (uint32_t c = 0; c < cells; ++c) {
        const uint32_t count = reader.readU32();
        if (!nNavRead::fits(reader, count, entryBytes))
            return false;
        cAITreeBase::Node* cell = tree->getNode(c);
        if (!cell->setEntryCount(count))
            return false;
        for (uint32_t j = 0; j < count; ++j)
            readEntry(reader, cell->mpEntry[j].mValue, cell->mpEntry[j].mpObject);
    }
    return true;
}

void writeTreeHead(KxStreamWriter& writer, const cAIQuadTree* tree, const KxVector3& boxMax, const KxVector3& boxMin)
{
    writer.writeU8(tree ? tree->getLevelNum() : 0);
    for (float f : {boxMax.x, boxMax.y, boxMax.z, boxMin.x, boxMin.y, boxMin.z})
        writer.writeF32(f);
}

} // namespace nWayRecord
