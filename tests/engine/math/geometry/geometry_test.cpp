#include "engine/math/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace {

// One operation call seen by a recording shape.
struct Call {
    std::string op;
    const KxGeometry* callee = nullptr;
    const void* record = nullptr;
    KxVector3 move;
    KxVector3 partnerMove;
    const KxContactInfo* out = nullptr;
    const KxContactInfo* partnerOut = nullptr;
    KxSphere sphere{};
};

// A shape of any type number that records every operation it is asked and
// answers true; its supports are those of a unit sphere at the origin, so
// the solver path can run on it. Base is KxGeomConvex (record on the 16-byte
// boundary) or KxGeometry with a single float after mType (horizontal plane).
template <class Base, class Record>
class Recorder : public Base {
public:
    Recorder(uint32_t type, std::vector<Call>* log) : Base(type), mLog(log) {}

    bool testCylinder(const KxCylinder& r) const override { return note("testCylinder", &r); }
    bool testTriangle(const KxTriangle& r) const override { return note("testTriangle", &r); }
    bool testPlaneXZ(const KxPlaneXZ& r) const override { return note("testPlaneXZ", &r); }
    bool testPlane(const KxPlane& r) const override { return note("testPlane", &r); }
    bool testOBB(const KxOBB& r) const override { return note("testOBB", &r); }
    bool testAABB(const KxAABB& r) const override { return note("testAABB", &r); }
    bool testCapsule(const KxCapsule& r) const override { return note("testCapsule", &r); }
    bool testSphere(const KxSphere& r) const override { return note("testSphere", &r); }
    bool testLineSegment(const KxLineSegment& r) const override { return note("testLineSegment", &r); }
    bool testRay(const KxRay& r) const override { return note("testRay", &r); }
    bool testLine(const KxLine& r) const override { return note("testLine", &r); }
    bool testPoint(const KxVector3& r) const override { return note("testPoint", &r); }

    bool contactTriangle(const KxTriangle& r, KxContactInfo* o) const override
    {
        return note("contactTriangle", &r, o);
    }
    bool contactPlaneXZ(const KxPlaneXZ& r, KxContactInfo* o) const override { return note("contactPlaneXZ", &r, o); }
    bool contactPlane(const KxPlane& r, KxContactInfo* o) const override { return note("contactPlane", &r, o); }
    bool contactOBB(const KxOBB& r, KxContactInfo* o) const override { return note("contactOBB", &r, o); }
    bool contactAABB(const KxAABB& r, KxContactInfo* o) const override { return note("contactAABB", &r, o); }
    bool contactCapsule(const KxCapsule& r, KxContactInfo* o) const override { return note("contactCapsule", &r, o); }
    bool contactSphere(const KxSphere& r, KxContactInfo* o) const override { return note("contactSphere", &r, o); }
    bool contactLineSegment(const KxLineSegment& r, KxContactInfo* o) const override
    {
        return note("contactLineSegment", &r, o);
    }
    bool contactRay(const KxRay& r, KxContactInfo* o) const override { return note("contactRay", &r, o); }
    bool contactLine(const KxLine& r, KxContactInfo* o) const override { return note("contactLine", &r, o); }
    bool contactPoint(const KxVector3& r, KxContactInfo* o) const override { return note("contactPoint", &r, o); }

    bool pushOutXZOBB(const KxOBB& r, KxContactInfo* o) const override { return note("pushOutXZOBB", &r, o); }
    bool pushOutXZAABB(const KxAABB& r, KxContactInfo* o) const override { return note("pushOutXZAABB", &r, o); }
    bool pushOutXZCapsule(const KxCapsule& r, KxContactInfo* o) const override
    {
        return note("pushOutXZCapsule", &r, o);
    }
    bool pushOutXZSphere(const KxSphere& r, KxContactInfo* o) const override { return note("pushOutXZSphere", &r, o); }

    bool sweepTriangle(const KxTriangle& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepTriangle", &r, o, m);
    }
    bool sweepPlaneXZ(const KxPlaneXZ& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepPlaneXZ", &r, o, m);
    }
    bool sweepPlane(const KxPlane& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepPlane", &r, o, m);
    }
    bool sweepOBB(const KxOBB& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepOBB", &r, o, m);
    }
    bool sweepAABB(const KxAABB& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepAABB", &r, o, m);
    }
    bool sweepCapsule(const KxCapsule& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepCapsule", &r, o, m);
    }
    bool sweepSphere(const KxSphere& r, const KxVector3& m, KxContactInfo* o) const override
    {
        return note("sweepSphere", &r, o, m);
    }

