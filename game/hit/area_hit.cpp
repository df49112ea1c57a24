#include "game/hit/area_hit.h"

#include "engine/core/property/property_list.h"
#include "game/chara/pl/player.h"

KX_DTI_DEFINE(cAreaHitShapeData, KxObject, 0, 0)
KX_DTI_DEFINE(cAreaHit, KxObject, 0, 0)

void cAreaHitShapeData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_VECTOR3>(this, "Min", mMin));
    list->addProperty(KxProperty::member<KxProperty::TYPE_VECTOR3>(this, "Max", mMax));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "FlagA", mFlagA));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "FlagB", mFlagB));
}

bool cAreaHitShapeData::contains(const KxVector3& point) const
{
    for (int axis = 0; axis < 3; ++axis)
        if (point[axis] < mMin[axis] || point[axis] > mMax[axis])
            return false;
    return true;
}

cAreaHit::cAreaHit()
{
    mShapes.setAutoDelete(true);
}

void cAreaHit::addShape(cAreaHitShapeData* shape)
{
    if (!shape)
        return;
    if (!mShapes.push(shape)) {
        delete shape;
        return;
    }
    if (shape->mFlagA)
        mFlags |= kFlagShapeA;
    if (shape->mFlagB)
        mFlags |= kFlagShapeB;
}

bool cAreaHit::contains(const KxVector3& point) const
{
    for (KxObject* shape : mShapes.elements())
        if (static_cast<const cAreaHitShapeData*>(shape)->contains(point))
            return true;
    return false;
}

bool cAreaHit::checkPoint(const KxVector3& point, int32_t)
{
    return contains(point);
}

bool cAreaHit::checkUnit(cUnit* unit)
{
    KxObject* player = unit ? unit->castTo(&uPlayer::DTI()) : nullptr;
    return player && contains(static_cast<uPlayer*>(player)->mPosition);
}
