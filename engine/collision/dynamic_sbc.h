#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/common_filter.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll/dynamic_sbc_resource.h"
#include "engine/framework/unit.h"
#include "engine/math/vector.h"

class uModel;

// The base of the units that carry collision along with a model. It adds
// nothing to the unit.
class uScrollCollision : public cUnit {
    KX_DTI_DECLARE(uScrollCollision)

public:
    uScrollCollision() = default;
};

// A triangle mesh that deforms with its owner model's joints, found by the
// world queries like a static body. Its mesh comes from the "dsc" resource
// under the owner's model path; each frame the collision system's skinned
// mesh registry has it skin its vertices, refit the trees of its parts and
// recompute its world box, on the job workers when there are several. The
// owner's part display bits choose which parts take part.
class uDynamicSbc : public uScrollCollision {
    KX_DTI_DECLARE(uDynamicSbc)

public:
    using Triangle = rDynamicSbc::Triangle;
    using Attribute = rDynamicSbc::Attribute;

    static constexpr uint32_t kPartFlagNum = 256;
    static constexpr uint32_t kSlotMax = 4;
    // Parts of more triangles are searched as four trees.
    static constexpr uint32_t kSingleTreeMax = 1000;
    static constexpr uint32_t kSkinJobNum = 4;
    // The four job ranges, then the whole range.
    static constexpr uint32_t kWholeRange = 4;
    // Leaf boxes are the corners' box grown by this much on every axis.
    static constexpr float kLeafMargin = 1.0f;

    // One part's trees over consecutive runs of its triangle list.
    class cPartTreeInfo {
    public:
        struct Slot {
            cBVHCollision* mpBVH;
            // One leaf box (32 bytes) per element of the slot.
            cBVHCollision::Box* mpElementBuf;
            uint32_t mEntryIndex;
            uint32_t mFirstElement;
            uint32_t mElementNum;
        };

        // Empty slots; mPartNo and mBVHNum are the builder's to write.
        cPartTreeInfo();
        ~cPartTreeInfo();
        cPartTreeInfo(const cPartTreeInfo&) = delete;
        cPartTreeInfo& operator=(const cPartTreeInfo&) = delete;

        // Fills the slots for part entry entryIndex of elements elements:
        // one slot up to kSingleTreeMax, else four runs of a quarter each
        // (the last takes the rest). Trees already there are replaced.
        void build(uint32_t partNo, uint32_t entryIndex, uint32_t elements);
        // Deletes every slot's tree and buffer, last slot first.
        void release();
        // Slots a part of that many elements uses, and the size of its
        // largest slot.
        static uint32_t getSlotNum(uint32_t elements) { return elements <= kSingleTreeMax ? 1 : kSlotMax; }
        static uint32_t getLargestSlot(uint32_t elements)
        {
            return elements <= kSingleTreeMax ? elements : elements - 3 * (elements / kSlotMax);
        }

        uint32_t mPartNo;
        Slot mTree[kSlotMax];
        uint32_t mBVHNum;
    };

    // A vertex range of a skinning job: [first, end).
    struct JobRange {
        uint32_t mFirst;
        uint32_t mEnd;
    };
    // Rows of the transposed product of a bone's inverse bind matrix and
    // its joint's world matrix: row r gives output component r.
    struct SkinMatrix {
        KxVector4 mRow[3];
    };

    uDynamicSbc();
    ~uDynamicSbc() override;

    void registerProperties(KxPropertyList* list) override;
    // Mirrors the owner's part display bits; forgets a dying owner and
    // releases the mesh.
    void move() override;
    // A world shift moves the joints: every step at once.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;
    // Unless Fix is set, a live unit starts dying; the mesh is released.
    void kill() override;
    virtual uModel* getOwner() const { return mpOwner; }

