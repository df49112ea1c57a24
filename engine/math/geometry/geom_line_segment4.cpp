#include "engine/math/geometry/geom_line_segment4.h"

#include <algorithm>
#include <array>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(KxGeomLineSegment4, KxGeomConvex, 0, 0)

namespace {

// The p0 and p1 lanes of each axis, x, y, z; const for a const record.
template <class Record>
auto axesOf(Record& s)
{
    using Lane = decltype(&s.p0X[0]);
    struct AxisLanes {
        Lane p0;
        Lane p1;
    };
    return std::array<AxisLanes, 3>{{{s.p0X, s.p1X}, {s.p0Y, s.p1Y}, {s.p0Z, s.p1Z}}};
}

} // namespace

KxGeomLineSegment4::KxGeomLineSegment4() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::LINE_SEGMENT4)) {}

KxGeomLineSegment4* KxGeomLineSegment4::createInstance()
{
    return static_cast<KxGeomLineSegment4*>(DTI().createInstance());
}

void KxGeomLineSegment4::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::initMember(this, P::TYPE_LINESEGMENT4, "mLineSegment4", &mLineSegment4, 0));
}

void KxGeomLineSegment4::read(KxStreamReader* reader)
{
    float values[24];
    KxGeometryStream::readFloats(reader, values, 24);
    const float* v = values;
    for (const auto& axis : axesOf(mLineSegment4)) {
        for (int i = 0; i < 4; ++i) {
            axis.p0[i] = *v++;
            axis.p1[i] = *v++;
        }
    }
}

void KxGeomLineSegment4::write(KxStreamWriter* writer) const
{
    float values[24];
    float* v = values;
    for (const auto& axis : axesOf(mLineSegment4)) {
        for (int i = 0; i < 4; ++i) {
            *v++ = axis.p0[i];
            *v++ = axis.p1[i];
        }
    }
    KxGeometryStream::writeFloats(writer, values, 24);
}

void KxGeomLineSegment4::getAABB(KxVector3* min, KxVector3* max) const
{
    float lo[3];
    float hi[3];
    int a = 0;
    for (const auto& axis : axesOf(mLineSegment4)) {
        const auto [lo0, hi0] = std::minmax_element(axis.p0, axis.p0 + 4);
        const auto [lo1, hi1] = std::minmax_element(axis.p1, axis.p1 + 4);
        lo[a] = std::min(*lo0, *lo1);
        hi[a] = std::max(*hi0, *hi1);
        ++a;
    }
    *min = {lo[0], lo[1], lo[2]};
    *max = {hi[0], hi[1], hi[2]};
}

KxVector4 KxGeomLineSegment4::getBoundingSphere() const
{
    KxGeomAABB box;
    getAABB(&box.mAABB.minpos, &box.mAABB.maxpos);
    return box.getBoundingSphere();
}

void KxGeomLineSegment4::copy(const KxGeometry& source)
{
    mLineSegment4 = static_cast<const KxGeomLineSegment4&>(source).mLineSegment4;
}
