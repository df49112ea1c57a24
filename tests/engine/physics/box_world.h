#pragma once

#include <barrier>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "engine/math/collision/box_box_contact.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/integrate.h"
#include "engine/physics/island_labels.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_dispatch.h"
#include "engine/physics/solver_records.h"

// A small rigid-body loop for the solver tests: boxes over a fixed floor, a
// test-only narrow phase over the box-box contact routine (the overlap
// rectangle's corners become the points), the manifold update, islands as
// batches, preparation, seven sweeps and integration. Boxes are treated as
// axis-aligned by the narrow phase, which holds for stacks that stay upright.
namespace solver_test {

class BoxWorld {
public:
    static constexpr int kSweeps = 7;
    static constexpr float kGravityPerStep = 9.8f / 3600.0f;

    // A movable box of mass 1.
    void addBox(const KxVector3& position, const KxVector3& half)
    {
        nPhysics::SolverBody b{};
        b.mPosition = KxVector4(position, 0.0f);
        b.mOrientation = KxQuaternion::IDENTITY;
        b.mMaterial = {1.0f, 0.6f, 0.5f, 1.0f};
        mBodies.push_back(b);
        mHalf.push_back(half);
        nPhysics::BodyMotionParam m{};
        m.mLimits = {10.0f, 10.0f, 1.0f, 1.0f};
        m.mReferenceOrientation = KxQuaternion::IDENTITY;
        mMotion.push_back(m);
        mFlags.push_back(0);
        ++mMovable;
    }
    // The fixed floor, added after every box: top face at y = 0.
    void addFloor()
    {
        nPhysics::SolverBody b{};
        b.mPosition = {0.0f, -0.5f, 0.0f, 0.0f};
        b.mOrientation = KxQuaternion::IDENTITY;
        b.mMaterial = {1.0f, 0.6f, 0.5f, 0.0f};
        b.setSolverFlags(nPhysics::SolverBody::kFixed);
        mBodies.push_back(b);
        mHalf.push_back({100.0f, 0.5f, 100.0f});
        for (uint32_t i = 0; i < mBodies.size(); ++i) {
            for (uint32_t j = i + 1; j < mBodies.size(); ++j) {
                mPairs.emplace_back(i, j);
            }
        }
        mManifolds.resize(mPairs.size());
        mDeltas.resize(mBodies.size());
        mLabels.resize(mBodies.size());
        mJob.mpBodies = mBodies.data();
        mJob.mpDeltas = mDeltas.data();
        mJob.mpManifolds = mManifolds.data();
        mJob.mParam.mContactBiasBase = -0.3f * 0.005f;
        mJob.mIntegrate.mLowSpeed = {1.0f, 0.0f, 1.0f, 0.0f};
        mJob.mIntegrate.mSleep = {1e-8f, 1e-8f, 1e-4f, 0.9999f};
        mJob.mThresholds = {0.02f, 0.0004f, 0.0004f, 0.0f};
    }

    // One step; the solver phases run on the given number of threads, each
    // owning whole islands, with barriers after preparation and every sweep.
    void step(uint32_t threads = 1)
    {
        for (uint32_t i = 0; i < mMovable; ++i) {
            mBodies[i].mLinearVelocity.y -= kGravityPerStep;
            updateInverseInertia(i);
        }
        narrowPhase();
        buildBatches();
        for (nPhysics::VelocityDelta& d : mDeltas) {
            d = {};
        }
        if (threads <= 1) {
            runWorker(0, 1, nullptr);
        } else {
            std::barrier sync(static_cast<std::ptrdiff_t>(threads));
            std::vector<std::thread> workers;
            for (uint32_t t = 0; t < threads; ++t) {
                workers.emplace_back([this, t, threads, &sync] { runWorker(t, threads, &sync); });
            }
            for (std::thread& w : workers) {
                w.join();
            }
        }
        for (uint32_t i = 0; i < mMovable; ++i) {
            nPhysics::integrateBody(mBodies[i], mDeltas[i], mMotion[i], mFlags[i], mJob.mIntegrate);
        }
    }

    const nPhysics::SolverBody& body(uint32_t i) const { return mBodies[i]; }
    const std::vector<nPhysics::SolverBody>& bodies() const { return mBodies; }
    const std::vector<nPhysics::ContactManifold>& manifolds() const { return mManifolds; }
    size_t batchCount() const { return mBatches.size(); }

private:
    void updateInverseInertia(uint32_t i)
    {
        const KxVector3& h = mHalf[i];
        const float d[3] = {3.0f / (h.y * h.y + h.z * h.z), 3.0f / (h.x * h.x + h.z * h.z),
                            3.0f / (h.x * h.x + h.y * h.y)};
        KxVector3 axes[3];
        for (int k = 0; k < 3; ++k) {
            axes[k] = nPhysics::quatRotate(mBodies[i].mOrientation, KxVector3::AXES[k]);
        }
        for (int r = 0; r < 3; ++r) {
            float row[3];
            for (int c = 0; c < 3; ++c) {
                row[c] =
                    axes[0][r] * d[0] * axes[0][c] + axes[1][r] * d[1] * axes[1][c] + axes[2][r] * d[2] * axes[2][c];
            }
            mBodies[i].mInverseInertia[r] = {row[0], row[1], row[2], 0.0f};
        }
    }

    KxAABB boundsOf(uint32_t i) const
    {
        const KxVector3 p = mBodies[i].getPosition();
        return {p - mHalf[i], p + mHalf[i]};
    }

