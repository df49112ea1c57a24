#include "engine/collision/geometry/scroll_collision_geometry_model.h"

#include <algorithm>

#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/unit_system.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(uScrollCollisionGeometryModel, uScrollCollision, 0, 0)

namespace {

// The draw bits the scroll-collision unit needs to be drawn.
constexpr uint32_t kDrawBits = cUnit::FLAG_DRAW | cUnit::FLAG_SHOWN;

} // namespace

uScrollCollisionGeometryModel::uScrollCollisionGeometryModel() = default;

uScrollCollisionGeometryModel::~uScrollCollisionGeometryModel()
{
    if (mpBaseUnit)
        mpBaseUnit->clearOwner();
    if (mFlgGroupMode)
        return;
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
    deleteGeometryUnit();
}

void uScrollCollisionGeometryModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uScrollCollisionGeometryModel;
    cUnit::registerProperties(list);
    list->addProperty(KxProperty(this, "ジオメトリリソース(.geo2)", "resource",
                                 P::getter<P::TYPE_CLASSREF, &M::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &M::getGeometryUnitRef, &M::setGeometryUnitRef>(this, "ジオメトリユニット"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &M::getBaseUnitRef, &M::setBaseUnitRef>(this, "基本SCRユニット"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "オーナー登録", mFlgOwnerRegist));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &M::getOwnerRef, &M::setOwnerRef>(this, "オーナーモデル(uModel)"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &M::getParentRef, &M::setParentRef>(this, "親ユニット"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "グループモード", mFlgGroupMode));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getActive, &M::setActive>(this, "アクティブ"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getDisp, &M::setDisp>(this, "描画"));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getShapeNum>(this, "形状数", KX_PROP_READONLY));
}

KxObject* uScrollCollisionGeometryModel::getResourceObject() const
{
    return mpResource;
}

void uScrollCollisionGeometryModel::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGeometry2::DTI()) ? static_cast<rGeometry2*>(object) : nullptr);
}

KxObject* uScrollCollisionGeometryModel::getGeometryUnitRef() const
{
    return mpGeometryUnit;
}

KxObject* uScrollCollisionGeometryModel::getBaseUnitRef() const
{
    return mpBaseUnit;
}

KxObject* uScrollCollisionGeometryModel::getOwnerRef() const
{
    return mpOwnerModel;
}

void uScrollCollisionGeometryModel::setOwnerRef(KxObject* object)
{
    if (object && object->isKindOf(&uModel::DTI()))
        setOwnerModel(static_cast<uModel*>(object));
}

bool uScrollCollisionGeometryModel::getActive() const
{
    return mpGeometryUnit && mpGeometryUnit->isGeometryActive();
}

void uScrollCollisionGeometryModel::setActive(bool active)
{
    if (mpGeometryUnit)
        mpGeometryUnit->setGeometryActive(active);
}

bool uScrollCollisionGeometryModel::getDisp() const
{
    return mpBaseUnit && mpBaseUnit->getState() == STATE_ACTIVE && (mpBaseUnit->getFlags() & kDrawBits) == kDrawBits;
}

void uScrollCollisionGeometryModel::setDisp(bool on)
{
    if (mpBaseUnit)
        mpBaseUnit->setDraw(on);
}

uint32_t uScrollCollisionGeometryModel::getShapeNum() const
{
    return mpBaseUnit ? mpBaseUnit->getGeometryNum() : 0;
}

void uScrollCollisionGeometryModel::deleteGeometryUnit()
{
    delete mpGeometryUnit;
    mpGeometryUnit = nullptr;
}

bool uScrollCollisionGeometryModel::acceptOwner(uModel* owner)
{
    if (!owner || owner->getMoveLine() >= getMoveLine())
        return false;
    mFlgOwnerRegist = true;
    mpOwnerModel = owner;
    return true;
}

void uScrollCollisionGeometryModel::setOwnerModel(uModel* owner)
{
    if (acceptOwner(owner))
        rebuildUnits();
}

void uScrollCollisionGeometryModel::setResource(rGeometry2* resource)
{
    if (resource && !mFlgGroupMode)
        resource->addRef();
    if (mpResource && !mFlgGroupMode)
        mpResource->release();
    mpResource = resource;
    rebuildUnits();
}

