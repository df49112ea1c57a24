#include "engine/collision/sbc_info.h"

#include <cmath>

#include "engine/collision/collision_height_field.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/move_matrix.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/scroll_collision_geometry.h"

KX_DTI_DEFINE_RECORD(sCollision::SbcInfoBase, "sCollision::SbcInfoBase", KxObject, 0, 0,
                     KxDTIFor<sCollision::SbcInfoBase>)
KX_DTI_DEFINE_RECORD(sCollision::SbcInfo, "sCollision::SbcInfo", sCollision::SbcInfoBase, 0, 0,
                     KxDTIFor<sCollision::SbcInfo>)
KX_DTI_DEFINE_RECORD(sCollision::TriangleInfo, "sCollision::TriangleInfo", sCollision::SbcInfo, 0, 0,
                     KxDTIFor<sCollision::TriangleInfo>)
KX_DTI_DEFINE_RECORD(sCollision::SbcLockInfo, "sCollision::SbcLockInfo", sCollision::SbcInfo, 0, 0,
                     KxDTIFor<sCollision::SbcLockInfo>)

namespace {

const KxMatrix44* identity()
{
    return &nCollision::cScrCollisionMoveMatrix::identity();
}

const KxMatrix44* orIdentity(const KxMatrix44* m)
{
    return m ? m : identity();
}

} // namespace

// ---- SbcInfoBase ----

void sCollision::SbcInfoBase::reset()
{
    mSbcNo = -1;
    mHeightFieldNo = -1;
    mpGeometryUnit = nullptr;
    mbDynamic = 0;
}

sCollision::SbcInfoBase& sCollision::SbcInfoBase::copyWithoutDynamic(const SbcInfoBase& other)
{
    mSbcNo = other.mSbcNo;
    mSbcNoRes = other.mSbcNoRes;
    mPartsNo = other.mPartsNo;
    mQuadNo = other.mQuadNo;
    mTriangleNo = other.mTriangleNo;
    mpGeometryUnit = other.mpGeometryUnit;
    mHeightFieldNo = other.mHeightFieldNo;
    mCellX = other.mCellX;
    mCellZ = other.mCellZ;
    mCellTriangle = other.mCellTriangle;
    return *this;
}

void sCollision::SbcInfoBase::assignFromBase(SbcInfo& target) const
{
    target.mpGeometryUnit = mpGeometryUnit;
    Sbc* body = sCollision::mpInstance ? sCollision::mpInstance->getSbcArray().getSbc(uint32_t(mSbcNo)) : nullptr;
    if (mSbcNo < 0 || !body)
        return;
    const Sbc::Parts* part = body->getParts(uint32_t(mPartsNo));
    const rCollision* resource = body->mpCollision;
    if (resource && (mPartsNo < 0 || !part || !resource->getPart(uint32_t(mPartsNo))))
        return;
    target.mSbcNo = mSbcNo;
    target.mSbcNoRes = mSbcNoRes;
    target.mPartsNo = mPartsNo;
    target.mQuadNo = mQuadNo;
    target.mTriangleNo = mTriangleNo;
    target.mHeightFieldNo = mHeightFieldNo;
    if (resource) {
        const rCollision::Part* data = resource->getPart(uint32_t(mPartsNo));
        target.mpPartsData = data;
        target.mpVertex = resource->getVertices() + data->mFirstVertex;
        const uint32_t triangle = data->mFirstTriangle + uint32_t(mTriangleNo);
        if (mTriangleNo >= 0 && triangle < resource->getHeader().mTriangleNum) {
            target.mpTriangle = resource->getTriangles() + triangle;
            const uint16_t attribute = target.mpTriangle->mAttribute;
            target.mpAttribute =
                attribute < resource->getHeader().mAttributeNum ? resource->getAttributes()[attribute].mWord : nullptr;
        }
    }
    const nCollision::cScrCollisionMoveMatrix* move = nullptr;
    if (part && part->mMoveMatrix.mFlgValid)
        move = &part->mMoveMatrix;
    else if (body->mMoveMatrix.mFlgValid)
        move = &body->mMoveMatrix;
    if (move) {
        target.mFlgMatrixValid = move->mFlgValid;
        target.mFlgStill = move->mFlgStill;
        target.mpMatrix = orIdentity(move->getMatrix(0));
        target.mpInvMatrix = orIdentity(move->getInvMatrix(0));
        target.mpMatrix2 = orIdentity(move->getMatrix(2));
        target.mpInvMatrix2 = orIdentity(move->getInvMatrix(2));
    } else {
        target.mFlgMatrixValid = 0;
        target.mFlgStill = 1;
        target.mpMatrix = target.mpInvMatrix = target.mpMatrix2 = target.mpInvMatrix2 = identity();
    }
    target.mHeightFieldNo = mHeightFieldNo;
    target.mCellTriangle = mCellTriangle;
    target.mCellX = mCellX;
    target.mCellZ = mCellZ;
}

