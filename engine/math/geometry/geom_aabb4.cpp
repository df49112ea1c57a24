#include "engine/math/geometry/geom_aabb4.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(KxGeomAABB4, KxGeometry, 0, 0)

KxGeomAABB4::KxGeomAABB4() : KxGeometry(static_cast<uint32_t>(KxGeomType::AABB4)) {}

KxGeomAABB4::KxGeomAABB4(const KxAABB4& boxes) : KxGeomAABB4()
{
    mAABB4 = boxes;
}

KxGeomAABB4* KxGeomAABB4::createInstance()
{
    return static_cast<KxGeomAABB4*>(DTI().createInstance());
}

void KxGeomAABB4::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::initMember(this, P::TYPE_AABB4, "mAABB4", &mAABB4, 0));
}

void KxGeomAABB4::read(KxStreamReader* reader)
{
    float values[24];
    KxGeometryStream::readFloats(reader, values, 24);
    for (int i = 0; i < 4; ++i) {
        const float* box = values + 6 * i;
        mAABB4.minX[i] = box[0];
        mAABB4.minY[i] = box[1];
        mAABB4.minZ[i] = box[2];
        mAABB4.maxX[i] = box[3];
        mAABB4.maxY[i] = box[4];
        mAABB4.maxZ[i] = box[5];
    }
}

void KxGeomAABB4::write(KxStreamWriter* writer) const
{
    float values[24];
    for (int i = 0; i < 4; ++i) {
        float* box = values + 6 * i;
        box[0] = mAABB4.minX[i];
        box[1] = mAABB4.minY[i];
        box[2] = mAABB4.minZ[i];
        box[3] = mAABB4.maxX[i];
        box[4] = mAABB4.maxY[i];
        box[5] = mAABB4.maxZ[i];
    }
    KxGeometryStream::writeFloats(writer, values, 24);
}

void KxGeomAABB4::getAABB(KxVector3* min, KxVector3* max) const
{
    const auto lo = [](const float* lane) { return *std::min_element(lane, lane + 4); };
    const auto hi = [](const float* lane) { return *std::max_element(lane, lane + 4); };
    *min = {lo(mAABB4.minX), lo(mAABB4.minY), lo(mAABB4.minZ)};
    *max = {hi(mAABB4.maxX), hi(mAABB4.maxY), hi(mAABB4.maxZ)};
}

KxVector4 KxGeomAABB4::getBoundingSphere() const
{
    KxGeomAABB box;
    getAABB(&box.mAABB.minpos, &box.mAABB.maxpos);
    return box.getBoundingSphere();
}

void KxGeomAABB4::copy(const KxGeometry& source)
{
    mAABB4 = static_cast<const KxGeomAABB4&>(source).mAABB4;
}
