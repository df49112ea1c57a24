#include "engine/physics/contact_manifold.h"

#include <cmath>

#include "engine/physics/constraint.h"
#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

// Below this |triple product| a new point is in line with two stored points.
constexpr float kInLineLimit = 0.001f;
// Below this squared tangential speed the friction directions come from the normal alone.
constexpr float kSlidingSpeedSq = 0.000001f;

KxVector3 xyz(const KxVector4& v)
{
    return v.getVector3();
}

} // namespace

void ContactManifold::copyEntry(uint32_t from, uint32_t to)
{
    mSeparation[to] = mSeparation[from];
    mLocalA[to] = mLocalA[from];
    mLocalB[to] = mLocalB[from];
    mArmA[to] = mArmA[from];
    mArmB[to] = mArmB[from];
    for (uint32_t r = 0; r < ROW_COUNT; ++r) {
        mRows[to][r].mDirection = mRows[from][r].mDirection;
    }
}

void ContactManifold::refresh(const SolverBody& stateA, const SolverBody& stateB, const ManifoldThresholds& thresholds)
{
    const uint32_t count = getPointCount();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const KxVector3 a = quatRotate(stateA.mOrientation, xyz(mLocalA[i]));
        const KxVector3 b = quatRotate(stateB.mOrientation, xyz(mLocalB[i]));
        const KxVector3 w = (stateA.getPosition() + a) - (stateB.getPosition() + b);
        const KxVector3 n = xyz(mRows[i][ROW_NORMAL].mDirection);
        const float x = n.dot(w);
        if (!(x <= thresholds.mKeepSeparation && (w - n * x).lengthSq() <= thresholds.mKeepDrift)) {
            continue;
        }
        if (kept != i) {
            copyEntry(i, kept);
        }
        mSeparation[kept] = x;
        mArmA[kept] = KxVector4(a, 0.0f);
        mArmB[kept] = KxVector4(b, 0.0f);
        ++kept;
    }
    setPointCount(kept);
}

void ContactManifold::addContact(const SolverBody& stateA, const SolverBody& stateB, const ContactRecord& contact,
                                 const ManifoldThresholds& thresholds)
{
    const KxVector3 n = xyz(contact.mNormal);
    const KxVector3 rA = xyz(contact.mPointA) - stateA.getPosition();
    const KxVector3 rB = xyz(contact.mPointB) - stateB.getPosition();
    const KxVector3 uA = quatRotateInverse(stateA.mOrientation, rA);
    const KxVector3 uB = quatRotateInverse(stateB.mOrientation, rB);
    const KxVector3 v = (stateA.getLinearVelocity() + stateA.getAngularVelocity().cross(rA)) -
                        (stateB.getLinearVelocity() + stateB.getAngularVelocity().cross(rB));

    const uint32_t c = getPointCount();
    uint32_t slot = 0;
    bool keepImpulses = false;
    KxVector3 delta[kMaxPoints];
    KxVector3 p[kMaxPoints];
    for (uint32_t i = 0; i < c; ++i) {
        p[i] = xyz(mLocalA[i]);
        delta[i] = uA - p[i];
    }
    bool placed = false;
    if (c < 2) {
        slot = c;
        setPointCount(c + 1);
        placed = true;
    }
    for (uint32_t i = 0; !placed && i < c; ++i) {
        if (delta[i].lengthSq() < thresholds.mMergeDistance) {
            slot = i;
            keepImpulses = true;
            placed = true;
        }
    }
    if (!placed && c == 2 && std::fabs(delta[0].cross(delta[1]).dot(n)) < kInLineLimit) {
        slot = delta[1].lengthSq() < delta[0].lengthSq() ? 1 : 0;
        keepImpulses = true;
        placed = true;
    }
    if (!placed) {
        // Outside edges of the stored points taken as a closed polygon; the
        // stored point stands in for the face normal.
        bool outside[kMaxPoints]{};
        uint32_t outsideCount = 0;
        for (uint32_t i = 0; i < c; ++i) {
            const KxVector3 edge = p[(i + 1) % c] - p[i];
            outside[i] = edge.cross(delta[i]).dot(p[i]) > 0.0f;
            outsideCount += outside[i] ? 1 : 0;
        }
        if (outsideCount == 0 || outsideCount == 4) {
            return;
        }
        if (outsideCount == 1) {
            uint32_t k = 0;
            while (!outside[k]) {
                ++k;
            }
            if (c < 4) {
                for (uint32_t from = c - 1; from > k; --from) {
                    copyEntry(from, from + 1);
                }
                slot = k + 1;
                setPointCount(c + 1);
            } else {
                const KxVector3& pk = p[k];
                const KxVector3& prev = p[(k + 3) % 4];
                const KxVector3& next = p[(k + 1) % 4];
                const KxVector3& afterNext = p[(k + 2) % 4];
                const float a1 = (prev - pk).cross(uA - pk).lengthSq();
                const float a2 = (uA - next).cross(afterNext - next).lengthSq();
                slot = a1 < a2 ? k : (k + 1) % 4;
            }
        } else if (outsideCount == 2) {
            uint32_t j = 0;
            for (uint32_t i = 0; i + 1 < c; ++i) {
                if (outside[i]) {
                    j = i;
                }
            }
            if (outside[c - 1] && j != 0) {
                j = c - 1;
            }
            slot = j;
        } else {
            uint32_t j = 0;
            for (uint32_t i = 0; i < c; ++i) {
                if (!outside[i]) {
                    j = i;
                }
            }
            static constexpr uint32_t kSlotByInsideEdge[4] = {2, 0, 1, 1};
            if (j == 2) {
                copyEntry(3, 0);
            } else if (j == 3) {
                copyEntry(3, 2);
            }
            slot = kSlotByInsideEdge[j];
        }
    }

    mLocalA[slot] = KxVector4(uA, 0.0f);
    mLocalB[slot] = KxVector4(uB, 0.0f);
    mArmA[slot] = KxVector4(rA, 0.0f);
    mArmB[slot] = KxVector4(rB, 0.0f);
    mSeparation[slot] = contact.mPointA.w;
    const KxVector3 tangent = v - n * v.dot(n);
    KxVector3 t1;
    KxVector3 t2;
    if (tangent.lengthSq() > kSlidingSpeedSq) {
        t1 = normalizeRefined(tangent);
        t2 = normalizeRefined(t1.cross(n));
    } else {
        Constraint::planeSpace(n, t1, t2);
    }
    const KxVector3 directions[ROW_COUNT] = {n, t1, t2};
    for (uint32_t r = 0; r < ROW_COUNT; ++r) {
        KxVector4& d = mRows[slot][r].mDirection;
        d = KxVector4(directions[r], keepImpulses ? d.w : 0.0f);
    }
}

} // namespace nPhysics
