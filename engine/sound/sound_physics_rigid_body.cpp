#include "engine/sound/sound_physics_rigid_body.h"

#include <algorithm>
#include <numbers>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_physics_table_io.h"

using Table = rSoundPhysicsRigidBody;

KX_DTI_DEFINE(rSoundPhysicsRigidBody, cResource, 0, 0)
KX_DTI_DEFINE_ABSTRACT(rSoundPhysicsRigidBody::cRequestData, cSoundPhysicsRequest, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsRigidBody::cSoundFirstRequestData, rSoundPhysicsRigidBody::cRequestData, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsRigidBody::cSoundFinishRequestData, rSoundPhysicsRigidBody::cRequestData, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsRigidBody::cSoundSlideRequestData, rSoundPhysicsRigidBody::cRequestData, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsRigidBody::cSoundRollRequestData, rSoundPhysicsRigidBody::cRequestData, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsRigidBody::cSoundPhysicsRequestData, rSoundPhysicsRigidBody::cRequestData, 0, 0)

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

const KxDTI& entryClass(uint32_t kind)
{
    switch (kind) {
        case Table::KIND_FIRST:
            return Table::cSoundFirstRequestData::DTI();
        case Table::KIND_FINISH:
            return Table::cSoundFinishRequestData::DTI();
        case Table::KIND_SLIDE:
            return Table::cSoundSlideRequestData::DTI();
        case Table::KIND_ROLL:
            return Table::cSoundRollRequestData::DTI();
        default:
            return Table::cSoundPhysicsRequestData::DTI();
    }
}

// Shell-sort orders: true when x may stay after y.
bool byMaterialThenThreshold(KxObject* x, KxObject* y, void*)
{
    const auto* a = static_cast<const Table::cRequestData*>(x);
    const auto* b = static_cast<const Table::cRequestData*>(y);
    if (a->mTargetMaterialNo != b->mTargetMaterialNo)
        return a->mTargetMaterialNo < b->mTargetMaterialNo;
    return nSoundPhysicsTableIo::orderValue(a->mThreshold) <= nSoundPhysicsTableIo::orderValue(b->mThreshold);
}

bool byThreshold(KxObject* x, KxObject* y, void*)
{
    return nSoundPhysicsTableIo::orderValue(static_cast<const Table::cRequestData*>(x)->mThreshold) <=
           nSoundPhysicsTableIo::orderValue(static_cast<const Table::cRequestData*>(y)->mThreshold);
}

// The lookup slot of a target material, or -1 when it has none.
int32_t materialSlot(int32_t material)
{
    if (material == -1)
        return Table::kAnyMaterialSlot;
    return material >= 0 && material < static_cast<int32_t>(Table::kMaterialNum) ? material : -1;
}

} // namespace

void Table::cSoundFirstRequestData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S8>(this, "TargetMaterialNo", mTargetMaterialNo));
    addRequestProperties(list);
}

void Table::cSoundFinishRequestData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S8>(this, "TargetMaterialNo", mTargetMaterialNo));
    addRequestProperties(list);
}

void Table::cSoundSlideRequestData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S8>(this, "TargetMaterialNo", mTargetMaterialNo));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "Speed", mThreshold));
    addRequestProperties(list);
}

void Table::cSoundRollRequestData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = cSoundRollRequestData;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S8>(this, "TargetMaterialNo", mTargetMaterialNo));
    list->addProperty(P::accessor<P::TYPE_F32, &M::getRevolution, &M::setRevolution>(this, "Revolution"));
    addRequestProperties(list);
}

float Table::cSoundRollRequestData::getRevolution() const
{
    return mThreshold / kTwoPi;
}

void Table::cSoundRollRequestData::setRevolution(float revolutions)
{
    mThreshold = revolutions * kTwoPi;
}

void Table::cSoundPhysicsRequestData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S8>(this, "TargetMaterialNo", mTargetMaterialNo));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "Force", mThreshold));
    addRequestProperties(list);
}

rSoundPhysicsRigidBody::rSoundPhysicsRigidBody()
{
    setAttr(0x16);
    reset();
}