    bool sweepBothCapsule(const KxCapsule& r, const KxVector3& m, const KxVector3& pm, KxContactInfo* o,
                          KxContactInfo* po) const override
    {
        return note("sweepBothCapsule", &r, o, m, pm, po);
    }
    bool sweepBothSphere(const KxSphere& r, const KxVector3& m, const KxVector3& pm, KxContactInfo* o,
                         KxContactInfo* po) const override
    {
        Call& call = add("sweepBothSphere", &r, o, m, pm, po);
        call.sphere = r;
        return true;
    }

    KxVector3 getSupport(const KxVector3& d) const
    {
        add("getSupport", nullptr);
        return d;
    }

    Record mRecord{};

private:
    Call& add(const char* op, const void* record, KxContactInfo* out = nullptr, const KxVector3& move = {},
              const KxVector3& partnerMove = {}, KxContactInfo* partnerOut = nullptr) const
    {
        Call call;
        call.op = op;
        call.callee = this;
        call.record = record;
        call.move = move;
        call.partnerMove = partnerMove;
        call.out = out;
        call.partnerOut = partnerOut;
        mLog->push_back(call);
        return mLog->back();
    }
    bool note(const char* op, const void* record, KxContactInfo* out = nullptr, const KxVector3& move = {},
              const KxVector3& partnerMove = {}, KxContactInfo* partnerOut = nullptr) const
    {
        add(op, record, out, move, partnerMove, partnerOut);
        return true;
    }

    std::vector<Call>* mLog;
};

// Room for the largest record (the oriented box).
struct RecordBytes {
    alignas(16) unsigned char bytes[sizeof(KxOBB)];
};

class ConvexRecorder : public Recorder<KxGeomConvex, RecordBytes> {
public:
    using Recorder::Recorder;
    KxVector3 getSupport(const KxVector3& d) const override { return Recorder::getSupport(d); }
};
using PlaneXZRecorder = Recorder<KxGeometry, KxPlaneXZ>;

enum class Dispatcher { TEST, CONTACT, PUSH_OUT, SWEEP, SWEEP_BOTH };

// The operation each dispatcher selects for a partner type number, from the
// shape interface's table; "solver" marks the convex-hull path, "" no operation.
std::string selected(Dispatcher d, uint32_t partner)
{
    static const char* const kTest[22] = {"",
                                          "testLine",
                                          "testLineSegment",
                                          "testRay",
                                          "testPlane",
                                          "testSphere",
                                          "testCapsule",
                                          "testAABB",
                                          "testOBB",
                                          "",
                                          "solver",
                                          "testTriangle",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "testCapsule",
                                          "testPlaneXZ",
                                          ""};
    static const char* const kContact[22] = {"",
                                             "contactLine",
                                             "contactLineSegment",
                                             "contactRay",
                                             "contactPlane",
                                             "contactSphere",
                                             "contactCapsule",
                                             "contactAABB",
                                             "contactOBB",
                                             "",
                                             "solver",
                                             "contactTriangle",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "contactCapsule",
                                             "contactPlaneXZ",
                                             ""};
    static const char* const kPushOut[22] = {"",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "pushOutXZSphere",
                                             "pushOutXZCapsule",
                                             "pushOutXZAABB",
                                             "pushOutXZOBB",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "pushOutXZCapsule",
                                             "",
                                             ""};
    static const char* const kSweep[22] = {"",
                                           "",
                                           "",
                                           "",
                                           "sweepPlane",
                                           "sweepSphere",
                                           "sweepCapsule",
                                           "sweepAABB",
                                           "sweepOBB",
                                           "",
                                           "solver",
                                           "sweepTriangle",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "sweepCapsule",
                                           "sweepPlaneXZ",
                                           ""};
    static const char* const kSweepBoth[22] = {"",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "sweepBothSphere",
                                               "sweepBothCapsule",
                                               "",
                                               "",
                                               "",
                                               "solver",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "sweepBothSphere",
                                               "",
                                               ""};
    if (partner >= 22)
        return "";
    switch (d) {
        case Dispatcher::TEST:
            return kTest[partner];
        case Dispatcher::CONTACT:
            return kContact[partner];
        case Dispatcher::PUSH_OUT:
            return kPushOut[partner];
        case Dispatcher::SWEEP:
            return kSweep[partner];
        case Dispatcher::SWEEP_BOTH:
            return kSweepBoth[partner];
    }
    return "";
}

bool isConvexPathType(uint32_t type)
{
    for (uint32_t t : {2u, 5u, 6u, 7u, 8u, 10u, 11u, 19u})
        if (type == t)
            return true;
    return false;
}

bool isProbe(uint32_t type)
{
    return type >= 1 && type <= 3;
}

struct Expected {
    std::string op; // operation, "solver", or "" for none
    const KxGeometry* callee = nullptr;
    const KxGeometry* partner = nullptr; // whose record the operation gets
};