    // Up to four contact records of a pair, the overlap rectangle's corners.
    uint32_t boxContacts(uint32_t a, uint32_t b, nPhysics::ContactRecord (&out)[4]) const
    {
        const KxAABB boxA = boundsOf(a);
        const KxAABB boxB = boundsOf(b);
        KxContactInfo infoA;
        if (!KxCollision::contactAABBAABB(boxA, boxB, &infoA, nullptr, true, false)) {
            return 0;
        }
        const KxVector3 n = -infoA.normal; // from B towards A
        int k = 0;
        for (int axis = 1; axis < 3; ++axis) {
            if (std::fabs(n[axis]) > std::fabs(n[k])) {
                k = axis;
            }
        }
        const int u = (k + 1) % 3;
        const int w = (k + 2) % 3;
        const float lo[3] = {std::max(boxA.minpos.x, boxB.minpos.x), std::max(boxA.minpos.y, boxB.minpos.y),
                             std::max(boxA.minpos.z, boxB.minpos.z)};
        const float hi[3] = {std::min(boxA.maxpos.x, boxB.maxpos.x), std::min(boxA.maxpos.y, boxB.maxpos.y),
                             std::min(boxA.maxpos.z, boxB.maxpos.z)};
        const bool aAbove = n[k] > 0.0f;
        const float faceA = aAbove ? boxA.minpos[k] : boxA.maxpos[k];
        const float faceB = aAbove ? boxB.maxpos[k] : boxB.minpos[k];
        const float separation = aAbove ? faceA - faceB : faceB - faceA;
        const float corners[4][2] = {{lo[u], lo[w]}, {lo[u], hi[w]}, {hi[u], hi[w]}, {hi[u], lo[w]}};
        for (int c = 0; c < 4; ++c) {
            float pa[3];
            pa[k] = faceA;
            pa[u] = corners[c][0];
            pa[w] = corners[c][1];
            float pb[3] = {pa[0], pa[1], pa[2]};
            pb[k] = faceB;
            out[c] = {{pa[0], pa[1], pa[2], separation}, {pb[0], pb[1], pb[2], 0.0f}, KxVector4(n, 0.0f)};
        }
        return 4;
    }

    void narrowPhase()
    {
        mContacts.clear();
        for (uint32_t p = 0; p < mPairs.size(); ++p) {
            const auto [a, b] = mPairs[p];
            nPhysics::ContactManifold& m = mManifolds[p];
            nPhysics::ContactRecord records[4];
            const uint32_t count = boxContacts(a, b, records);
            if (count == 0 || records[0].mPointA.w > 0.0f) {
                m.setPointCount(0);
                m.mState &= ~nPhysics::ContactManifold::kAgeMask;
                m.mMass = {};
                continue;
            }
            m.mBodyA = a;
            m.mBodyB = b;
            m.refresh(mBodies[a], mBodies[b], mJob.mThresholds);
            for (uint32_t r = 0; r < count && !(records[r].mPointA.w > 0.0f); ++r) {
                m.addContact(mBodies[a], mBodies[b], records[r], mJob.mThresholds);
            }
            m.mState = (m.mState & ~nPhysics::ContactManifold::kAgeMask) | ((m.getAge() + 1) & 0xFFFFFF);
            mContacts.push_back({p, static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
        }
    }

    // Islands through the labeller; each island's contacts are one batch.
    void buildBatches()
    {
        nPhysics::IslandLabels islands(mLabels.data(), mMovable, static_cast<uint32_t>(mBodies.size()) - mMovable);
        for (const nPhysics::SolverItem& item : mContacts) {
            islands.join(item.mBodyA, item.mBodyB);
        }
        mBatches.clear();
        std::vector<int32_t> batchOfRoot(nPhysics::IslandLabels::kLabelCount, -1);
        for (const nPhysics::SolverItem& item : mContacts) {
            const int32_t label = mLabels[item.mBodyA];
            const uint32_t root = islands.getRoot(static_cast<uint32_t>(label));
            if (batchOfRoot[root] < 0) {
                batchOfRoot[root] = static_cast<int32_t>(mBatches.size());
                mBatches.emplace_back();
            }
            mBatches[static_cast<size_t>(batchOfRoot[root])].push_back(item);
        }
    }

    void runWorker(uint32_t worker, uint32_t workers, std::barrier<>* sync)
    {
        for (size_t b = worker; b < mBatches.size(); b += workers) {
            nPhysics::prepareContacts(mBatches[b].data(), static_cast<uint32_t>(mBatches[b].size()), mJob);
        }
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            if (sync) {
                sync->arrive_and_wait();
            }
            for (size_t b = worker; b < mBatches.size(); b += workers) {
                nPhysics::solveContacts(mBatches[b].data(), static_cast<uint32_t>(mBatches[b].size()), mJob);
            }
        }
    }

    std::vector<nPhysics::SolverBody> mBodies;
    std::vector<KxVector3> mHalf;
    std::vector<nPhysics::VelocityDelta> mDeltas;
    std::vector<nPhysics::BodyMotionParam> mMotion;
    std::vector<uint32_t> mFlags;
    std::vector<int32_t> mLabels;
    std::vector<std::pair<uint32_t, uint32_t>> mPairs;
    std::vector<nPhysics::ContactManifold> mManifolds;
    std::vector<nPhysics::SolverItem> mContacts;
    std::vector<std::vector<nPhysics::SolverItem>> mBatches;
    uint32_t mMovable = 0;
    nPhysics::SolverJob mJob;
};

} // namespace solver_test
