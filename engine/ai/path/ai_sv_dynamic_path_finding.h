#pragma once
#include <cstdint>

#include "engine/ai/system/ai_service.h"
#include "engine/collision/collision_param.h"
#include "engine/core/object/critical_section.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cAIPathTrace;
class cResource;
class uCoord;

// Groups moving obstacle units whose widened boxes touch and gives every
// group a bounding box and a flat outline for the path traces' detours;
// tells registered traces to drop a detour around a group that changed.
class cAISvDynamicPathFinding : public cAIService {
    KX_DTI_DECLARE(cAISvDynamicPathFinding)

public:
    class GroupManagement : public KxObject {
        KX_DTI_DECLARE(GroupManagement)

    public:
        struct Group {
            KxVector4 mMin{};
            KxVector4 mMax{};
            KxVector4* mpOutline = nullptr;
            uint32_t mNumberOfOutline = 0;
            uint32_t* mpUnitIndex = nullptr;
            uint32_t mNumberOfUnit = 0;
        };
        struct Unit {
            uCoord* mpObject = nullptr;
            KxMatrix44 mBoxMatrix;
            KxVector3 mExtent;
            KxVector4 mLastPos{};
            int32_t mGroupIndex = -1;
            uint8_t mTracked = 0;
        };

        GroupManagement() = default;
        ~GroupManagement() override;
        GroupManagement(const GroupManagement&) = delete;
        GroupManagement& operator=(const GroupManagement&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Regroups when a unit moved or the range changed; true when it ran.
        bool update();
        bool hasMoved() const;
        // Box and XZ outline of count points (plane: only the XZ plane).
        static void buildOutline(Group* group, uint32_t plane, const KxVector4* points, uint32_t count);
        // Replaces the units by n default ones.
        void setUnitNum(uint32_t n);
        float getRange() const { return mRange; }
        void setRange(float range)
        {
            mRange = range;
            mRangeChanged = true;
        }

        float mTimer = 0.0f;
        float mDeltaTime = 30.0f;
        uint32_t mNumberOfGroup = 0;
        Group* mpGroup = nullptr;
        Unit* mpUnit = nullptr;
        uint32_t mNumberOfUnit = 0;
        cAIPathTrace** mpTrace = nullptr;
        uint32_t mNumberOfTrace = 0;
        bool mRangeChanged = false;
        bool mForceAll = false;
        bool mTrackedOnly = true;
        // Guards the trace list.
        KxCriticalSection* mpTraceLock = nullptr;

    private:
        float mRange = 50.0f;
        static void releaseGroups(Group*& groups, uint32_t count);
    };

    cAISvDynamicPathFinding();
    ~cAISvDynamicPathFinding() override;

    void registerProperties(KxPropertyList* list) override;
    void update() override { step(); }
    void step();
    void registerTrace(cAIPathTrace* trace);
    void unregisterTrace(cAIPathTrace* trace);
    GroupManagement::Group* getGroup(uint32_t index);

    GroupManagement mGroup;
    // Held for the owner and released with the service.
    cResource* mpDynamicPath = nullptr;
    sCollision::Param mCollisionParam{0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, true};

private:
    KxObject* getGroupObject() { return &mGroup; }
    void setGroupObject(KxObject*) {}

    KxCriticalSection mTraceLock;
};