Expected expect(Dispatcher d, const KxGeometry& self, const KxGeometry& other)
{
    const uint32_t partner = other.getType();
    if (d == Dispatcher::SWEEP && isProbe(partner)) {
        // The probe moves instead; two probes settle nothing.
        if (isProbe(self.getType()))
            return {};
        return expect(d, other, self);
    }
    std::string op = selected(d, partner);
    if (op == "solver" && !isConvexPathType(self.getType()))
        op.clear();
    return {op, &self, &other};
}

const void* recordAddress(const KxGeometry& shape)
{
    if (shape.getType() == static_cast<uint32_t>(KxGeomType::PLANE_XZ))
        return &static_cast<const PlaneXZRecorder&>(shape).mRecord;
    return &static_cast<const ConvexRecorder&>(shape).mRecord;
}

TEST(KxGeometryDispatch, EveryTypePairReachesTheSelectedOperationOrNone)
{
    std::vector<Call> log;
    const KxCapsule sweptPath{{1.0f, 2.0f, 3.0f}, {4.0f, 6.0f, 8.0f}, 0.5f};
    const KxVector3 move{0.25f, 0.5f, 0.75f};
    const KxVector3 partnerMove{-1.0f, 0.0f, 2.0f};
    KxContactInfo out, partnerOut;

    for (uint32_t selfType = 0; selfType <= 22; ++selfType) {
        for (uint32_t otherType = 0; otherType <= 22; ++otherType) {
            ConvexRecorder selfConvex(selfType, &log), otherConvex(otherType, &log);
            PlaneXZRecorder selfPlane(selfType, &log), otherPlane(otherType, &log);
            const bool selfIsPlane = selfType == 20;
            const bool otherIsPlane = otherType == 20;
            const KxGeometry& self = selfIsPlane ? static_cast<const KxGeometry&>(selfPlane) : selfConvex;
            const KxGeometry& other = otherIsPlane ? static_cast<const KxGeometry&>(otherPlane) : otherConvex;
            std::memcpy(otherConvex.mRecord.bytes, &sweptPath, sizeof(sweptPath));

            for (Dispatcher d : {Dispatcher::TEST, Dispatcher::CONTACT, Dispatcher::PUSH_OUT, Dispatcher::SWEEP,
                                 Dispatcher::SWEEP_BOTH}) {
                log.clear();
                bool answer = false;
                switch (d) {
                    case Dispatcher::TEST:
                        answer = self.test(other);
                        break;
                    case Dispatcher::CONTACT:
                        answer = self.contact(other, &out);
                        break;
                    case Dispatcher::PUSH_OUT:
                        answer = self.pushOutXZ(other, &out);
                        break;
                    case Dispatcher::SWEEP:
                        answer = self.sweep(other, move, &out);
                        break;
                    case Dispatcher::SWEEP_BOTH:
                        answer = self.sweepBoth(other, move, partnerMove, &out, &partnerOut);
                        break;
                }
                const Expected want = expect(d, self, other);
                SCOPED_TRACE(testing::Message()
                             << "dispatcher " << int(d) << " this " << selfType << " partner " << otherType);
                if (want.op.empty()) {
                    EXPECT_FALSE(answer);
                    EXPECT_TRUE(log.empty()) << log.front().op;
                    continue;
                }
                if (want.op == "solver") {
                    ASSERT_FALSE(log.empty());
                    for (const Call& call : log)
                        EXPECT_EQ(call.op, "getSupport");
                    continue;
                }
                ASSERT_EQ(log.size(), 1u);
                const Call& call = log.front();
                EXPECT_TRUE(answer);
                EXPECT_EQ(call.op, want.op);
                EXPECT_EQ(call.callee, want.callee);
                if (otherType == 19 && d == Dispatcher::SWEEP_BOTH) {
                    // The swept sphere moves along its own path from p0.
                    EXPECT_EQ(call.sphere.x, 1.0f);
                    EXPECT_EQ(call.sphere.y, 2.0f);
                    EXPECT_EQ(call.sphere.z, 3.0f);
                    EXPECT_EQ(call.sphere.r, 0.5f);
                    EXPECT_EQ(call.partnerMove.x, 3.0f);
                    EXPECT_EQ(call.partnerMove.y, 4.0f);
                    EXPECT_EQ(call.partnerMove.z, 5.0f);
                } else {
                    EXPECT_EQ(call.record, recordAddress(*want.partner));
                }
                if (d == Dispatcher::PUSH_OUT) {
                    // A swept sphere reports only the answer.
                    EXPECT_EQ(call.out, otherType == 19 ? nullptr : &out);
                } else if (d != Dispatcher::TEST) {
                    EXPECT_EQ(call.out, &out);
                }
                if (d == Dispatcher::SWEEP || d == Dispatcher::SWEEP_BOTH) {
                    EXPECT_EQ(call.move.x, move.x);
                    EXPECT_EQ(call.move.z, move.z);
                }
                if (d == Dispatcher::SWEEP_BOTH) {
                    EXPECT_EQ(call.partnerOut, &partnerOut);
                    if (otherType != 19) {
                        EXPECT_EQ(call.partnerMove.x, partnerMove.x);
                    }
                }
            }
        }
    }
}

