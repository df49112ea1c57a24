#include "engine/model/model_resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/render/file_view.h"
#include "engine/render/material.h"
#include "engine/render/material_null.h"
#include "engine/render/material_resource.h"
#include "engine/render/prim.h"
#include "engine/render/shader_system.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(rModel, cResource, 0, 0)

namespace {

// Header fields.
enum HeaderField : uint32_t {
    H_MAGIC = 0,
    H_VERSION = 4,
    H_JOINT_NUM = 6,
    H_PRIMITIVE_NUM = 8,
    H_MATERIAL_NUM = 10,
    H_VERTEX_NUM = 12,
    H_INDEX_NUM = 16,
    H_POLYGON_NUM = 20,
    H_VERTEX_SIZE = 24,
    H_PART_NUM = 32,
    H_JOINT_OFFSET = 36,
    H_PART_OFFSET = 40,
    H_NAME_OFFSET = 44,
    H_PRIMITIVE_OFFSET = 48,
    H_VERTEX_OFFSET = 52,
    H_INDEX_OFFSET = 56,
    H_VTXTEX_OFFSET = 60,
    H_SPHERE = 64,
    H_BOX_MIN = 80,
    H_BOX_MAX = 96,
    H_LOD_MID = 112,
    H_LOD_LOW = 116,
    H_WORDS = 120,
    H_BOUND_NUM = 128,
};
constexpr uint32_t kJointBytes = rModel::kJointInfoSize + 2 * rModel::kMatrixSize;

float readF32(const nDraw::FileView& file, uint64_t at)
{
    const uint32_t bits = file.u32(at);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

KxVector4 readVector4(const nDraw::FileView& file, uint64_t at)
{
    return {readF32(file, at), readF32(file, at + 4), readF32(file, at + 8), readF32(file, at + 12)};
}

// Where the reader stands: sections are read in file order and may only
// lie ahead of it and inside the file.
struct Reader {
    const nDraw::FileView& file;
    uint64_t pos;

    // Moves past a section of bytes at offset; false when it does not fit.
    bool take(uint64_t offset, uint64_t bytes)
    {
        if (offset < pos || !file.contains(offset, bytes))
            return false;
        pos = offset + bytes;
        return true;
    }
};

// Parent and symmetry links and the joint-number table name a joint or
// none; following parents from any joint ends at a root.
bool checkJoints(const rModel::JointInfo* joints, uint32_t num, const uint8_t* numberTable)
{
    const auto valid = [num](uint8_t index) { return index == rModel::kNoJoint || index < num; };
    for (uint32_t i = 0; i < num; ++i) {
        if (!valid(joints[i].mParent) || !valid(joints[i].mSymmetry))
            return false;
    }
    for (uint32_t i = 0; i < num; ++i) {
        uint32_t steps = 0;
        for (uint8_t p = joints[i].mParent; p != rModel::kNoJoint; p = joints[p].mParent) {
            if (++steps > num)
                return false;
        }
    }
    return std::all_of(numberTable, numberTable + rModel::kJointNoTableSize, valid);
}

uint32_t resolveCode(uint32_t code)
{
    return sShader2::mpInstance ? sShader2::mpInstance->findObject(code) : 0;
}

// A static vertex buffer holding bytes.
nDraw::VertexBuffer* makeVertexBuffer(std::span<const uint8_t> bytes)
{
    auto* buffer = new nDraw::VertexBuffer(uint32_t(bytes.size()), nDraw::USAGE_STATIC, nullptr);
    if (void* bits = buffer->lock(nDraw::LOCK_DISCARD)) {
        std::memcpy(bits, bytes.data(), bytes.size());
        buffer->unlock();
    }
    return buffer;
}

// Primitive models draw a model's groups through the renderer's recorders.
bool primGroup(const rModel* model, uint32_t group, PrimModelGroup* out)
{
    if (group >= model->getPrimitiveNum())
        return false;
    const rModel::Primitive& p = model->getPrimitive()[group];
    const uint32_t material = p.getMaterialNo();
    *out = {material < model->getMaterialNum() ? model->getMaterial(material) : nullptr,
            model->getVertexBuffer(),
            p.mStride,
            p.mVertexOffset,
            p.mVertexDecl,
            p.getStateSelector(),
            p.mFirstIndex,
            int32_t(p.mIndexCount),
            p.mBaseVertex,
            p.mKeyBias};
    return true;
}

nDraw::IndexBuffer* primIndices(const rModel* model)
{
    return model->getIndexBuffer();
}

const PrimModelAccess kPrimModelAccess{&primGroup, &primIndices};

[[maybe_unused]] const bool kPrimModelAccessRegistered = (cPrim::setModelAccess(&kPrimModelAccess), true);

} // namespace

rModel::rModel()
{
    std::fill(std::begin(mJointNoTable), std::end(mJointNoTable), kNoJoint);
    setAttr(ATTR_NATIVE);
}

rModel::~rModel()
{
    unload();
}

void rModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mJointNum", mJointNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPrimitiveNum", mPrimitiveNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPolygonNum", mPolygonNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVertexNum", mVertexNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndexNum", mIndexNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaterialNum", mMaterialNum, KX_PROP_READONLY));
}

