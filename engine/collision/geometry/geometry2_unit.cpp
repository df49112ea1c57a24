#include "engine/collision/geometry/geometry2_unit.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geometry.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(uGeometry2, uGeometry2Base, 0, 0)

uGeometry2::uGeometry2() = default;

uGeometry2::~uGeometry2()
{
    if (mpRGeometry2 && !mpRGeometry2->hasParentResource())
        mpRGeometry2->release();
    mpRGeometry2 = nullptr;
}

void uGeometry2::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uGeometry2;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "OwnerInfo", mOwnerSystem));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mOwnerSystem", mOwnerSystem));
    list->addProperty(KxProperty(this, "rGeometry2", "resource", P::getter<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "Geometry", mGeometryArray));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGeometryArray", mGeometryArray));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getParentObject, &U::setParentObject>(this, "Parent"));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getParentObject, &U::setParentObject>(this, "mpGeometryGroupUnit"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getActive, &U::setActiveValue>(this, "Active"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getDisp, &U::setDisp>(this, "Disp"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getNum>(this, "Num", KX_PROP_READONLY));
}

KxObject* uGeometry2::getResourceObject() const
{
    return mpRGeometry2;
}

void uGeometry2::setResourceObject(KxObject* object)
{
    setResource(object && object->isKindOf(&rGeometry2::DTI()) ? static_cast<rGeometry2*>(object) : nullptr);
}

void uGeometry2::setParentObject(KxObject* object)
{
    mpGeometryGroupUnit = object && object->isKindOf(&cUnit::DTI()) ? static_cast<cUnit*>(object) : nullptr;
}

void uGeometry2::setResource(rGeometry2* resource)
{
    // Sets of a group resource live as long as the group and are never
    // counted here. The new reference comes first, so that setting the set
    // the unit alone holds again does not free it.
    if (resource && !resource->hasParentResource())
        resource->addRef();
    if (mpRGeometry2 && !mpRGeometry2->hasParentResource())
        mpRGeometry2->release();
    mpRGeometry2 = resource;
    rebuild();
}

uModel* uGeometry2::getOwnerModel() const
{
    KxObject* owner = mOwnerSystem.mpOwner;
    return owner && owner->isKindOf(&uModel::DTI()) ? static_cast<uModel*>(owner) : nullptr;
}

void uGeometry2::applyResource()
{
    mGeometryArray.copyFrom(mpRGeometry2->getGeometryArray(), false, true);
    mGeometryArray.setAttachModel(getOwnerModel());
    mGeometryArray.update();
}

void uGeometry2::rebuild()
{
    if (!mpRGeometry2 || !mpRGeometry2->getGeometryArray())
        return;
    applyResource();
}

void uGeometry2::setOwner(KxObject* owner)
{
    if (!mOwnerSystem.registOwner(owner))
        return;
    if (mpRGeometry2 && mpRGeometry2->getGeometryArray()) {
        applyResource();
        return;
    }
    mGeometryArray.setAttachModel(getOwnerModel());
    mGeometryArray.update();
}

KxGeometry* uGeometry2::getGeometryShape(uint32_t i) const
{
    if (KxGeometry* world = mGeometryArray.getAttachGeometry(i))
        return world;
    return mGeometryArray.getGeometryShape(i);
}

void uGeometry2::move()
{
    if (mOwnerSystem.isOwnerAlive())
        mGeometryArray.update();
    else
        kill();
}

void uGeometry2::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    // The owner carries the shapes.
    if (hasOwner())
        return;
    const rGeometry2::cGeometryArray* source = mpRGeometry2 ? mpRGeometry2->getGeometryArray() : nullptr;
    const bool restore = source && origin == 0;
    for (uint32_t i = 0; i < getGeometryNum(); ++i) {
        nCollision::cGeometry* geometry = mGeometryArray.getGeometry(i);
        KxGeometry* shape = geometry ? geometry->Geometry : nullptr;
        if (!shape)
            continue;
        if (restore) {
            // Back to the authored shape, free of the shifts' rounding.
            const KxGeometry* authored = source->getGeometryShape(i);
            if (!authored || authored->getType() != shape->getType())
                continue;
            shape->copy(*authored);
        } else if (shape->isKindOf(&KxGeomConvex::DTI())) {
            static_cast<KxGeomConvex*>(shape)->translate(offset);
        }
        geometry->onGeometryChanged();
    }
    mGeometryArray.update();
}