// ---- SbcInfo ----

sCollision::SbcInfo::SbcInfo()
    : mpMatrix(identity()), mpInvMatrix(identity()), mpMatrix2(identity()), mpInvMatrix2(identity())
{}

sCollision::SbcInfo::~SbcInfo()
{
    SbcInfo::reset();
}

sCollision::SbcInfo& sCollision::SbcInfo::operator=(const SbcInfo& other)
{
    SbcInfoBase::operator=(other);
    mpPartsData = other.mpPartsData;
    mpTriangle = other.mpTriangle;
    mpVertex = other.mpVertex;
    mpAttribute = other.mpAttribute;
    mGeometryNo = other.mGeometryNo;
    mFlgMatrixValid = other.mFlgMatrixValid;
    mFlgStill = other.mFlgStill;
    mpMatrix = other.mpMatrix;
    mpInvMatrix = other.mpInvMatrix;
    mpMatrix2 = other.mpMatrix2;
    mpInvMatrix2 = other.mpInvMatrix2;
    return *this;
}

void sCollision::SbcInfo::reset()
{
    SbcInfoBase::reset();
    mpPartsData = nullptr;
    mpAttribute = nullptr;
    mFlgMatrixValid = 0;
    mFlgStill = 1;
    mpMatrix = mpInvMatrix = mpMatrix2 = mpInvMatrix2 = identity();
}

sCollision::Sbc* sCollision::SbcInfo::bodyAt(int32_t slot)
{
    return sCollision::mpInstance && slot >= 0 ? sCollision::mpInstance->getSbcArray().getSbc(uint32_t(slot)) : nullptr;
}

bool sCollision::SbcInfo::setSbcHit(int32_t body, int32_t part, int32_t a, int32_t b)
{
    reset();
    const Sbc* owner = bodyAt(body);
    if (!owner)
        return false;
    const uint32_t buffers = nCollision::cScrCollisionMoveMatrix::kBufferNum;
    const Sbc::Parts* record = owner->getParts(uint32_t(part));
    if (part < 0 || !record || uint32_t(a) >= buffers || uint32_t(b) >= buffers)
        return false;
    mSbcNo = mSbcNoRes = body;
    if (!setParts(part)) {
        reset();
        return false;
    }
    const nCollision::cScrCollisionMoveMatrix& move = record->mMoveMatrix;
    takeMoveMatrices(move, a, b);
    return true;
}

bool sCollision::SbcInfo::setSbcBodyHit(int32_t body, int32_t a, int32_t b)
{
    reset();
    const Sbc* owner = bodyAt(body);
    const uint32_t buffers = nCollision::cScrCollisionMoveMatrix::kBufferNum;
    if (!owner || uint32_t(a) >= buffers || uint32_t(b) >= buffers)
        return false;
    mSbcNo = mSbcNoRes = body;
    const nCollision::cScrCollisionMoveMatrix& move = owner->mMoveMatrix;
    takeMoveMatrices(move, a, b);
    return true;
}

