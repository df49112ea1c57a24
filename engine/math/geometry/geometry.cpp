#include "engine/math/geometry/geometry.h"

#include <bit>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/gjk_convex.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_aabb4.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_line_segment4.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_plane.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

KX_DTI_DEFINE_ABSTRACT(KxGeometry, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE_ABSTRACT(KxGeomConvex, KxGeometry, 0, KxDTI::FLAG_ABSTRACT)

namespace {

using Type = KxGeomType;

Type typeOf(const KxGeometry& shape)
{
    return static_cast<Type>(shape.getType());
}

bool isProbe(Type type)
{
    return type == Type::LINE || type == Type::LINE_SEGMENT || type == Type::RAY;
}

// The shapes of the convex-hull path are convex by their type numbers.
const KxGeomConvex& asConvex(const KxGeometry& shape)
{
    return static_cast<const KxGeomConvex&>(shape);
}

} // namespace

// ---- KxGeometry ----

KxGeometry::~KxGeometry() = default;

void KxGeometry::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mType", mType, KX_PROP_NOBINARY | KX_PROP_READONLY));
}

void KxGeometry::read(KxStreamReader*) {}
void KxGeometry::write(KxStreamWriter*) const {}

void KxGeometry::getAABB(KxVector3* min, KxVector3* max) const
{
    *min = {-1.0f, -1.0f, -1.0f};
    *max = {1.0f, 1.0f, 1.0f};
}

KxVector4 KxGeometry::getBoundingSphere() const
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}
bool KxGeometry::isDegenerate() const
{
    return false;
}
void KxGeometry::transform(const KxGeometry&, const KxMatrix44&) {}
void KxGeometry::copy(const KxGeometry&) {}

bool KxGeometry::testCylinder(const KxCylinder&) const
{
    return false;
}
bool KxGeometry::testTriangle(const KxTriangle&) const
{
    return false;
}
bool KxGeometry::testPlaneXZ(const KxPlaneXZ&) const
{
    return false;
}
bool KxGeometry::testPlane(const KxPlane&) const
{
    return false;
}
bool KxGeometry::testOBB(const KxOBB&) const
{
    return false;
}
bool KxGeometry::testAABB(const KxAABB&) const
{
    return false;
}
bool KxGeometry::testCapsule(const KxCapsule&) const
{
    return false;
}
bool KxGeometry::testSphere(const KxSphere&) const
{
    return false;
}
bool KxGeometry::testLineSegment(const KxLineSegment&) const
{
    return false;
}
bool KxGeometry::testRay(const KxRay&) const
{
    return false;
}
bool KxGeometry::testLine(const KxLine&) const
{
    return false;
}
bool KxGeometry::testPoint(const KxVector3&) const
{
    return false;
}

