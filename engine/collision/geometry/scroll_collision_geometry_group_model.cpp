#include "engine/collision/geometry/scroll_collision_geometry_group_model.h"

#include "engine/collision/geometry/geometry2_group.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/scroll_collision_geometry_model.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(uScrollCollisionGeometryGroupModel, uScrollCollision, 0, 0)

uScrollCollisionGeometryGroupModel::uScrollCollisionGeometryGroupModel()
{
    mModelList.setAutoDelete(true);
    mModelList.setElementDti(&uScrollCollisionGeometryModel::DTI());
}

uScrollCollisionGeometryGroupModel::~uScrollCollisionGeometryGroupModel()
{
    deleteUnits();
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
}

void uScrollCollisionGeometryGroupModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uScrollCollisionGeometryGroupModel;
    cUnit::registerProperties(list);
    list->addProperty(KxProperty(this, "ジオメトリグループリソース(.geo2g)", "resource",
                                 P::getter<P::TYPE_CLASSREF, &M::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &M::getGroupUnitRef, &M::setGroupUnitRef>(this, "ジオメトリグループユニット"));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "ジオメトリユニットリスト", mModelList));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "オーナー登録", mFlgOwnerRegist));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &M::getOwnerRef, &M::setOwnerRef>(this, "オーナーモデル(uModel)"));
}

KxObject* uScrollCollisionGeometryGroupModel::getResourceObject() const
{
    return mpResource;
}

void uScrollCollisionGeometryGroupModel::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGeometry2Group::DTI()) ? static_cast<rGeometry2Group*>(object) : nullptr);
}

KxObject* uScrollCollisionGeometryGroupModel::getGroupUnitRef() const
{
    return mpGroupUnit;
}

KxObject* uScrollCollisionGeometryGroupModel::getOwnerRef() const
{
    return mpOwnerModel;
}

void uScrollCollisionGeometryGroupModel::setOwnerRef(KxObject* object)
{
    if (object && object->isKindOf(&uModel::DTI()))
        setOwnerModel(static_cast<uModel*>(object));
}

uScrollCollisionGeometryModel* uScrollCollisionGeometryGroupModel::getModel(uint32_t i) const
{
    KxObject* model = mModelList.get(i);
    return model && model->isKindOf(&uScrollCollisionGeometryModel::DTI())
               ? static_cast<uScrollCollisionGeometryModel*>(model)
               : nullptr;
}

bool uScrollCollisionGeometryGroupModel::hasMembers() const
{
    return mpGroupUnit && mpGroupUnit->getMemberNum() != 0;
}

void uScrollCollisionGeometryGroupModel::deleteUnits()
{
    // The models first: they use the group's member units.
    mModelList.setAutoDelete(true);
    mModelList.clear(false);
    delete mpGroupUnit;
    mpGroupUnit = nullptr;
}

void uScrollCollisionGeometryGroupModel::setOwnerModel(uModel* owner)
{
    if (!owner || owner->getMoveLine() >= getMoveLine())
        return;
    mFlgOwnerRegist = true;
    mpOwnerModel = owner;
    rebuild();
}

void uScrollCollisionGeometryGroupModel::setResource(rGeometry2Group* resource)
{
    if (resource)
        resource->addRef();
    if (mpResource)
        mpResource->release();
    mpResource = resource;
    rebuild();
}

void uScrollCollisionGeometryGroupModel::rebuild()
{
    if (!mpResource) {
        deleteUnits();
        return;
    }
    if (!mpGroupUnit)
        mpGroupUnit = new uGeometry2Group;
    if (!mpOwnerModel)
        return;
    mpGroupUnit->setOwner(mpOwnerModel);
    mpGroupUnit->setResource(mpResource);

    const uint32_t n = mpResource->getGeometryNum();
    mModelList.setAutoDelete(true);
    if (getModelNum() > n)
        mModelList.resize(n);
    for (uint32_t i = getModelNum(); i < n; ++i) {
        const KxDTI* type = mModelList.getElementDti();
        KxObject* made = type ? type->createInstance() : nullptr;
        if (made && !made->isKindOf(&uScrollCollisionGeometryModel::DTI())) {
            delete made;
            made = nullptr;
        }
        if (!mModelList.push(made)) {
            delete made;
            break;
        }
    }
    for (uint32_t i = 0; i < getModelNum(); ++i) {
        if (uScrollCollisionGeometryModel* model = getModel(i))
            model->setupInGroup(mpOwnerModel, this, mpGroupUnit->getMember(i));
    }
}

void uScrollCollisionGeometryGroupModel::move()
{
    if (!mpOwnerModel) {
        if (mFlgOwnerRegist)
            kill();
        return;
    }
    const uint32_t ownerState = mpOwnerModel->getState();
    if (ownerState == STATE_DYING || ownerState == STATE_DELETE) {
        kill();
        return;
    }
    if (!hasMembers())
        return;
    mpGroupUnit->move();
    for (uint32_t i = 0; i < getModelNum(); ++i) {
        if (uScrollCollisionGeometryModel* model = getModel(i))
            model->move();
    }
}

void uScrollCollisionGeometryGroupModel::postMove()
{
    if (!hasMembers())
        return;
    mpGroupUnit->postMove();
    for (uint32_t i = 0; i < getModelNum(); ++i) {
        if (uScrollCollisionGeometryModel* model = getModel(i))
            model->postMove();
    }
}

void uScrollCollisionGeometryGroupModel::lateUpdate()
{
    if (!hasMembers())
        return;
    mpGroupUnit->lateUpdate();
    for (uint32_t i = 0; i < getModelNum(); ++i) {
        if (uScrollCollisionGeometryModel* model = getModel(i))
            model->lateUpdate();
    }
}