bool sCollision::SbcInfo::setParts(int32_t part)
{
    const Sbc* owner = bodyAt(mSbcNoRes);
    const rCollision* resource = owner ? owner->mpCollision : nullptr;
    const rCollision::Part* data = resource && part >= 0 ? resource->getPart(uint32_t(part)) : nullptr;
    if (!data)
        return false;
    mpPartsData = data;
    mPartsNo = part;
    mpTriangle = nullptr;
    mpAttribute = nullptr;
    mpVertex = resource->getVertices() + data->mFirstVertex;
    return true;
}

void sCollision::SbcInfo::setHeightFieldHit(int32_t heightField, int32_t cellTriangle, int32_t cellX, int32_t cellZ)
{
    reset();
    mHeightFieldNo = heightField;
    mCellTriangle = cellTriangle;
    mCellX = cellX;
    mCellZ = cellZ;
}

bool sCollision::SbcInfo::setGeometryHit(uScrollCollisionGeometry* unit, int32_t a, int32_t b)
{
    reset();
    const uint32_t buffers = nCollision::cScrCollisionMoveMatrix::kBufferNum;
    if (!unit || uint32_t(a) >= buffers || uint32_t(b) >= buffers)
        return false;
    mpGeometryUnit = unit;
    const nCollision::cScrCollisionMoveMatrix& move = unit->mMoveMatrix;
    takeMoveMatrices(move, a, b);
    return true;
}

KxGeometry* sCollision::SbcInfo::getGeometry() const
{
    return mpGeometryUnit && mGeometryNo >= 0 ? mpGeometryUnit->getGeometryForEdit(uint32_t(mGeometryNo)) : nullptr;
}

uint32_t sCollision::SbcInfo::getGeometryUserAttr(uint32_t n) const
{
    const uint32_t word = n + 1;
    const uint32_t* a =
        mpGeometryUnit && mGeometryNo >= 0 ? mpGeometryUnit->getAttributes(uint32_t(mGeometryNo)) : nullptr;
    return a && word < uScrollCollisionGeometry::kAttributeWords ? a[word] : kAttributeBits;
}

void sCollision::SbcInfo::setDynamicHit(const uDynamicSbc* unit, int32_t part, uint32_t block, int32_t triangle)
{
    reset();
    mpDynamicSbc = unit;
    mPartsNo = part;
    mDynamicSubNo = uint16_t(block);
    mTriangleNo = triangle;
    mFlgMatrixValid = 1;
    mFlgStill = 0;
    mbDynamic = 1;
}

bool sCollision::SbcInfo::isSbcHit() const
{
    return mbDynamic && mpDynamicSbc && mpDynamicSbc->getState() <= cUnit::STATE_ACTIVE;
}

bool sCollision::SbcInfo::getDynamicVertices(KxVector4* v0, KxVector4* v1, KxVector4* v2) const
{
    if (!mpDynamicSbc || mPartsNo < 0 || mTriangleNo < 0)
        return false;
    const uDynamicSbc::Triangle* t =
        mpDynamicSbc->getPartTriangle(uint32_t(mPartsNo), mDynamicSubNo, uint32_t(mTriangleNo));
    if (!t)
        return false;
    // First, third, second: the unit's winding turned to the static one.
    const KxVector4* corner[3] = {mpDynamicSbc->getVertex(t->mVertex[0]), mpDynamicSbc->getVertex(t->mVertex[2]),
                                  mpDynamicSbc->getVertex(t->mVertex[1])};
    if (!corner[0] || !corner[1] || !corner[2])
        return false;
    KxVector4* out[3] = {v0, v1, v2};
    for (int k = 0; k < 3; ++k)
        *out[k] = {corner[k]->x, corner[k]->y, corner[k]->z, 0.0f};
    return true;
}

KxVector4 sCollision::SbcInfo::getDynamicNormal() const
{
    KxVector4 p, q, r;
    if (!getDynamicVertices(&p, &q, &r))
        return {};
    const KxVector3 n = (q.getVector3() - p.getVector3()).cross(r.getVector3() - p.getVector3()).getNormalized();
    return {n, 0.0f};
}

uint32_t sCollision::SbcInfo::getDynamicUserAttr(uint32_t n) const
{
    const uint32_t word = n + 1;
    const uDynamicSbc::Attribute* a =
        mpDynamicSbc && mTriangleNo >= 0 ? mpDynamicSbc->getTriangleAttribute(uint32_t(mTriangleNo)) : nullptr;
    return a && word < 8 ? a->mWord[word] : kAttributeBits;
}