bool KxGeometry::contactTriangle(const KxTriangle&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactPlaneXZ(const KxPlaneXZ&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactPlane(const KxPlane&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactOBB(const KxOBB&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactAABB(const KxAABB&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactCapsule(const KxCapsule&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactSphere(const KxSphere&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactLineSegment(const KxLineSegment&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactRay(const KxRay&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactLine(const KxLine&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::contactPoint(const KxVector3&, KxContactInfo*) const
{
    return false;
}

bool KxGeometry::pushOutXZOBB(const KxOBB&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::pushOutXZAABB(const KxAABB&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::pushOutXZCapsule(const KxCapsule&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::pushOutXZSphere(const KxSphere&, KxContactInfo*) const
{
    return false;
}

bool KxGeometry::sweepTriangle(const KxTriangle&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepPlaneXZ(const KxPlaneXZ&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepPlane(const KxPlane&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepOBB(const KxOBB&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepAABB(const KxAABB&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepCapsule(const KxCapsule&, const KxVector3&, KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepSphere(const KxSphere&, const KxVector3&, KxContactInfo*) const
{
    return false;
}

bool KxGeometry::sweepBothCapsule(const KxCapsule&, const KxVector3&, const KxVector3&, KxContactInfo*,
                                  KxContactInfo*) const
{
    return false;
}
bool KxGeometry::sweepBothSphere(const KxSphere&, const KxVector3&, const KxVector3&, KxContactInfo*,
                                 KxContactInfo*) const
{
    return false;
}

// ---- Default shapes ----

namespace {

// A shape of class T from its operator new with its record set by fill; null
// when the allocation fails.
template <class T, class Fill>
KxGeometry* makeDefault(Fill fill)
{
    T* shape = new T;
    if (shape)
        fill(*shape);
    return shape;
}

} // namespace

KxGeometry* KxGeometry::createByType(uint32_t type)
{
    constexpr float kSize = 100.0f;
    const KxVector3 o{0.0f, 0.0f, 0.0f};
    const KxVector3 up{0.0f, 1.0f, 0.0f};
    const KxVector3 tall{0.0f, kSize, 0.0f};
    switch (static_cast<Type>(type)) {
        case Type::LINE:
            return makeDefault<KxGeomLine>([&](KxGeomLine& s) { s.mLine = {o, up}; });
        case Type::LINE_SEGMENT:
            return makeDefault<KxGeomLineSegment>([&](KxGeomLineSegment& s) {
                s.mLineSegment = {o, {kSize, 0.0f, 0.0f}};
            });
        case Type::RAY:
            return makeDefault<KxGeomRay>([&](KxGeomRay& s) { s.mRay = {o, up}; });
        case Type::PLANE:
            // The plane y = 0 through o: its distance -(up·o) is negative zero.
            return makeDefault<KxGeomPlane>([&](KxGeomPlane& s) { s.mPlane = {up.x, up.y, up.z, -up.dot(o)}; });
        case Type::SPHERE:
            return makeDefault<KxGeomSphere>([&](KxGeomSphere& s) { s.mSphere = {0, 0, 0, kSize}; });
        case Type::CAPSULE:
            return makeDefault<KxGeomCapsule>([&](KxGeomCapsule& s) { s.mCapsule = {o, tall, kSize}; });
        case Type::AABB:
            return makeDefault<KxGeomAABB>([&](KxGeomAABB& s) {
                s.mAABB = {{-kSize, -kSize, -kSize}, {kSize, kSize, kSize}};
            });
        case Type::OBB:
            return makeDefault<KxGeomOBB>([&](KxGeomOBB& s) {
                s.mOBB.coord = KxMatrix44::IDENTITY;
                s.mOBB.extent = {kSize, kSize, kSize};
            });
        case Type::CYLINDER:
            return makeDefault<KxGeomCylinder>([&](KxGeomCylinder& s) { s.mCylinder = {o, tall, kSize}; });
        case Type::TRIANGLE:
            return makeDefault<KxGeomTriangle>([&](KxGeomTriangle& s) {
                s.mTriangle = {o, tall, {kSize, 0.0f, 0.0f}};
            });
        case Type::LINE_SEGMENT4:
            return makeDefault<KxGeomLineSegment4>([](KxGeomLineSegment4&) {});
        case Type::AABB4:
            return makeDefault<KxGeomAABB4>([](KxGeomAABB4&) {});
        case Type::LINE_SWEPT_SPHERE:
            return makeDefault<KxGeomLineSweptSphere>([&](KxGeomLineSweptSphere& s) { s.mCapsule = {o, o, kSize}; });
        case Type::CONVEX_HULL: {
            // The hull shape lives with the collision objects, above this
            // library: it is found by its type record.
            KxDTI* record = KxDTI::findByName("cGeomConvexHull", &KxGeomConvex::DTI());
            return record ? static_cast<KxGeometry*>(record->createInstance()) : nullptr;
        }
        default:
            return nullptr;
    }
}

// ---- Dispatchers ----

bool KxGeometry::isConvexPathType() const
{
    switch (typeOf(*this)) {
        case Type::LINE_SEGMENT:
        case Type::SPHERE:
        case Type::CAPSULE:
        case Type::AABB:
        case Type::OBB:
        case Type::CONVEX_HULL:
        case Type::TRIANGLE:
        case Type::LINE_SWEPT_SPHERE:
            return true;
        default:
            return false;
    }
}

bool KxGeometry::test(const KxGeometry& other) const
{
    switch (typeOf(other)) {
        case Type::LINE:
            return testLine(recordOf<KxLine>(other));
        case Type::LINE_SEGMENT:
            return testLineSegment(recordOf<KxLineSegment>(other));
        case Type::RAY:
            return testRay(recordOf<KxRay>(other));
        case Type::PLANE:
            return testPlane(recordOf<KxPlane>(other));
        case Type::SPHERE:
            return testSphere(recordOf<KxSphere>(other));
        case Type::CAPSULE:
        case Type::LINE_SWEPT_SPHERE:
            return testCapsule(recordOf<KxCapsule>(other));
        case Type::AABB:
            return testAABB(recordOf<KxAABB>(other));
        case Type::OBB:
            return testOBB(recordOf<KxOBB>(other));
        case Type::TRIANGLE:
            return testTriangle(recordOf<KxTriangle>(other));
        case Type::PLANE_XZ:
            return testPlaneXZ(recordOf<KxPlaneXZ>(other));
        case Type::CONVEX_HULL: {
            if (!isConvexPathType())
                return false;
            KxCollisionGjk solver = KxCollisionConvex::makeSolver();
            return solver.contactConvex(asConvex(*this), asConvex(other), nullptr, nullptr);
        }
        default:
            return false;
    }
}

bool KxGeometry::contact(const KxGeometry& other, KxContactInfo* out) const
{
    switch (typeOf(other)) {
        case Type::LINE:
            return contactLine(recordOf<KxLine>(other), out);
        case Type::LINE_SEGMENT:
            return contactLineSegment(recordOf<KxLineSegment>(other), out);
        case Type::RAY:
            return contactRay(recordOf<KxRay>(other), out);
        case Type::PLANE:
            return contactPlane(recordOf<KxPlane>(other), out);
        case Type::SPHERE:
            return contactSphere(recordOf<KxSphere>(other), out);
        case Type::CAPSULE:
        case Type::LINE_SWEPT_SPHERE:
            return contactCapsule(recordOf<KxCapsule>(other), out);
        case Type::AABB:
            return contactAABB(recordOf<KxAABB>(other), out);
        case Type::OBB:
            return contactOBB(recordOf<KxOBB>(other), out);
        case Type::TRIANGLE:
            return contactTriangle(recordOf<KxTriangle>(other), out);
        case Type::PLANE_XZ:
            return contactPlaneXZ(recordOf<KxPlaneXZ>(other), out);
        case Type::CONVEX_HULL: {
            if (!isConvexPathType())
                return false;
            KxCollisionGjk solver = KxCollisionConvex::makeSolver();
            return solver.contactConvex(asConvex(*this), asConvex(other), out, nullptr);
        }
        default:
            return false;
    }
}

bool KxGeometry::contactConvex(const KxGeometry& other, KxContactInfo* out) const
{
    switch (typeOf(other)) {
        case Type::SPHERE:
        case Type::CAPSULE:
        case Type::LINE_SWEPT_SPHERE:
        case Type::AABB:
        case Type::OBB:
            return contact(other, out);
        default:
            return false;
    }
}

bool KxGeometry::pushOutXZ(const KxGeometry& other, KxContactInfo* out) const
{
    switch (typeOf(other)) {
        case Type::SPHERE:
            return pushOutXZSphere(recordOf<KxSphere>(other), out);
        case Type::CAPSULE:
            return pushOutXZCapsule(recordOf<KxCapsule>(other), out);
        case Type::AABB:
            return pushOutXZAABB(recordOf<KxAABB>(other), out);
        case Type::OBB:
            return pushOutXZOBB(recordOf<KxOBB>(other), out);
        case Type::LINE_SWEPT_SPHERE:
            // Only the answer is reported for a swept sphere.
            return pushOutXZCapsule(recordOf<KxCapsule>(other), nullptr);
        default:
            return false;
    }
}

bool KxGeometry::sweep(const KxGeometry& other, const KxVector3& move, KxContactInfo* out) const
{
    if (!isProbe(typeOf(other)))
        return sweepSelect(other, move, out);
    // A probe is its own path, so it becomes the moving shape; between two
    // probes the exchange would settle nothing.
    if (isProbe(typeOf(*this)))
        return false;
    return other.sweepSelect(*this, move, out);
}

bool KxGeometry::sweepSelect(const KxGeometry& other, const KxVector3& move, KxContactInfo* out) const
{
    switch (typeOf(other)) {
        case Type::PLANE:
            return sweepPlane(recordOf<KxPlane>(other), move, out);
        case Type::SPHERE:
            return sweepSphere(recordOf<KxSphere>(other), move, out);
        case Type::CAPSULE:
        case Type::LINE_SWEPT_SPHERE:
            return sweepCapsule(recordOf<KxCapsule>(other), move, out);
        case Type::AABB:
            return sweepAABB(recordOf<KxAABB>(other), move, out);
        case Type::OBB:
            return sweepOBB(recordOf<KxOBB>(other), move, out);
        case Type::TRIANGLE:
            return sweepTriangle(recordOf<KxTriangle>(other), move, out);
        case Type::PLANE_XZ:
            return sweepPlaneXZ(recordOf<KxPlaneXZ>(other), move, out);
        case Type::CONVEX_HULL: {
            if (!isConvexPathType())
                return false;
            KxCollisionGjk solver = KxCollisionConvex::makeSolver();
            return solver.sweepConvex(asConvex(*this), asConvex(other), move, out, nullptr, true);
        }
        default:
            return false;
    }
}

bool KxGeometry::sweepBoth(const KxGeometry& other, const KxVector3& moveThis, const KxVector3& moveOther,
                           KxContactInfo* outThis, KxContactInfo* outOther) const
{
    switch (typeOf(other)) {
        case Type::SPHERE:
            return sweepBothSphere(recordOf<KxSphere>(other), moveThis, moveOther, outThis, outOther);
        case Type::CAPSULE:
            return sweepBothCapsule(recordOf<KxCapsule>(other), moveThis, moveOther, outThis, outOther);
        case Type::LINE_SWEPT_SPHERE: {
            // The swept sphere's own path is its motion during the step.
            const KxCapsule& path = recordOf<KxCapsule>(other);
            const KxSphere start{path.p0.x, path.p0.y, path.p0.z, path.r};
            return sweepBothSphere(start, moveThis, path.p1 - path.p0, outThis, outOther);
        }
        case Type::CONVEX_HULL: {
            if (!isConvexPathType())
                return false;
            KxCollisionGjk solver = KxCollisionConvex::makeSolver();
            return solver.sweepBothConvex(asConvex(*this), asConvex(other), moveThis, moveOther, outThis, outOther);
        }
        default:
            return false;
    }
}

// ---- KxGeomConvex ----

void KxGeomConvex::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeometry::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mMargin", mMargin, KX_PROP_NOBINARY));
}

KxVector3 KxGeomConvex::getSupportMargin(const KxVector3& dir) const
{
    return getSupport(dir) + dir.getNormalized() * getMargin();
}

KxVector3 KxGeomConvex::getSupportCoreMargin(const KxVector3& dir) const
{
    return getSupportCore(dir) + dir.getNormalized() * getMargin();
}

KxVector3 KxGeomConvex::getSupport(const KxVector3&) const
{
    return KxVector3::ZERO;
}
KxVector3 KxGeomConvex::getSupportCore(const KxVector3& dir) const
{
    return getSupport(dir);
}
KxVector3 KxGeomConvex::getCenter() const
{
    return KxVector3::ZERO;
}
void KxGeomConvex::setMargin(float margin)
{
    mMargin = margin;
}
float KxGeomConvex::getMargin() const
{
    return mMargin;
}
void KxGeomConvex::scale(float) {}
void KxGeomConvex::translate(const KxVector3&) {}

// ---- Stream form ----

namespace KxGeometryStream {

void readFloats(KxStreamReader* reader, float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = reader->readF32();
}

void writeFloats(KxStreamWriter* writer, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        writer->writeU32(std::bit_cast<uint32_t>(values[i]));
}

void readPair(KxStreamReader* reader, KxVector3& a, KxVector3& b)
{
    float values[8];
    readFloats(reader, values, 8);
    // The fourth floats are in the form but a stored vector keeps 0 there.
    a = {values[0], values[2], values[4]};
    b = {values[1], values[3], values[5]};
}

void writePair(KxStreamWriter* writer, const KxVector3& a, const KxVector3& b)
{
    const float values[8] = {a.x, b.x, a.y, b.y, a.z, b.z, a.w, b.w};
    writeFloats(writer, values, 8);
}

} // namespace KxGeometryStream