const char* rModel::getExtension()
{
    return "mod";
}

bool rModel::save(KxStream*)
{
    return false;
}

uint32_t rModel::findPrimitiveByPart(uint32_t part) const
{
    for (uint32_t i = 0; i < mPrimitiveNum; ++i) {
        if (mpPrimitive[i].getPartNo() == part)
            return i;
    }
    return 0;
}

bool rModel::load(KxStream* stream)
{
    unload();
    std::vector<uint8_t> bytes;
    if (!stream || !nDraw::FileView::readAll(stream, kMaxFileSize, &bytes))
        return false;
    const nDraw::FileView file(bytes);
    if (!file.contains(0, H_BOUND_NUM + 4) || file.u32(H_MAGIC) != kMagic || file.u16(H_VERSION) != kVersion)
        return false;

    const uint32_t jointNum = file.u16(H_JOINT_NUM);
    const uint32_t primitiveNum = file.u16(H_PRIMITIVE_NUM);
    const uint32_t materialNum = file.u16(H_MATERIAL_NUM);
    const uint32_t indexNum = file.u32(H_INDEX_NUM);
    const uint32_t vertexSize = file.u32(H_VERTEX_SIZE);
    const uint32_t partNum = file.u32(H_PART_NUM);
    const uint32_t boundNum = file.u32(H_BOUND_NUM);
    if (jointNum > kMaxJointNum)
        return false;

    // Every section is placed before anything is made.
    Reader reader{file, H_BOUND_NUM + 4};
    const uint64_t jointAt = file.u32(H_JOINT_OFFSET);
    const uint64_t partAt = file.u32(H_PART_OFFSET);
    const uint64_t nameAt = file.u32(H_NAME_OFFSET);
    const uint64_t primitiveAt = file.u32(H_PRIMITIVE_OFFSET);
    const uint64_t boundAt = primitiveAt + uint64_t(primitiveNum) * kPrimitiveSize;
    const uint64_t vertexAt = file.u32(H_VERTEX_OFFSET);
    const uint64_t indexAt = file.u32(H_INDEX_OFFSET);
    const uint64_t vtxTexAt = file.u32(H_VTXTEX_OFFSET);
    if ((jointNum && !reader.take(jointAt, uint64_t(jointNum) * kJointBytes + kJointNoTableSize)) ||
        (partNum && !reader.take(partAt, uint64_t(partNum) * kPartSize)) ||
        !reader.take(nameAt, uint64_t(materialNum) * kMaterialNameSize) ||
        !reader.take(primitiveAt, uint64_t(primitiveNum) * kPrimitiveSize + uint64_t(boundNum) * kBoundSize) ||
        (vertexSize && !reader.take(vertexAt, vertexSize)) || !reader.take(indexAt, uint64_t(indexNum) * 2) ||
        !reader.take(vtxTexAt, 4))
        return false;
    const uint32_t vtxTexBlock = file.u32(vtxTexAt);
    uint64_t vtxTexTableAt = 0, normalAt = 0, positionAt = 0;
    uint32_t normalSize = 0, positionSize = 0;
    if (vtxTexBlock) {
        vtxTexTableAt = reader.pos + 4;
        if (!reader.take(reader.pos, 4 + uint64_t(primitiveNum) * 4 + 4))
            return false;
        normalSize = file.u32(reader.pos - 4);
        normalAt = reader.pos;
        if (!reader.take(reader.pos, uint64_t(normalSize) + 4))
            return false;
        positionSize = file.u32(reader.pos - 4);
        positionAt = reader.pos;
        if (!reader.take(reader.pos, positionSize))
            return false;
    }

    const uint64_t blockSize = uint64_t(jointNum) * (2 * kMatrixSize + kJointInfoSize) +
                               uint64_t(boundNum) * kBoundSize + uint64_t(partNum) * kPartSize +
                               uint64_t(primitiveNum) * kPrimitiveSize + uint64_t(materialNum) * kMaterialNameSize;
    KxAllocator* allocator = DTI().getAllocator();
    auto* block = static_cast<uint8_t*>(allocator->allocate(uint32_t(std::max<uint64_t>(blockSize, 16)), 16));
    if (!block)
        return false;
    mpBlock = block;
    mpJointLocalMatrix = reinterpret_cast<KxMatrix44*>(block);
    mpJointInvBindMatrix = mpJointLocalMatrix + jointNum;
    mpPrimitiveBounds = reinterpret_cast<Bound*>(mpJointInvBindMatrix + jointNum);
    mpPart = reinterpret_cast<Part*>(mpPrimitiveBounds + boundNum);
    mpPrimitive = reinterpret_cast<Primitive*>(mpPart + partNum);
    mpJointInfo = reinterpret_cast<JointInfo*>(mpPrimitive + primitiveNum);
    mpMaterialName = reinterpret_cast<char*>(mpJointInfo + jointNum);
    mJointNum = jointNum;
    mPrimitiveNum = primitiveNum;
    mMaterialNum = materialNum;
    mPartNum = partNum;
    mBoundNum = boundNum;
    mVertexNum = file.u32(H_VERTEX_NUM);
    mIndexNum = indexNum;
    mPolygonNum = file.u32(H_POLYGON_NUM);
    mVertexDataSize = vertexSize;
    mBoundingSphere = readVector4(file, H_SPHERE);
    mBoundingBoxMin = readVector4(file, H_BOX_MIN);
    mBoundingBoxMax = readVector4(file, H_BOX_MAX);
    mBoundingBoxMin.w = 0.0f;
    mBoundingBoxMax.w = 0.0f;
    mLODMidDist = int32_t(file.u32(H_LOD_MID));
    mLODLowDist = int32_t(file.u32(H_LOD_LOW));
    mHeaderWords[0] = file.u32(H_WORDS);
    mHeaderWords[1] = file.u32(H_WORDS + 4);

    if (jointNum) {
        mExtent = std::max({mBoundingBoxMax.x, mBoundingBoxMax.y, mBoundingBoxMax.z}) -
                  std::min({mBoundingBoxMin.x, mBoundingBoxMin.y, mBoundingBoxMin.z});
        mOrigin = mBoundingBoxMin;
        for (uint32_t i = 0; i < jointNum; ++i) {
            const uint64_t at = jointAt + uint64_t(i) * kJointInfoSize;
            JointInfo& joint = mpJointInfo[i];
            joint.mNo = file.u8(at);
            joint.mParent = file.u8(at + 1);
            joint.mSymmetry = file.u8(at + 2);
            joint.mReserved = file.u8(at + 3);
            joint.mRadius = readF32(file, at + 4);
            joint.mLength = readF32(file, at + 8);
            for (uint32_t k = 0; k < 3; ++k)
                joint.mOffset[k] = readF32(file, at + 12 + 4 * k);
        }
        const uint64_t localAt = jointAt + uint64_t(jointNum) * kJointInfoSize;
        const uint64_t inverseAt = localAt + uint64_t(jointNum) * kMatrixSize;
        for (uint32_t i = 0; i < jointNum; ++i) {
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 4; ++c) {
                    mpJointLocalMatrix[i].m[r][c] = readF32(file, localAt + i * kMatrixSize + 16 * r + 4 * c);
                    mpJointInvBindMatrix[i].m[r][c] = readF32(file, inverseAt + i * kMatrixSize + 16 * r + 4 * c);
                }
            }
        }
        const uint64_t tableAt = inverseAt + uint64_t(jointNum) * kMatrixSize;
        for (uint32_t i = 0; i < kJointNoTableSize; ++i)
            mJointNoTable[i] = file.u8(tableAt + i);
        if (!checkJoints(mpJointInfo, jointNum, mJointNoTable)) {
            unload();
            return false;
        }
    } else {
        mExtent = 1.0f;
        mOrigin = KxVector4();
    }

    for (uint32_t i = 0; i < partNum; ++i) {
        const uint64_t at = partAt + uint64_t(i) * kPartSize;
        mpPart[i].mNo = file.u32(at);
        for (uint32_t k = 0; k < sizeof(mpPart[i].mRest); ++k)
            mpPart[i].mRest[k] = file.u8(at + 4 + k);
    }
    for (uint32_t i = 0; i < materialNum; ++i) {
        char* name = mpMaterialName + i * kMaterialNameSize;
        std::memcpy(name, file.bytes(nameAt + uint64_t(i) * kMaterialNameSize, kMaterialNameSize).data(),
                    kMaterialNameSize);
        // A name without its terminator ends at the slot's end.
        name[kMaterialNameSize - 1] = '\0';
    }

    for (uint32_t i = 0; i < boundNum; ++i) {
        const uint64_t at = boundAt + uint64_t(i) * kBoundSize;
        Bound& bound = mpPrimitiveBounds[i];
        bound.mJoint = file.u32(at);
        for (uint32_t k = 0; k < 3; ++k)
            bound.mReserved[k] = file.u32(at + 4 + 4 * k);
        bound.mSphere = readVector4(file, at + 16);
        bound.mMin = readVector4(file, at + 32);
        bound.mMax = readVector4(file, at + 48);
        for (uint32_t k = 0; k < 5; ++k)
            bound.mOBB[k] = readVector4(file, at + 64 + 16 * k);
    }

    uint32_t nextBound = 0;
    for (uint32_t i = 0; i < primitiveNum; ++i) {
        const uint64_t at = primitiveAt + uint64_t(i) * kPrimitiveSize;
        Primitive& p = mpPrimitive[i];
        p.mDrawMode = file.u32(at);
        p.mIndices = file.u32(at + 4);
        p.mFlags = file.u8(at + 8);
        p.mKeyBias = file.u8(at + 9);
        p.mStride = file.u8(at + 10);
        p.mStateSelector = file.u8(at + 11);
        p.mWord12 = file.u32(at + 12);
        p.mVertexOffset = file.u32(at + 16);
        const uint32_t declaration = file.u32(at + 20);
        p.mFirstIndex = file.u32(at + 24);
        p.mIndexCount = file.u32(at + 28);
        p.mBaseVertex = file.u32(at + 32);
        p.mByte36 = file.u8(at + 36);
        p.mBoundNum = file.u8(at + 37);
        p.mWord40 = file.u32(at + 40);
        p.mFirstBound = nextBound;
        nextBound += p.mBoundNum;
        // Refused rather than skipped at draw time: the unit's parts
        // display and material slots are indexed by these directly, and the
        // draws read the first bound record and the joint it names.
        const bool fits = p.getPartNo() < kMaxPartNo && p.getMaterialNo() < materialNum && nextBound <= boundNum &&
                          p.mFirstBound < boundNum &&
                          (!jointNum || mpPrimitiveBounds[p.mFirstBound].mJoint < jointNum) &&
                          uint64_t(p.mFirstIndex) + p.mIndexCount <= indexNum && p.mVertexOffset <= vertexSize;
        if (!fits) {
            unload();
            return false;
        }
        if (i == 0) {
            p.mStateGroup = 1;
        } else {
            const Primitive& q = mpPrimitive[i - 1];
            const bool same = declaration == file.u32(at - kPrimitiveSize + 20) && p.mVertexOffset == q.mVertexOffset &&
                              p.getMaterialNo() == q.getMaterialNo() && p.getStateSelector() == q.getStateSelector() &&
                              p.mStride == q.mStride;
            p.mStateGroup = uint16_t(q.mStateGroup + (same ? 0 : 1));
        }
        p.mVertexDecl = resolveCode(declaration);
    }

    if (vertexSize)
        mpVertexBuffer = makeVertexBuffer(file.bytes(vertexAt, vertexSize));
    if (indexNum) {
        mpIndexBuffer = new nDraw::IndexBuffer(indexNum * 2, nDraw::USAGE_STATIC, nullptr);
        if (void* bits = mpIndexBuffer->lock(nDraw::LOCK_DISCARD)) {
            std::memcpy(bits, file.bytes(indexAt, uint64_t(indexNum) * 2).data(), size_t(indexNum) * 2);
            mpIndexBuffer->unlock();
        }
    }

    mVtxTexBlock = vtxTexBlock;
    if (vtxTexBlock) {
        mVtxTexWidth = file.u16(vtxTexAt + 4);
        mVtxTexHeight = file.u16(vtxTexAt + 6);
        mpPrimitiveVtxTex =
            static_cast<uint32_t*>(allocator->allocate(std::max(primitiveNum, 1u) * uint32_t(sizeof(uint32_t)), 16));
        for (uint32_t i = 0; i < primitiveNum; ++i)
            mpPrimitiveVtxTex[i] = file.u32(vtxTexTableAt + 4 * uint64_t(i));
        if (normalSize)
            mpNormalUpdateVB =
                new nDraw::VertexBuffer(normalSize, nDraw::USAGE_STATIC, file.bytes(normalAt, normalSize).data());
        if (positionSize)
            mpPositionUpdateVB =
                new nDraw::VertexBuffer(positionSize, nDraw::USAGE_STATIC, file.bytes(positionAt, positionSize).data());
    }
    return true;
}