    // Stores the owner (null: nothing else). With a resource, takes it;
    // otherwise loads the "dsc" of the owner's model path. Builds when data
    // was found, else forgets the owner again.
    void setOwner(uModel* owner, rDynamicSbc* resource);
    // The "dsc" under the owner's model path, loaded now.
    void loadStaticData();
    // Drops the previous resource and skin matrices (and what was built on
    // a different mesh), holds one reference to the new one and sizes its
    // skin matrices.
    void setStaticData(rDynamicSbc* resource);
    // Skinned positions, job ranges, the parts' trees; then registers with
    // the collision system's skinned mesh registry.
    void build();
    // The steps of one frame: skin matrices and vertices, part trees,
    // bounds; with mFlgMultiThread the first two are queued as jobs of the
    // main system and run when runJobs is set. Nothing without owner or
    // data.
    void update(bool matrices, bool trees, bool bounds, bool runJobs);
    bool isCollidable() const;
    // Unregisters and frees everything built; the resource is dropped.
    void releaseData();

    // The job bodies: vertex range i, and slot slot of part entry part.
    void skinRange(uint32_t range);
    void refitSlot(uint32_t part, uint32_t slot);

    // Triangle triangle of slot block of part entry part: its record in
    // the triangle table, null for any number outside its tables.
    const Triangle* getPartTriangle(uint32_t part, uint32_t block, uint32_t triangle) const;
    // The attribute record of table triangle triangle, null beyond it.
    const Attribute* getTriangleAttribute(uint32_t triangle) const;
    // The attribute record of the triangle getPartTriangle names.
    const Attribute* getPartTriangleAttribute(uint32_t part, uint32_t block, uint32_t triangle) const;
    // Skinned vertex n, null beyond the array.
    const KxVector4* getVertex(uint32_t n) const
    {
        return n < mSkinnedPositions.size() ? &mSkinnedPositions[n] : nullptr;
    }
    bool isPartActive(uint32_t partNo) const { return partNo < kPartFlagNum && mFlgPartsActive[partNo]; }
    uint32_t getPartTreeNum() const { return mPartNum; }
    const cPartTreeInfo* getPartTree(uint32_t i) const { return i < mPartNum ? &mpPartTrees[i] : nullptr; }
    const JobRange& getJobRange(uint32_t i) const { return mJobRange[i]; }
    bool isUpdated() const { return mbUpdated; }
    sCollision::cSbcSkinMesh::cRegisterInfo* getRegisterInfo() const { return mpRegisterInfo; }

    uModel* mpOwner = nullptr;
    rDynamicSbc* mpStaticData = nullptr;
    std::vector<SkinMatrix> mSkinMatrices;
    KxVector4 mBoxMin;
    KxVector4 mBoxMax;
    std::vector<KxVector4> mSkinnedPositions;
    JobRange mJobRange[kSkinJobNum + 1] = {};
    std::unique_ptr<cPartTreeInfo[]> mpPartTrees;
    uint32_t mPartNum = 0;
    nCollision::cScrCommonFilter mFilter;
    bool mFlgPartsActive[kPartFlagNum];
    bool mbUpdated = false;
    bool mFlgMultiThread = true;

private:
    // Unregisters and frees the vertices, ranges and trees.
    void releaseBuilt();
    void calcSkinMatrices();
    void resetBox();
    KxObject* getOwnerObject() const;
    void setOwnerObject(KxObject* owner);
    KxObject* getStaticDataObject() const;
    void setStaticDataObject(KxObject* resource);
    uint32_t getSbcGroup() const { return mFilter.getScrGroup(); }
    void setSbcGroup(uint32_t index);
    bool getPartActiveAt(uint32_t i) const { return mFlgPartsActive[i]; }
    void setPartActiveAt(uint32_t i, bool on) { mFlgPartsActive[i] = on; }
    uint32_t getPartFlagNum() const { return kPartFlagNum; }

    sCollision::cSbcSkinMesh::cRegisterInfo* mpRegisterInfo = nullptr;
};
