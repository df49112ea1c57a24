#include "engine/math/geometry/geom_plane_xz.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxGeomPlaneXZ, KxGeometry, 0, 0)

KxGeomPlaneXZ::KxGeomPlaneXZ() : KxGeometry(static_cast<uint32_t>(KxGeomType::PLANE_XZ)) {}

KxGeomPlaneXZ* KxGeomPlaneXZ::createInstance()
{
    return static_cast<KxGeomPlaneXZ*>(DTI().createInstance());
}

void KxGeomPlaneXZ::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::initMember(this, P::TYPE_PLANE_XZ, "mPlaneXZ", &mPlaneXZ, 0));
}

void KxGeomPlaneXZ::read(KxStreamReader* reader)
{
    KxGeometryStream::readFloats(reader, &mPlaneXZ.d, 1);
}

void KxGeomPlaneXZ::write(KxStreamWriter* writer) const
{
    KxGeometryStream::writeFloats(writer, &mPlaneXZ.d, 1);
}

void KxGeomPlaneXZ::copy(const KxGeometry& source)
{
    mPlaneXZ = static_cast<const KxGeomPlaneXZ&>(source).mPlaneXZ;
}
