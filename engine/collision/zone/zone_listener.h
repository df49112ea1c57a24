#pragma once
#include <cstdint>

#include "engine/collision/zone/zone_layout.h"
#include "engine/core/object/object.h"
#include "engine/core/property/property.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class KxGeometry;

// How game code asks which zones of a layout contain a position: bound to
// one layout through the zone system, it supplies the position and hears
// about every element found. Game systems derive their own listeners.
class cZoneListener : public KxObject {
    KX_DTI_DECLARE(cZoneListener)

public:
    static constexpr uint32_t kUnbound = 0x7FFFFFFF;
    static constexpr uint32_t kAnyShape = 0xFFFFFFFFu;
    // Which hits survive: 0 the highest priority per group id, 1 the
    // highest priority found, 2 all.
    static constexpr uint32_t RULE_PER_GROUP = 0;
    static constexpr uint32_t RULE_HIGHEST = 1;
    static constexpr uint32_t RULE_ALL = 2;

    cZoneListener() = default;
    ~cZoneListener() override;
    void registerProperties(KxPropertyList* list) override;

    virtual void notify(nZone::cLayoutElement* element);
    // World coordinates.
    virtual KxVector3 getPosition();
    virtual KxLineSegment getSegment();
    virtual const KxGeometry* getGeometry();

    // Unbound: no layout, indices invalid, no group manager.
    void reset();
    // The bound layout's offset, zero without one.
    KxVector3 getWorldOffset() const;

    uint32_t mTargetZoneLayoutIndex = kUnbound;
    // The layout index recorded at binding; must equal the layout's mIndex.
    uint32_t mZoneLayoutHandle = kUnbound;
    cZoneLayout* mpZoneLayout = nullptr;
    // Restricts the search to one group of the bound layout.
    cZoneLayout::cInGameGroupManager* mpGroupManager = nullptr;
    uint32_t mTargetShapeType = kAnyShape;
    uint32_t mPriorityRuleType = RULE_HIGHEST;
    bool mCallNotified = true;
    // For derived listeners; the zone system does not read it.
    bool mCallContentsCallback = false;
    // At most one hit per contents list per query.
    bool mCallSingleOnContentsGroup = false;
};

// A listener that reads its position from a vector3 member of another
// object and collects the hits in a buffer that the owner empties.
class cZoneListenerEx : public cZoneListener {
    KX_DTI_DECLARE(cZoneListenerEx)

public:
    cZoneListenerEx() = default;
    ~cZoneListenerEx() override;
    cZoneListenerEx(const cZoneListenerEx&) = delete;
    cZoneListenerEx& operator=(const cZoneListenerEx&) = delete;
    void registerProperties(KxPropertyList* list) override;

    // Appends; a full buffer grows by 2 when allowed, else the hit is lost.
    void notify(nZone::cLayoutElement* element) override;
    // The source entry's value when it is a vector3, else zero.
    KxVector3 getPosition() override;

    // The member named name of owner; false (source unchanged) when owner
    // has no such entry.
    bool setPositionSource(KxObject* owner, const char* name);
    nZone::cLayoutElement* getHit(uint32_t i) const;
    uint32_t getHitNum() const { return mLayoutElementArrayNum; }
    void clearHits() { mLayoutElementArrayNum = 0; }

    uint32_t mLayoutElementArrayNum = 0;
    uint32_t mLayoutElementArrayMax = 0;
    bool mFlgAutoExpandBuffer = true;

private:
    static constexpr uint32_t kGrowth = 2;

    KxProperty mPositionSource;
    nZone::cLayoutElement** mpHits = nullptr;
};
