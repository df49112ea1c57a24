#include "engine/collision/geometry/collider_param.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cColliderNodeParam, nCollision::cAllocaterIntermediate, 0, 0)
KX_DTI_DEFINE(cColliderGeometryParam, nCollision::cAllocaterIntermediate, 0, 0)

cColliderNodeParam::~cColliderNodeParam()
{
    if (mFlgAutoDeleteUserDataPtr || mbUserLoaded)
        delete mpUserDataPtr;
}

void cColliderNodeParam::setUserRef(KxObject* object)
{
    if (object == mpUserDataPtr)
        return;
    if (mFlgAutoDeleteUserDataPtr || mbUserLoaded)
        delete mpUserDataPtr;
    mpUserDataPtr = object;
    mbUserLoaded = object != nullptr;
}

void cColliderNodeParam::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U16, &cColliderNodeParam::getVer>(this, "ver", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mColliderType", mColliderType));
    list->addProperty(P::member<P::TYPE_U32>(this, "ColliderType", mColliderType));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUseActive", mFlgUseActive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ColliderActive", mFlgUseActive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUsePassive", mFlgUsePassive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ColliderPassive", mFlgUsePassive));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgUsePush", mFlgUsePush));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "ColliderPush", mFlgUsePush));
    list->addProperty(P::member<P::TYPE_U32>(this, "mGroup", mGroup));
    list->addProperty(P::member<P::TYPE_U32>(this, "Group    ", mGroup));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", mAttribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActiveUseFunctionID", mActiveUseFunctionID));
    list->addProperty(P::member<P::TYPE_U32>(this, "ActiveFunc", mActiveUseFunctionID));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cColliderNodeParam::getUserRef, &cColliderNodeParam::setUserRef>(
        this, "mpUserDataPtr"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAutoDeleteUserDataPtr", mFlgAutoDeleteUserDataPtr));
}

void cColliderGeometryParam::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U16, &cColliderGeometryParam::getVer>(this, "ver", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(P::member<P::TYPE_U32>(this, "Attribute", mAttribute));
}
