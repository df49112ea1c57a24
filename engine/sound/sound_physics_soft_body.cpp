#include "engine/sound/sound_physics_soft_body.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_physics_table_io.h"

KX_DTI_DEFINE(rSoundPhysicsSoftBody, cResource, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsSoftBody::cSoundPhysicsRequestData, cSoundPhysicsRequest, 0, 0)

namespace {

using Entry = rSoundPhysicsSoftBody::cSoundPhysicsRequestData;

// Shell-sort orders: true when x may stay after y.
bool byRisingDistance(KxObject* x, KxObject* y, void*)
{
    return nSoundPhysicsTableIo::orderValue(static_cast<const Entry*>(x)->mDistance) >=
           nSoundPhysicsTableIo::orderValue(static_cast<const Entry*>(y)->mDistance);
}

bool byIdThenDistance(KxObject* x, KxObject* y, void*)
{
    const auto* a = static_cast<const Entry*>(x);
    const auto* b = static_cast<const Entry*>(y);
    if (a->mId != b->mId)
        return a->mId < b->mId;
    return nSoundPhysicsTableIo::orderValue(a->mDistance) <= nSoundPhysicsTableIo::orderValue(b->mDistance);
}

} // namespace

void rSoundPhysicsSoftBody::cSoundPhysicsRequestData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "Id", mId));
    list->addProperty(P::member<P::TYPE_F32>(this, "Distance", mDistance));
    addRequestProperties(list);
}

rSoundPhysicsSoftBody::rSoundPhysicsSoftBody()
{
    setAttr(0x16);
    reset();
}

rSoundPhysicsSoftBody::~rSoundPhysicsSoftBody()
{
    reset();
}

void rSoundPhysicsSoftBody::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundPhysicsDataArray", mSoundPhysicsDataArray));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIdConvTbl", mIdConvTbl));
}

void rSoundPhysicsSoftBody::reset()
{
    mSoundPhysicsDataArray.setAutoDelete(true);
    mSoundPhysicsDataArray.clear(true);
    for (uint32_t id = 0; id < kIdNum; ++id)
        mIdConvTbl[id] = id;
    std::fill(std::begin(mFirstIndex), std::end(mFirstIndex), -1);
    mMinDistance = kDefaultMinDistance;
}

bool rSoundPhysicsSoftBody::load(KxStream* stream)
{
    reset();
    if (!nSoundPhysicsTableIo::loadObjectStream(stream, kFormat, this) ||
        !nSoundPhysicsTableIo::holdsOnly(mSoundPhysicsDataArray, cSoundPhysicsRequestData::DTI())) {
        reset();
        return false;
    }
    rebuildTables();
    return true;
}

bool rSoundPhysicsSoftBody::save(KxStream* stream)
{
    return nSoundPhysicsTableIo::saveObjectStream(stream, kFormat, this);
}

void rSoundPhysicsSoftBody::rebuildTables()
{
    std::fill(std::begin(mFirstIndex), std::end(mFirstIndex), -1);
    mMinDistance = kDefaultMinDistance;
    if (getDataNum() == 0)
        return;
    mSoundPhysicsDataArray.sort(byRisingDistance, nullptr);
    mMinDistance = getData(0)->mDistance;
    mSoundPhysicsDataArray.sort(byIdThenDistance, nullptr);
    for (uint32_t i = 0; i < getDataNum(); ++i) {
        const uint32_t id = getData(i)->mId;
        if (id < kIdNum && mFirstIndex[id] < 0)
            mFirstIndex[id] = static_cast<int32_t>(i);
    }
}

int32_t rSoundPhysicsSoftBody::findFirstIndex(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(kIdNum) ? mFirstIndex[id] : -1;
}

int32_t rSoundPhysicsSoftBody::convertId(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(kIdNum) ? static_cast<int32_t>(mIdConvTbl[id]) : -1;
}

rSoundPhysicsSoftBody::cSoundPhysicsRequestData* rSoundPhysicsSoftBody::addData()
{
    return static_cast<cSoundPhysicsRequestData*>(
        nSoundPhysicsTableIo::appendNew(mSoundPhysicsDataArray, cSoundPhysicsRequestData::DTI()));
}
