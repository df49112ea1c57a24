#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/navdata/ai_way_point.h"
#include "engine/ai/system/ai_object.h"
#include "engine/framework/resource.h"

// The "ewy" resource: a way-point network together with expansion records
// that give chosen nodes extra data (the game derives its cover records
// from ExpandInfo). A node with at least two attribute words names its
// record in the low 16 bits of its first word (1 for the first, 0 none).
// Stored as a binary object file; owns the network and the records.
class rAIWayPointExpand : public cResource {
    KX_DTI_DECLARE(rAIWayPointExpand)

public:
    // The network inside an expansion resource: filled node by node through
    // "mpNode" (so its nodes own their lists); no node array, no tree.
    class WayPoint : public rAIWayPoint {
        KX_DTI_DECLARE(WayPoint)

    public:
        WayPoint();
        ~WayPoint() override;

        void registerProperties(KxPropertyList* list) override;
        const char* getExtension() override { return "ewy_dummy.xml"; }

        KxObject* getNode(uint32_t i) { return i < mNumberOfNode && mpNodeTable ? mpNodeTable[i] : nullptr; }
        // Stores a node at i below the count; the node it replaces is given
        // up. Anything but a node is refused.
        void setNode(KxObject* node, uint32_t i);
        uint32_t getNodeCount() { return mNumberOfNode; }
        // Gives up every node and the table, then holds n null entries.
        void resizeNodes(uint32_t n);
    };

    // Extra data of one node; derived classes append their own members.
    class ExpandInfo : public cAIResource {
        KX_DTI_DECLARE(ExpandInfo)

    public:
        ExpandInfo() = default;
        ~ExpandInfo() override = default;

        void registerProperties(KxPropertyList* list) override;
        // Copies source's reflected members (same class only).
        virtual void copyFrom(ExpandInfo& source);

        uint32_t mNodeAttribute = 0;
    };

    // Object-table entries of a load, and the file's format number.
    static constexpr uint32_t kObjectTable = 0x10000;
    static constexpr uint32_t kFormat = 2;

    rAIWayPointExpand();
    ~rAIWayPointExpand() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "ewy"; }
    // False for a file that cannot be read or that reaches one object from
    // two places (the resource is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override { clear(); }

    // Record i; null past the list.
    ExpandInfo* getExpandInfo(uint32_t i) const { return mExpandInfoList.get(i); }
    uint32_t getNumberOfExpandInfo() const { return mExpandInfoList.getNum(); }
    WayPoint* getWayPoint() const { return mpWayPoint.get(); }

    nAI::OwnedPtr<WayPoint> mpWayPoint;
    nAI::OwnedArray<ExpandInfo> mExpandInfoList;

private:
    void clear();
    static void clearRoot(KxObject* root) { static_cast<rAIWayPointExpand*>(root)->clear(); }
    KxObject* getWayPointObject() { return mpWayPoint.get(); }
    void setWayPointObject(KxObject* object) { mpWayPoint.set(object); }
    KxObject* getInfo(uint32_t i) { return mExpandInfoList.get(i); }
    void setInfo(KxObject* object, uint32_t i) { mExpandInfoList.set(i, object); }
    uint32_t getInfoCount() { return mExpandInfoList.getNum(); }
    void resizeInfos(uint32_t n) { mExpandInfoList.resize(n); }
};
