#pragma once
#include <cstdint>

#include "engine/render/instancing_culling.h"

// Instancing objects whose instances live in spatial clusters: cubic cells
// of a grid of side mClusterSize, each with the union of its instances'
// world boxes, tested before their instances when drawing. Chooses the
// level of detail by distance and cross-fades between levels over frames.
// The store is changed only by the owner's thread while no draw records.
class cInstancingDynamic : public cInstancingCulling {
    KX_DTI_DECLARE(cInstancingDynamic)

public:
    // State word of an instance: id, enabled, fade initialised, the LOD
    // chosen last.
    static constexpr uint32_t kIdMask = 0xFFFFFF;
    static constexpr uint32_t kEnabled = 1u << 24;
    static constexpr uint32_t kFadeReady = 1u << 25;
    static constexpr uint32_t kLodShift = 26;

    // The culling record of one instance: its world box, state and the
    // fade level of each LOD (byte k of mFade, 0 invisible to 15 opaque).
    // Draws of several lists collect at once: state and fade are changed
    // through atomic operations.
    struct Instance {
        KxVector4 mMin;
        KxVector4 mMax;
        uint32_t mState = 0;
        uint32_t mFade = 0;
        uint32_t getId() const { return mState & kIdMask; }
        uint32_t getFade(uint32_t lod) const { return mFade >> (8 * lod) & 0xFF; }
    };
    struct Cluster {
        KxVector4 mCellMin;
        KxVector4 mCellMax;
        KxVector4 mBoundsMin;
        KxVector4 mBoundsMax;
        uint32_t mCount = 0;
        uint32_t mCapacity = 0;
        Instance* mpInstances = nullptr;
        Cluster* mpNext = nullptr;
    };

    cInstancingDynamic();
    ~cInstancingDynamic() override;

    void registerProperties(KxPropertyList* list) override;

    void clear() override;
    void setInstanceEnable(uint32_t id, bool enable) override;
    // False (nothing kept) without instances or when box and matrix hash
    // as the last ones; otherwise rebuilds every box and cluster bounds.
    bool setBounds(const KxGeomOBB& box, const KxMatrix44& matrix) override;
    void addInstance(uint32_t id) override;
    void removeInstance(uint32_t id) override;
    void removeInstances(uint32_t value, uint32_t mask) override;
    void collectVisible(cDraw* draw, uint32_t* outKeyCount, Bucket (&outBuckets)[kBucketNum], int32_t lodMask,
                        uint32_t* keys) override;
    uint32_t getKeyBufferSize(cDraw* draw) const override;

    const Cluster* getClusters() const { return mpClusters; }
    uint32_t getBoundsHash() const { return mBoundsHash; }
    // The world box of an instance matrix under the local bounds and the
    // base matrix.
    void computeBox(const KxMatrix44& instance, KxVector4* outMin, KxVector4* outMax) const;

    bool mPartsLevel = false;
    float mClusterSize = 5000.0f;

private:
    void freeCluster(Cluster* cluster);
    // Unlinks and frees the cluster after prev (the head when prev is null).
    void unlinkCluster(Cluster* prev, Cluster* cluster);
    // Steps the instance's fades toward lod, as one collecting pass does.
    static void stepFade(Instance& instance, uint32_t lod);

    Cluster* mpClusters = nullptr;
    uint32_t mBoundsHash = 0;
};
