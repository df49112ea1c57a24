#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/collision/zone/element_bounds.h"
#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/zone.h"
#include "engine/core/base/array.h"
#include "engine/math/collision_util/dynamic_bvh.h"
#include "engine/math/vector.h"

// One live instance of a zone resource inside the zone system: its own
// elements built from the resource's, the contents pool (the resource's or
// an owned copy), one in-game group manager per resource group and the
// dynamic trees that moving elements are put in. The resource's kind
// decides the search: 1 per group (a tree per manager plus the group's
// grid), 2 one tree and grid for the whole layout, others a scan.
class cZoneLayout : public KxObject {
    KX_DTI_DECLARE(cZoneLayout)

public:
    static constexpr uint32_t kInvalidIndex = 0x7FFFFFFF;

    // A dynamic tree with the update requests queued for it. Requests come
    // from the main thread and the job workers, each on its own list
    // without a lock; other threads share one more list under a lock. The
    // flush runs on the main thread while nobody requests or searches.
    class cDynamicBVHMaster : public KxObject {
        KX_DTI_DECLARE(cDynamicBVHMaster)

    public:
        static constexpr uint32_t kListNum = 16;

        cDynamicBVHMaster() = default;
        ~cDynamicBVHMaster() override;
        void registerProperties(KxPropertyList* list) override;

        // Queues the element on the calling thread's list; false when the
        // list could not grow (the request is lost and nothing counted).
        bool request(nZone::cLayoutElement* element);
        // The flush: dynamic elements get their shape's box in the tree,
        // others leave it and take their resource shape back.
        void update();
        // Empties the tree and every list; elements keep stale leaves, so
        // the caller clears them.
        void clear();
        int32_t getPendingNum() const { return mPendingNum.load(std::memory_order_acquire); }

        cDynamicBVHCollision mDynamicBVH;

    private:
        void flushList(KxArray& list);

        std::atomic<int32_t> mPendingNum{0};
        KxArray mRequestLists[kListNum];
        // Requests of threads without a job-thread index.
        KxArray mForeignList;
        // Guards mForeignList against concurrent requests.
        std::mutex mForeignLock;
    };

    // The live side of one resource group; game code derives its own and
    // passes their type record when it creates the layout.
    class cInGameGroupManager : public KxObject {
        KX_DTI_DECLARE(cInGameGroupManager)

    public:
        cInGameGroupManager() = default;
        ~cInGameGroupManager() override;
        void registerProperties(KxPropertyList* list) override;

        // The per-frame step: flushes the group's tree.
        virtual void update();
        // Runs once after the layout set the resource group, index and owner.
        virtual void init() {}

        // Enables or disables every element of the group through the owner.
        void setEnable(bool enable);
        nZone::cLayoutElement* getElement(int32_t i) const;
        uint32_t getGlobalElementNum() const;
        // The group's record at the element's position in the group; null
        // without a group or records or for a position past them.
        const nZone::ElementBounds* getElementBounds(const nZone::cLayoutElement& element) const;
        const nZone::ElementBounds* getElementRecord(const nZone::cLayoutElement& element) const
        {
            return getElementBounds(element);
        }
        bool isTreeComplete() const;
        // Queues the element on the group's tree (made on first use).
        void requestUpdate(nZone::cLayoutElement* element);

        uint32_t mIndex = kInvalidIndex;
        KxObject* mpUserOwner = nullptr;
        cZoneLayout* mpSystemOwner = nullptr;
        const rZone::cGroupManager* mpResourceGroupManager = nullptr;
        // Off: the group's elements are filtered out of searches.
        bool mFlgEnable = true;
        cDynamicBVHMaster* mpDynamicBvhMaster = nullptr;

    private:
        rZone::cGroupManager* getResourceGroupValue() const
        {
            return const_cast<rZone::cGroupManager*>(mpResourceGroupManager);
        }
    };

    // groupManagerType: the class of the per-group managers; null or one
    // not derived from cInGameGroupManager selects cInGameGroupManager.
    explicit cZoneLayout(const KxDTI* groupManagerType = nullptr);
    ~cZoneLayout() override;
    void registerProperties(KxPropertyList* list) override;

    // Takes a reference to the resource (when it differs) and rebuilds.
    void setResource(rZone* resource);
    void build();
    // The per-frame flush of the dynamic trees.
    void update();
    // Position zero: the offset moves by delta; otherwise it becomes position.
    void applyWorldOffset(const KxVector3& delta, const KxVector3& position);
    void requestDynamicUpdate(nZone::cLayoutElement* element);

    uint32_t getKind() const { return mpNativeResource ? mpNativeResource->mKind : 0; }
    nZone::cLayoutElement* getLayoutElement(uint32_t i) const;
    uint32_t getElementCount() const { return mLayoutElementNum; }
    cInGameGroupManager* getGroupManager(int32_t i) const;
    uint32_t getGroupManagerNum() const { return mGroupManagerArray.getLength(); }
    cInGameGroupManager* findGroupManager(int32_t groupId) const;
    cInGameGroupManager* findGroupManagerOf(const nZone::cLayoutElement* element) const;
    uint32_t getGlobalElementNum() const;
    nZone::cLayoutElement* getGlobalElement(uint32_t i) const;
    nZone::cLayoutElement* getGroupGlobalElement(const cInGameGroupManager* manager, uint32_t i) const;
    nZone::cLayoutElement* getElementById(uint32_t id) const;
    // The resource's record at the element's layout index; null without a
    // resource, without records, or for an index past the element count.
    const nZone::ElementBounds* getElementBounds(const nZone::cLayoutElement& element) const;
    const nZone::ElementBounds* getElementRecord(const nZone::cLayoutElement& element) const
    {
        return getElementBounds(element);
    }
    bool isTreeComplete() const;
    void setGroupEnable(int32_t group, bool enable);
    cDynamicBVHMaster* getDynamicBvhMaster() const { return mpDynamicBvhMaster; }
    const KxDTI* getGroupManagerType() const { return mpGroupManagerType; }

    uint32_t mIndex = kInvalidIndex;
    rZone* mpNativeResource = nullptr;
    KxVector3 mWorldOffset{0, 0, 0};
    nZone::cContentsPool* mpContentsPool = nullptr;
    KxArray mGroupManagerArray;
    bool mFlgEnableApplyOffset = false;

private:
    uint32_t getHandle() const { return mIndex; }
    void setHandle(uint32_t index) { mIndex = index; }
    // Takes every element out of the trees before they are rebuilt.
    void detachFromTrees();
    void deleteGroupManagers();

    nZone::cLayoutElement* mpLayoutElementArray = nullptr;
    uint32_t mLayoutElementNum = 0;
    const KxDTI* mpGroupManagerType = nullptr;
    cDynamicBVHMaster* mpDynamicBvhMaster = nullptr;
    bool mbOwnsContentsPool = false;
};
