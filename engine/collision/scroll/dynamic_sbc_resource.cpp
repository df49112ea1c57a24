#include "engine/collision/scroll/dynamic_sbc_resource.h"

#include <cstring>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rDynamicSbc, cResource, 0, 0)

namespace {

// Bytes of each record in the file.
constexpr uint64_t kBoneSetBytes = 4;
constexpr uint64_t kVectorBytes = 16;
constexpr uint64_t kTriangleBytes = 8;
constexpr uint64_t kBoneBytes = 80;
constexpr uint64_t kAttributeBytes = 32;
constexpr uint64_t kPartHeadBytes = 8;
constexpr uint64_t kIndexBytes = 4;
constexpr uint32_t kBufferSize = 4096;

KxVector4 readVector(KxStreamReader& r)
{
    const float x = r.readF32();
    const float y = r.readF32();
    const float z = r.readF32();
    const float w = r.readF32();
    return {x, y, z, w};
}

void writeVector(KxStreamWriter& w, const KxVector4& v)
{
    w.writeF32(v.x);
    w.writeF32(v.y);
    w.writeF32(v.z);
    w.writeF32(v.w);
}

} // namespace

rDynamicSbc::rDynamicSbc()
{
    setAttr(kAttr);
    clear();
}

rDynamicSbc::~rDynamicSbc()
{
    clear();
}

void rDynamicSbc::clear()
{
    mTriangles = {};
    mBoneSets = {};
    mPositions = {};
    mWeights = {};
    mBones = {};
    mAttributes = {};
    mParts = {};
    std::memset(mBoneMap, kNoBone, sizeof(mBoneMap));
}

bool rDynamicSbc::load(KxStream* stream)
{
    clear();
    KxStreamReader reader(stream, kBufferSize);
    if (read(reader))
        return true;
    clear();
    return false;
}

bool rDynamicSbc::read(KxStreamReader& r)
{
    if (r.readU32() != kMagic || r.readU32() != kVersion)
        return false;
    const uint32_t n = r.readU32();
    const uint32_t t = r.readU32();
    const uint32_t b = r.readU32();
    const uint32_t a = r.readU32();
    const uint32_t p = r.readU32();
    // Every array and the parts' heads must fit before anything is sized.
    const uint64_t need = n * (kBoneSetBytes + 2 * kVectorBytes) + t * kTriangleBytes + b * kBoneBytes +
                          a * kAttributeBytes + kBoneMapSize + p * kPartHeadBytes;
    if (r.hasReadPastEnd() || need > cLoadBlock::remaining(r))
        return false;

    mBoneSets.resize(n);
    for (BoneSet& set : mBoneSets) {
        for (uint8_t& index : set.mIndex) {
            index = r.readU8();
            if (index >= b)
                return false;
        }
    }
    mPositions.resize(n);
    for (KxVector4& v : mPositions)
        v = readVector(r);
    mWeights.resize(n);
    for (KxVector4& v : mWeights)
        v = readVector(r);
    mTriangles.resize(t);
    for (Triangle& tri : mTriangles) {
        for (uint16_t& corner : tri.mVertex) {
            corner = r.readU16();
            if (corner >= n)
                return false;
        }
        tri.mAttribute = r.readU16();
        if (tri.mAttribute >= a)
            return false;
    }
    mBones.resize(b);
    for (Bone& bone : mBones) {
        for (int row = 0; row < 4; ++row)
            bone.mInvBind.setRow(row, readVector(r));
        r.read(bone.mExtra, sizeof(bone.mExtra));
    }
    mAttributes.resize(a);
    for (Attribute& record : mAttributes) {
        for (uint32_t& word : record.mWord)
            word = r.readU32();
    }
    for (uint8_t& bone : mBoneMap) {
        bone = r.readU8();
        if (bone != kNoBone && bone >= b)
            return false;
    }
    mParts.resize(p);
    for (PartEntry& part : mParts) {
        part.mPartNo = r.readU32();
        const uint32_t count = r.readU32();
        if (r.hasReadPastEnd() || count * kIndexBytes > cLoadBlock::remaining(r))
            return false;
        // The body splits a part into at most four trees of 16-bit leaves.
        if (uDynamicSbc::cPartTreeInfo::getLargestSlot(count) > cBVHCollision::kMaxPrimitives)
            return false;
        part.mTriangles.resize(count);
        for (uint32_t& index : part.mTriangles) {
            index = r.readU32();
            if (index >= t)
                return false;
        }
    }
    return !r.hasReadPastEnd();
}

bool rDynamicSbc::save(KxStream* stream)
{
    KxStreamWriter w(stream, kBufferSize, kBufferSize);
    w.writeU32(kMagic);
    w.writeU32(kVersion);
    w.writeU32(getVertexNum());
    w.writeU32(getTriangleNum());
    w.writeU32(getBoneNum());
    w.writeU32(getAttributeNum());
    w.writeU32(getPartNum());
    for (const BoneSet& set : mBoneSets) {
        for (uint8_t index : set.mIndex)
            w.writeU8(index);
    }
    for (const KxVector4& v : mPositions)
        writeVector(w, v);
    for (const KxVector4& v : mWeights)
        writeVector(w, v);
    for (const Triangle& tri : mTriangles) {
        for (uint16_t corner : tri.mVertex)
            w.writeU16(corner);
        w.writeU16(tri.mAttribute);
    }
    for (const Bone& bone : mBones) {
        for (int row = 0; row < 4; ++row)
            writeVector(w, bone.mInvBind.getRow(row));
        w.write(bone.mExtra, sizeof(bone.mExtra));
    }
    for (const Attribute& record : mAttributes) {
        for (uint32_t word : record.mWord)
            w.writeU32(word);
    }
    w.write(mBoneMap, sizeof(mBoneMap));
    for (const PartEntry& part : mParts) {
        w.writeU32(part.mPartNo);
        w.writeU32(uint32_t(part.mTriangles.size()));
        for (uint32_t index : part.mTriangles)
            w.writeU32(index);
    }
    return true;
}
