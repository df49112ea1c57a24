#include "engine/collision/geometry/geometry3_unit.h"

#include "engine/collision/collision_node_object.h"
#include "engine/collision/geometry_joint.h"
#include "engine/collision/scroll/geometry3.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geometry.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(uGeometry3, cUnit, 0, 0)

namespace {

// The shape a joint geometry stands for in the world: its attach shape,
// or the local one where it has none.
const KxGeometry* worldShape(const nCollision::cGeometry* geometry)
{
    if (!geometry)
        return nullptr;
    if (geometry->isKindOf(&nCollision::cGeometryJoint::DTI())) {
        if (const KxGeometry* attach = static_cast<const nCollision::cGeometryJoint*>(geometry)->mpAttachGeometry)
            return attach;
    }
    return geometry->Geometry;
}

} // namespace

uGeometry3::uGeometry3() = default;

uGeometry3::~uGeometry3()
{
    if (mpRGeometry)
        mpRGeometry->release();
    mpRGeometry = nullptr;
    delete mpColliderNode;
}

void uGeometry3::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uGeometry3;
    cUnit::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getModelObject, &U::setModelObject>(this, "AttachModel"));
    list->addProperty(KxProperty(this, "mpRGeometry", "resource", P::getter<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGeometryGroup", mGeometryGroup));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getNodeObject, &U::setNodeObject>(this, "mpColliderNode"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUseGroupID", mFlgUseGroupID));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUserPtrUseMode", mUserPtrUseMode));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getUseGroupIDValue, &U::setUseGroupIDValue>(this, "mUseGroupID"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getUseGroupIndexValue, &U::setUseGroupIndexValue>(this, "mUseGroupIndex"));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "RestoreGeometry", P::eventFunction<&U::restoreGeometry>()));
}

KxObject* uGeometry3::getModelObject() const
{
    return getAttachModel();
}

void uGeometry3::setModelObject(KxObject* object)
{
    setAttachModel(object && object->isKindOf(&uModel::DTI()) ? static_cast<uModel*>(object) : nullptr);
}

KxObject* uGeometry3::getResourceObject() const
{
    return mpRGeometry;
}

void uGeometry3::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGeometry3::DTI()) ? static_cast<rGeometry3*>(object) : nullptr);
}

KxObject* uGeometry3::getNodeObject() const
{
    return mpColliderNode;
}

void uGeometry3::setNodeObject(KxObject* object)
{
    setColliderNode(object && object->isKindOf(&nCollision::cCollisionNodeObject::DTI())
                        ? static_cast<nCollision::cCollisionNodeObject*>(object)
                        : nullptr);
}

void uGeometry3::setColliderNode(nCollision::cCollisionNodeObject* node)
{
    if (node == mpColliderNode)
        return;
    delete mpColliderNode;
    mpColliderNode = node;
}

void uGeometry3::setResource(rGeometry3* resource)
{
    if (resource == mpRGeometry)
        return;
    if (mpRGeometry)
        mpRGeometry->release();
    mpRGeometry = resource;
    if (resource)
        resource->addRef();
    restoreGeometry();
}

nCollision::cGeometryJointGroup* uGeometry3::getUseGroup() const
{
    if (!mpRGeometry)
        return nullptr;
    return mFlgUseGroupID ? mpRGeometry->getGroupByUniqueID(uint32_t(mUseGroupID))
                          : mpRGeometry->getGroup(uint32_t(mUseGroupIndex));
}

void uGeometry3::setUseGroupID(int32_t id)
{
    if (id == mUseGroupID || !mpRGeometry || !mpRGeometry->getGroupByUniqueID(uint32_t(id)))
        return;
    mUseGroupID = id;
    if (mFlgUseGroupID)
        restoreGeometry();
}

void uGeometry3::setUseGroupIndex(int32_t index)
{
    if (index == mUseGroupIndex || !mpRGeometry || !mpRGeometry->getGroup(uint32_t(index)))
        return;
    mUseGroupIndex = index;
    if (!mFlgUseGroupID)
        restoreGeometry();
}

void uGeometry3::restoreGeometry()
{
    const nCollision::cGeometryJointGroup* group = getUseGroup();
    if (!group)
        return;
    uModel* model = mGeometryGroup.getModel();
    mGeometryGroup.copyFrom(group, false, true);
    mGeometryGroup.setModel(model);
}

void uGeometry3::move()
{
    mGeometryGroup.update();
    if (mpColliderNode)
        copyIntoColliderNode();
}

void uGeometry3::copyIntoColliderNode()
{
    nCollision::cCollisionNodeObject& node = *mpColliderNode;
    const uint32_t count = mGeometryGroup.getGeometryNum();
    while (node.getGeometryNum() > count)
        node.removeGeometry(node.getGeometryNum() - 1, true);
    for (uint32_t i = 0; i < count; ++i) {
        nCollision::cGeometry* geometry = mGeometryGroup.getGeometry(i);
        KxObject* user = nullptr;
        if (mUserPtrUseMode == USER_GEOMETRY)
            user = geometry;
        else if (mUserPtrUseMode == USER_DATA && geometry && geometry->isKindOf(&nCollision::cGeometryJoint::DTI()))
            user = static_cast<nCollision::cGeometryJoint*>(geometry)->mpFreeObject;
        const KxGeometry* shape = worldShape(geometry);
        if (shape)
            node.setGeometryAt(shape, i, node.getGeometry(i) ? node.getGeometryAttribute(i) : 0xFFFFFFFF, i, user, true,
                               false);
        else
            node.removeGeometry(i, false);
    }
    if (mUserPtrUseMode == USER_GEOMETRY)
        node.setUserData(&mGeometryGroup);
    else if (mUserPtrUseMode == USER_DATA)
        node.setUserData(mGeometryGroup.mpFreeObject);
    else
        return;
    // Neither object belongs to the node.
    node.AutoDelete = false;
}

void uGeometry3::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    // The model carries the shapes.
    if (getAttachModel())
        return;
    const nCollision::cGeometryJointGroup* source = origin == 0 ? getUseGroup() : nullptr;
    for (uint32_t i = 0; i < mGeometryGroup.getGeometryNum(); ++i) {
        nCollision::cGeometry* geometry = mGeometryGroup.getGeometry(i);
        KxGeometry* shape = geometry ? geometry->Geometry : nullptr;
        if (!shape)
            continue;
        if (source) {
            // Back to the authored shape, free of the shifts' rounding.
            const nCollision::cGeometry* authored = source->getGeometry(i);
            if (!authored || !authored->Geometry || authored->Geometry->getType() != shape->getType())
                continue;
            shape->copy(*authored->Geometry);
        } else if (shape->isKindOf(&KxGeomConvex::DTI())) {
            static_cast<KxGeomConvex*>(shape)->translate(offset);
        }
        geometry->onGeometryChanged();
    }
    mGeometryGroup.update();
}