rSoundPhysicsRigidBody::~rSoundPhysicsRigidBody()
{
    reset();
}

void rSoundPhysicsRigidBody::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundFirstDataArray", mDataArray[KIND_FIRST]));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundFinishDataArray", mDataArray[KIND_FINISH]));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundSlideDataArray", mDataArray[KIND_SLIDE]));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundRollDataArray", mDataArray[KIND_ROLL]));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundPhysicsDataArray", mDataArray[KIND_PHYSICS]));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsUsingMaterialNo", mIsUsingMaterialNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableRequestDuringContact", mEnableRequestDuringContact));
    list->addProperty(P::member<P::TYPE_S8>(this, "mMaterialNoConvTbl", mMaterialNoConvTbl));
}

void rSoundPhysicsRigidBody::reset()
{
    for (KxArray& array : mDataArray) {
        array.setAutoDelete(true);
        array.clear(true);
    }
    std::fill(std::begin(mIsUsingMaterialNo), std::end(mIsUsingMaterialNo), true);
    std::fill(std::begin(mEnableRequestDuringContact), std::end(mEnableRequestDuringContact), true);
    for (uint32_t m = 0; m < kMaterialNum; ++m)
        mMaterialNoConvTbl[m] = static_cast<int8_t>(m);
    for (auto& kind : mFirstIndex)
        std::fill(std::begin(kind), std::end(kind), -1);
}

bool rSoundPhysicsRigidBody::load(KxStream* stream)
{
    reset();
    bool read = nSoundPhysicsTableIo::loadObjectStream(stream, kFormat, this);
    for (uint32_t kind = 0; read && kind < KIND_NUM; ++kind)
        read = nSoundPhysicsTableIo::holdsOnly(mDataArray[kind], entryClass(kind));
    if (!read) {
        reset();
        return false;
    }
    rebuildTables();
    return true;
}

bool rSoundPhysicsRigidBody::save(KxStream* stream)
{
    return nSoundPhysicsTableIo::saveObjectStream(stream, kFormat, this);
}

void rSoundPhysicsRigidBody::rebuildTables()
{
    for (auto& kind : mFirstIndex)
        std::fill(std::begin(kind), std::end(kind), -1);
    for (uint32_t kind = 0; kind < KIND_NUM; ++kind) {
        KxArray& array = mDataArray[kind];
        const bool byMaterial = mIsUsingMaterialNo[kind];
        if (kind >= KIND_SLIDE)
            array.sort(byMaterial ? byMaterialThenThreshold : byThreshold, nullptr);
        if (!byMaterial)
            continue;
        for (uint32_t i = 0; i < array.getLength(); ++i) {
            const int32_t slot = materialSlot(static_cast<const cRequestData*>(array.get(i))->mTargetMaterialNo);
            if (slot < 0)
                continue;
            // First and finish: the later entry wins; sorted kinds keep
            // their material's first entry.
            if (kind < KIND_SLIDE || mFirstIndex[kind][slot] < 0)
                mFirstIndex[kind][slot] = static_cast<int32_t>(i);
        }
    }
}

int32_t rSoundPhysicsRigidBody::findFirstIndex(uint32_t kind, int32_t material) const
{
    const int32_t slot = materialSlot(material);
    return kind < KIND_NUM && slot >= 0 ? mFirstIndex[kind][slot] : -1;
}

int32_t rSoundPhysicsRigidBody::convertMaterial(int32_t material) const
{
    return material >= 0 && material < static_cast<int32_t>(kMaterialNum) ? mMaterialNoConvTbl[material] : -1;
}

const rSoundPhysicsRigidBody::cRequestData* rSoundPhysicsRigidBody::getData(uint32_t kind, uint32_t index) const
{
    return kind < KIND_NUM ? static_cast<const cRequestData*>(mDataArray[kind].get(index)) : nullptr;
}

rSoundPhysicsRigidBody::cRequestData* rSoundPhysicsRigidBody::addData(uint32_t kind)
{
    if (kind >= KIND_NUM)
        return nullptr;
    return static_cast<cRequestData*>(nSoundPhysicsTableIo::appendNew(mDataArray[kind], entryClass(kind)));
}
