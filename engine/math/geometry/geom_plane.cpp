#include "engine/math/geometry/geom_plane.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxGeomPlane, KxGeometry, 0, 0)

KxGeomPlane::KxGeomPlane() : KxGeometry(static_cast<uint32_t>(KxGeomType::PLANE)) {}

KxGeomPlane* KxGeomPlane::createInstance()
{
    return static_cast<KxGeomPlane*>(DTI().createInstance());
}

void KxGeomPlane::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_PLANE>(this, "mPlane", mPlane));
}

void KxGeomPlane::read(KxStreamReader* reader)
{
    KxGeometryStream::readFloats(reader, &mPlane.x, 4);
}

void KxGeomPlane::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writeFloats(writer, &mPlane.x, 4);
}

void KxGeomPlane::copy(const KxGeometry& source)
{
    mPlane = static_cast<const KxGeomPlane&>(source).mPlane;
}