// The partner's record lies where the dispatchers read it in every class.
TEST(KxGeometryDispatch, RecordsSitWhereTheDispatchersReadThem)
{
    const auto offsetOf = [](const KxGeometry& shape, const void* record) {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(record) -
                                        reinterpret_cast<const unsigned char*>(&shape));
    };
    KxGeomSphere sphere;
    KxGeomCapsule capsule;
    KxGeomLineSegment segment;
    KxGeomAABB aabb;
    KxGeomOBB obb;
    KxGeomTriangle triangle;
    KxGeomCylinder cylinder;
    EXPECT_EQ(offsetOf(sphere, &sphere.mSphere), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(capsule, &capsule.mCapsule), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(segment, &segment.mLineSegment), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(aabb, &aabb.mAABB), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(obb, &obb.mOBB), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(triangle, &triangle.mTriangle), KxGeometry::kRecordOffset);
    EXPECT_EQ(offsetOf(cylinder, &cylinder.mCylinder), KxGeometry::kRecordOffset);
    PlaneXZRecorder plane(20, nullptr);
    EXPECT_EQ(offsetOf(plane, &plane.mRecord), KxGeometry::kPlaneXZOffset);
}

TEST(KxGeometryDispatch, SegmentPartnerBecomesTheMovingShape)
{
    KxGeomSphere sphere(KxSphere{0.0f, 0.0f, 0.0f, 1.0f});
    KxGeomLineSegment segment;
    segment.mLineSegment = {{-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}};
    KxContactInfo out;
    // The sphere's displacement plays no part: the segment is the path.
    ASSERT_TRUE(sphere.sweep(segment, {0.0f, 100.0f, 0.0f}, &out));
    EXPECT_TRUE(out.hit);
    EXPECT_NEAR(out.travelled, 4.0f, 1e-4f);

    KxGeomLineSegment other;
    other.mLineSegment = {{0.0f, -5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}};
    EXPECT_FALSE(segment.sweep(other, {1.0f, 0.0f, 0.0f}, &out));
}

// A swept sphere stand-in: the capsule record read as a sphere moving from p0 to p1.
class SweptSphereStandIn : public KxGeomCapsule {
public:
    explicit SweptSphereStandIn(const KxCapsule& path)
    {
        mType = static_cast<uint32_t>(KxGeomType::LINE_SWEPT_SPHERE);
        mCapsule = path;
    }
};

TEST(KxGeometryDispatch, SweptSpherePartnerMovesAlongItsPath)
{
    const KxGeomSphere still(KxSphere{0.0f, 0.0f, 0.0f, 1.0f});
    const SweptSphereStandIn shot({{-6.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, 1.0f});
    KxContactInfo stillOut, shotOut;
    ASSERT_TRUE(still.sweepBoth(shot, KxVector3::ZERO, KxVector3::ZERO, &stillOut, &shotOut));
    // Moving 12 from -6 it first touches at -2: a third of the way.
    EXPECT_NEAR(shotOut.travelled, 4.0f, 1e-4f);
    EXPECT_NEAR(stillOut.normal.x, -1.0f, 1e-5f);
    // As a capsule for the overlap and push-out groups.
    EXPECT_TRUE(still.test(shot));
    EXPECT_TRUE(still.pushOutXZ(shot, nullptr));
}

} // namespace

namespace {

// The convex-only contact takes exactly the convex partners of the moving
// tests and then asks what contact asks; every other partner answers false
// without a call.
TEST(KxGeometryDispatch, ContactConvexOnlyForSolidConvexPartners)
{
    std::vector<Call> log;
    KxContactInfo out;
    for (uint32_t otherType = 0; otherType <= 22; ++otherType) {
        SCOPED_TRACE(otherType);
        ConvexRecorder self(5, &log);
        ConvexRecorder other(otherType, &log);
        log.clear();
        const bool answer = self.contactConvex(other, &out);
        const bool taken = otherType == 5 || otherType == 6 || otherType == 7 || otherType == 8 || otherType == 19;
        EXPECT_EQ(answer, taken);
        if (!taken) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.front().op, selected(Dispatcher::CONTACT, otherType));
        EXPECT_EQ(log.front().out, &out);
    }
}

} // namespace
