#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/framework/area.h"
#include "engine/framework/system.h"

// The area system: it builds the tree of area classes from their type
// records, keeps the stack of live areas from the root down to the current
// one, switches the stack to a requested area (ending the areas no longer
// on the path, creating the missing ones) and steps the live areas once a
// frame through prepare, start and update. Main thread only; one instance,
// reached through mpInstance.
class sArea : public cSystem {
    KX_DTI_DECLARE(sArea)

public:
    static constexpr uint32_t kMaxNodes = 512;
    static constexpr uint32_t kMaxDepth = 8;

    // One node of the area tree.
    class AreaInfo : public KxObject {
        KX_DTI_DECLARE(AreaInfo)

    public:
        KxString mName;
        const KxDTI* mpClass = nullptr;
        AreaInfo* mpParent = nullptr;
        AreaInfo* mpChild = nullptr;
        AreaInfo* mpNext = nullptr;
        AreaInfo* mpPrev = nullptr;
    };

    // Scans the area classes (each concrete one is created and deleted
    // once to ask its name and parent).
    sArea();
    // Ends and deletes every live area, deepest first.
    ~sArea() override;

    void registerProperties(KxPropertyList* list) override;
    // Ends every live area; no request, depth 0.
    void reset() override;
    // The per-frame update: prepare, start and update the live areas, then
    // carry out a pending request once the deepest area has started.
    void move() override;
    // "Reload" and one command per leaf area.
    void createMenuProperty(KxPropertyList* menu) override;

    // Recreates every live area at its level.
    virtual void reload();
    // The switch happens in a later update.
    virtual void requestArea(const KxDTI* areaClass);
    // Switches the stack at once.
    virtual void changeArea(const KxDTI* areaClass);

    // Requests the area one level above the deepest, from depth 2 on.
    void requestParentArea();
    // The node of a class, appended when new; none (and a log line) when
    // the table is full.
    AreaInfo* getAreaInfo(const KxDTI* areaClass);

    uint32_t getDepth() const { return mAreaPt; }
    uint32_t getNodeCount() const { return mNodeCount; }
    const AreaInfo& getNode(uint32_t i) const { return mNodes[i]; }
    cArea* getArea(uint32_t level) const { return level < kMaxDepth ? mpArea[level] : nullptr; }
    const KxDTI* getRequest() const { return mpRequest; }

    static sArea* mpInstance;

private:
    void scan(const KxDTI* record);
    void addClass(const KxDTI* record);
    // Ends and deletes the live areas from the deepest down to level.
    void endFrom(uint32_t level);
    void requestNode(uint32_t node);
    void addLeafCommands(KxPropertyList* menu, AreaInfo* node);

    AreaInfo mNodes[kMaxNodes];
    uint32_t mNodeCount = 0;
    uint32_t mAreaPt = 0;
    const KxDTI* mpRequest = nullptr;
    cArea* mpArea[kMaxDepth] = {};
};