bool rModel::afterLoad()
{
    sResource* resources = sResource::mpInstance;
    cResource* found =
        resources ? resources->getResource(&rMaterial::DTI(), getPath(), sResource::FLAG_LOAD_NOW) : nullptr;
    mpMaterialResource = found && found->isKindOf(&rMaterial::DTI()) ? static_cast<rMaterial*>(found) : nullptr;
    if (found && !mpMaterialResource)
        found->release();
    mpMaterials = mMaterialNum <= kInlineMaterialNum ? mInlineMaterials
                                                     : static_cast<nDraw::Material**>(DTI().getAllocator()->allocate(
                                                           mMaterialNum * uint32_t(sizeof(nDraw::Material*)), 16));
    for (uint32_t i = 0; i < mMaterialNum; ++i) {
        nDraw::Material* material = mpMaterialResource ? mpMaterialResource->findMaterial(getMaterialName(i)) : nullptr;
        if (!material && sShader2::mpInstance)
            material = sShader2::mpInstance->getNullMaterial();
        // Not counted: the material resource held above (or the shader
        // system) owns them and outlives this model's hold on them.
        mpMaterials[i] = material;
    }
    return true;
}

void rModel::unload()
{
    if (mpMaterials) {
        std::fill(mpMaterials, mpMaterials + mMaterialNum, nullptr);
        if (mpMaterials != mInlineMaterials)
            DTI().getAllocator()->free(mpMaterials);
        mpMaterials = nullptr;
    }
    const auto drop = [](auto*& buffer) {
        if (buffer)
            buffer->release();
        buffer = nullptr;
    };
    drop(mpVertexBuffer);
    drop(mpIndexBuffer);
    drop(mpNormalUpdateVB);
    drop(mpPositionUpdateVB);
    if (mpMaterialResource)
        mpMaterialResource->release();
    mpMaterialResource = nullptr;
    KxAllocator* allocator = DTI().getAllocator();
    if (mpBlock)
        allocator->free(mpBlock);
    if (mpPrimitiveVtxTex)
        allocator->free(mpPrimitiveVtxTex);
    mpBlock = nullptr;
    mpPrimitiveVtxTex = nullptr;
    mpJointInfo = nullptr;
    mpJointLocalMatrix = nullptr;
    mpJointInvBindMatrix = nullptr;
    mpPrimitive = nullptr;
    mpPrimitiveBounds = nullptr;
    mpPart = nullptr;
    mpMaterialName = nullptr;
    mJointNum = mPrimitiveNum = mMaterialNum = mPartNum = mBoundNum = mVtxTexBlock = 0;
    std::fill(std::begin(mJointNoTable), std::end(mJointNoTable), kNoJoint);
}