void uScrollCollisionGeometryModel::setupInGroup(uModel* owner, cUnit* groupModel, uGeometry2* geometryUnit)
{
    mpParentUnit = groupModel;
    mFlgGroupMode = true;
    mpGeometryUnit = geometryUnit;
    if (acceptOwner(owner))
        rebuildUnits();
}

void uScrollCollisionGeometryModel::rebuildUnits()
{
    if (!mpOwnerModel)
        return;
    if (!mFlgGroupMode) {
        if (!mpResource) {
            deleteGeometryUnit();
            return;
        }
        if (!mpGeometryUnit)
            mpGeometryUnit = new uGeometry2;
        mpGeometryUnit->setOwner(mpOwnerModel);
        mpGeometryUnit->setResource(mpResource);
    }
    if (!mpGeometryUnit)
        return;
    if (!mpBaseUnit) {
        // The scroll-collision unit lives in the unit system, right after
        // this model (or its group model).
        const cUnit* lineOf = mFlgGroupMode && mpParentUnit ? mpParentUnit : this;
        auto* base = new uScrollCollisionGeometry;
        if (!sUnit::mpInstance || !sUnit::mpInstance->addBottom(lineOf->getMoveLine() + 1, base, 0)) {
            delete base;
            if (!mFlgGroupMode)
                deleteGeometryUnit();
            return;
        }
        mpBaseUnit = base;
        mpBaseUnit->setOwner(this);
    }

    KxObject* nodeParam = mpGeometryUnit->getNodeParam();
    if (nodeParam && nodeParam->isKindOf(&nCollision::cScrGeometryGroupParam::DTI()))
        mpBaseUnit->setFilter(static_cast<nCollision::cScrGeometryGroupParam*>(nodeParam)->mFilter);
    const uint32_t count = mpGeometryUnit->getGeometryNum();
    mpBaseUnit->setGeometryNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        KxObject* param = mpGeometryUnit->getGeometryParam(i);
        uScrollCollisionGeometry::cGeometryInfo* entry = mpBaseUnit->getGeometryInfo(i);
        if (!entry || !param || !param->isKindOf(&nCollision::cScrGeometryParam::DTI()))
            continue;
        const auto* p = static_cast<nCollision::cScrGeometryParam*>(param);
        const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {p->mAttr, p->mUserAttr[0], p->mUserAttr[1],
                                                                            p->mUserAttr[2], p->mUserAttr[3]};
        entry->setAttributes(record);
    }
    // The shapes arrive in world space: the unit neither follows its owner
    // nor moves them.
    mpBaseUnit->setAutoSync(false);
    mpBaseUnit->setMoveMatrix(KxMatrix44::IDENTITY);
    mpBaseUnit->updateBoundingBox();
}

void uScrollCollisionGeometryModel::move()
{
    if (!mpGeometryUnit)
        return;
    mpGeometryUnit->move();
    if (!mpOwnerModel) {
        if (!mFlgGroupMode && mFlgOwnerRegist)
            kill();
        return;
    }
    const uint32_t ownerState = mpOwnerModel->getState();
    if (ownerState == STATE_DELETE || (ownerState == STATE_DYING && !mFlgGroupMode)) {
        kill();
        return;
    }
    if (!mpBaseUnit)
        return;
    if (!mpGeometryUnit->isGeometryActive()) {
        mpBaseUnit->setFlag(FLAG_MOVE, false);
        return;
    }
    mpBaseUnit->setFlag(FLAG_MOVE, true);
    const uint32_t count = std::min(mpGeometryUnit->getGeometryNum(), mpBaseUnit->getGeometryNum());
    for (uint32_t i = 0; i < count; ++i) {
        uScrollCollisionGeometry::cGeometryInfo* entry = mpBaseUnit->getGeometryInfo(i);
        const KxGeometry* shape = mpGeometryUnit->getGeometryShape(i);
        if (entry && shape)
            entry->setGeometry(shape);
    }
}

void uScrollCollisionGeometryModel::lateUpdate()
{
    if (mpGeometryUnit)
        mpGeometryUnit->lateUpdate();
}