const rCollisionHeightField* sCollision::SbcInfo::heightField() const
{
    if (!sCollision::mpInstance || mHeightFieldNo < 0)
        return nullptr;
    const cSbcHeightField::cHeightField* entry = sCollision::mpInstance->getHeightField(uint32_t(mHeightFieldNo));
    return entry ? entry->mpResource : nullptr;
}

bool sCollision::SbcInfo::getTriangle(KxVector4* v0, KxVector4* v1, KxVector4* v2) const
{
    if (mHeightFieldNo != -1) {
        const rCollisionHeightField* field = heightField();
        KxVector4 corners[3];
        if (!field || !field->getCellTriangle(field->getCellIndex(mCellX, mCellZ), uint32_t(mCellTriangle), corners))
            return false;
        *v0 = corners[0];
        *v1 = corners[1];
        *v2 = corners[2];
        return true;
    }
    if (mpPartsData) {
        if (!mpTriangle || !mpVertex)
            return false;
        KxVector4* out[3] = {v0, v1, v2};
        for (int k = 0; k < 3; ++k) {
            const KxVector4& v = mpVertex[mpTriangle->mVertex[k]];
            *out[k] = {v.x, v.y, v.z, 0.0f};
        }
        return true;
    }
    return isSbcHit() && getDynamicVertices(v0, v1, v2);
}

KxVector4 sCollision::SbcInfo::getFaceNormal() const
{
    if (mHeightFieldNo != -1) {
        const rCollisionHeightField* field = heightField();
        const float* record = field ? field->getTriangleRecord(mCellX, mCellZ, uint32_t(mCellTriangle)) : nullptr;
        return record ? KxVector4{record[0], record[1], record[2], 0.0f} : KxVector4{};
    }
    if (mpPartsData)
        return mpTriangle ? KxVector4{mpTriangle->mNormal[0], mpTriangle->mNormal[1], mpTriangle->mNormal[2], 0.0f}
                          : KxVector4{};
    return isSbcHit() ? getDynamicNormal() : KxVector4{};
}

KxVector4 sCollision::SbcInfo::getNormal() const
{
    const KxVector4 n = getFaceNormal();
    if (mHeightFieldNo != -1 || !mpPartsData || !mpMatrix || !mFlgMatrixValid)
        return n;
    const KxVector3 world = mpMatrix->transformVector({n.x, n.y, n.z});
    return {world.x, world.y, world.z, 0.0f};
}

uint32_t sCollision::SbcInfo::getAttribute() const
{
    return getUserAttr(uint32_t(-1));
}

uint32_t sCollision::SbcInfo::getUserAttr(uint32_t n) const
{
    // Word n + 1; getAttribute passes -1 for word 0.
    const uint32_t word = n + 1;
    if (word >= 8)
        return kAttributeBits;
    if (mHeightFieldNo != -1) {
        const rCollisionHeightField* field = heightField();
        const auto* attribute = field ? field->getTriangleAttribute(mCellX, mCellZ, uint32_t(mCellTriangle)) : nullptr;
        return attribute ? attribute->mWord[word] : kAttributeBits;
    }
    if (mpPartsData)
        return mpAttribute ? mpAttribute[word] : kAttributeBits;
    if (mpGeometryUnit)
        return getGeometryUserAttr(n);
    return isSbcHit() ? getDynamicUserAttr(n) : kAttributeBits;
}

void sCollision::SbcInfo::takeMoveMatrices(const nCollision::cScrCollisionMoveMatrix& move, int32_t a, int32_t b)
{
    mFlgMatrixValid = move.mFlgValid;
    mFlgStill = move.mFlgStill;
    mpMatrix = orIdentity(move.getMatrix(a));
    mpInvMatrix = orIdentity(move.getInvMatrix(a));
    mpMatrix2 = orIdentity(move.getMatrix(b));
    mpInvMatrix2 = orIdentity(move.getInvMatrix(b));
}
