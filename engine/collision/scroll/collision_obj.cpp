#include "engine/collision/scroll/collision_obj.h"

#include <new>

#include "engine/collision/bvh_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(rCollisionObj, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rCollisionObj::cPartsData, "rCollisionObj::cPartsData", KxObject, 0, 0,
                     KxDTIFor<rCollisionObj::cPartsData>)

namespace {

// The smallest records the counts must leave room for: a part's count, word
// and box; a shape's value, code and the four floats of a sphere.
constexpr uint64_t kPartHeadBytes = 40;
constexpr uint64_t kShapeMinBytes = 24;

bool isShapeCode(uint32_t code)
{
    switch (static_cast<KxGeomType>(code)) {
        case KxGeomType::SPHERE:
        case KxGeomType::CAPSULE:
        case KxGeomType::AABB:
        case KxGeomType::OBB:
        case KxGeomType::TRIANGLE:
            return true;
        default:
            return false;
    }
}

KxAllocator* allocator()
{
    return rCollisionObj::DTI().getAllocator();
}

void readVector(KxStreamReader& r, KxVector4& v)
{
    v.x = r.readF32();
    v.y = r.readF32();
    v.z = r.readF32();
    v.w = r.readF32();
}

void writeVector(KxStreamWriter& w, const KxVector4& v)
{
    w.writeF32(v.x);
    w.writeF32(v.y);
    w.writeF32(v.z);
    w.writeF32(v.w);
}

bool readPart(KxStreamReader& r, rCollisionObj::cPartsData& part)
{
    part.clear();
    const uint32_t count = r.readU32();
    part.mValue = r.readU32();
    readVector(r, part.mMin);
    readVector(r, part.mMax);
    if (r.hasReadPastEnd() || kShapeMinBytes * count > cLoadBlock::remaining(r))
        return false;
    if (count) {
        part.mpShapeValues = static_cast<uint32_t*>(allocator()->allocate(count * uint32_t(sizeof(uint32_t)), 16));
        if (!part.mpShapeValues)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        part.mpShapeValues[i] = r.readU32();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = r.readU32();
        KxGeometry* shape = isShapeCode(code) ? KxGeometry::createByType(code) : nullptr;
        if (!shape)
            return false;
        shape->read(&r);
        if (!part.mShapes.push(shape)) {
            delete shape;
            return false;
        }
    }
    return !r.hasReadPastEnd();
}

} // namespace

rCollisionObj::cPartsData::cPartsData()
{
    mShapes.setAutoDelete(true);
}

rCollisionObj::cPartsData::~cPartsData()
{
    clear();
}

void rCollisionObj::cPartsData::clear()
{
    mShapes.clear(false);
    if (mpShapeValues)
        allocator()->free(mpShapeValues);
    mpShapeValues = nullptr;
    for (void*& buffer : mpBuffer) {
        if (buffer)
            allocator()->free(buffer);
        buffer = nullptr;
    }
}

rCollisionObj::rCollisionObj()
{
    setAttr(kAttr);
}

rCollisionObj::~rCollisionObj()
{
    clear();
}

void rCollisionObj::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "mMagic", mMagic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVersion", mVersion));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPartsNum", mPartsNum));
    cResource::registerProperties(list);
}

void rCollisionObj::clear()
{
    for (uint32_t i = 0; mpParts && i < mPartsNum; ++i)
        mpParts[i].~cPartsData();
    if (mpParts)
        allocator()->free(mpParts);
    if (mpBlocks)
        allocator()->free(mpBlocks);
    mpParts = nullptr;
    mpBlocks = nullptr;
    mPartsNum = 0;
    mBlockNum = 0;
}

uint32_t rCollisionObj::getGeometryNum() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; mpParts && i < mPartsNum; ++i)
        n += mpParts[i].mShapes.getLength();
    return n;
}

const KxGeometry* rCollisionObj::getGeometry(uint32_t index) const
{
    for (uint32_t i = 0; mpParts && i < mPartsNum; ++i) {
        const uint32_t count = mpParts[i].mShapes.getLength();
        if (index < count)
            return static_cast<const KxGeometry*>(mpParts[i].mShapes.get(index));
        index -= count;
    }
    return nullptr;
}

bool rCollisionObj::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    return readBody(reader);
}

bool rCollisionObj::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    const bool ok = writeBody(writer);
    writer.flush();
    return ok;
}

bool rCollisionObj::readBody(KxStreamReader& r)
{
    mMagic = r.readU32();
    mVersion = r.readU32();
    if (r.hasReadPastEnd() || mVersion != kVersion)
        return false;
    clear();
    const uint32_t blocks = r.readU32();
    const uint32_t parts = r.readU32();
    if (r.hasReadPastEnd() || uint64_t(kBlockSize) * blocks + kPartHeadBytes * parts > cLoadBlock::remaining(r))
        return false;
    if (blocks) {
        mpBlocks = static_cast<uint8_t*>(allocator()->allocate(blocks * kBlockSize, 16));
        if (!mpBlocks)
            return false;
        mBlockNum = blocks;
        r.read(mpBlocks, blocks * kBlockSize);
    }
    if (parts) {
        mpParts = static_cast<cPartsData*>(allocator()->allocate(parts * uint32_t(sizeof(cPartsData)), 16));
        if (!mpParts) {
            clear();
            return false;
        }
        for (uint32_t i = 0; i < parts; ++i)
            ::new (mpParts + i) cPartsData;
        mPartsNum = parts;
    }
    for (uint32_t i = 0; i < parts; ++i) {
        if (!readPart(r, mpParts[i])) {
            clear();
            return false;
        }
    }
    if (r.hasReadPastEnd()) {
        clear();
        return false;
    }
    return true;
}

bool rCollisionObj::writeBody(KxStreamWriter& w)
{
    w.writeU32(mMagic);
    w.writeU32(mVersion);
    if (mVersion != kVersion)
        return false;
    w.writeU32(mBlockNum);
    w.writeU32(mPartsNum);
    if (mBlockNum)
        w.write(mpBlocks, mBlockNum * kBlockSize);
    for (uint32_t i = 0; i < mPartsNum; ++i) {
        const cPartsData& part = mpParts[i];
        const uint32_t count = part.mShapes.getLength();
        w.writeU32(count);
        w.writeU32(part.mValue);
        writeVector(w, part.mMin);
        writeVector(w, part.mMax);
        for (uint32_t k = 0; k < count; ++k)
            w.writeU32(part.mpShapeValues ? part.mpShapeValues[k] : 0);
        for (uint32_t k = 0; k < count; ++k) {
            const auto* shape = static_cast<const KxGeometry*>(part.mShapes.get(k));
            w.writeU32(shape->getType());
            shape->write(&w);
        }
    }
    return true;
}
