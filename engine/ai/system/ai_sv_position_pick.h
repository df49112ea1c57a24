#pragma once
#include <cstdint>

#include "engine/ai/system/ai_pool.h"
#include "engine/ai/system/ai_position_pick.h"
#include "engine/ai/system/ai_queue.h"
#include "engine/ai/system/ai_service.h"
#include "engine/ai/system/ai_sv_way_point.h"
#include "engine/math/geometry/geom_aabb.h"

// Chooses good places for agents out of the nodes of a way-point service:
// keeps the reference nodes (the candidates inside a region, refreshed on a
// timer), a 2-bit use level per node and the agents that use it with a
// round-robin turn and an exclusive lock. Stepped only by the AI system's
// explicit pass; created per episode by the game.
class cAISvPositionPick : public cAIService {
    KX_DTI_DECLARE(cAISvPositionPick)

public:
    // One agent that uses the pick.
    class UserInfo : public cAIObject {
        KX_DTI_DECLARE(UserInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        void* mpUser = nullptr;

    private:
        KxObject* getUserObject() { return static_cast<KxObject*>(mpUser); }
        void setUserObject(KxObject*) {}
    };

    static constexpr uint32_t kDefaultUserCapacity = 32;
    static constexpr uint32_t kLevelBits = 2;
    static constexpr uint32_t kLevelsPerWord = 16;

    cAISvPositionPick();
    // unused: kept for the callers' argument list.
    cAISvPositionPick(cAISvWayPoint* wayPoint, uint32_t userCapacity, uint32_t unused);
    ~cAISvPositionPick() override;
    cAISvPositionPick(const cAISvPositionPick&) = delete;
    cAISvPositionPick& operator=(const cAISvPositionPick&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Rotates the turn (unless a user holds the lock) and refreshes the
    // reference nodes on their timer.
    void update() override;

    // Runs the candidates through list's filters and evaluators into
    // result, best first with sortResult; false without a way-point service.
    bool pickPoints(nAIPositionPick::Result* result, nAIPositionPick::PointEvaluaterList* list, void* user,
                    int32_t maxUseLevel, bool sortResult);
    void setRefNodeRegion(const KxGeomAABB* region, bool refresh);
    // The nodes inside region become the reference nodes; the resource's
    // node count, or 0 when nothing could be refreshed.
    uint32_t refreshRefNodes(const KxGeomAABB* region);
    bool setUserCapacity(uint32_t n);
    // Null when the user list is full.
    UserInfo* addUser(void* user);
    // An unknown user changes nothing.
    void removeUser(void* user);
    bool lockAuthority(void* user);
    bool lockAuthoritySafe(void* user);
    bool unlockAuthority(void* user);
    // The use level of a node number; 0 outside the use-level array.
    uint32_t getUseLevel(uint32_t node) const;

    cAISvWayPoint* mpWayPoint = nullptr;
    uint32_t mPointNum = 0;
    uint32_t mPointUseWordNum = 0;
    uint32_t* mPointUseFlag = nullptr;
    void* mpAuthorityUser = nullptr;
    uint32_t mUserNum = 0;
    uint32_t mUserCapacity = 0;
    UserInfo** mUserInfo = nullptr;
    uint32_t mAuthorityUserIndex = 0;
    cAIQueue mUsePosSyncInfoQueue;
    cAIPoolObjectServer mUsePosSyncInfoServer;
    rAIWayPoint::Node** mpRefNode = nullptr;
    uint32_t mRefNodeCapacity = 0;
    uint32_t mRefNodeNum = 0;
    KxGeomAABB mRefNodeRegion;
    float mRefNodeUpdateTime = -1.0f;
    float mRefNodeUpdateTimer = 0.0f;

private:
    // The way point the candidates come from; null without one.
    rAIWayPoint* wayPoint() const { return mpWayPoint ? mpWayPoint->mpWayPoint : nullptr; }
    void clearUsers();
    KxObject* getWayPointObject() { return mpWayPoint; }
    void setWayPointObject(KxObject*) {}
    KxObject* getUserAt(uint32_t i) { return i < mUserNum ? mUserInfo[i] : nullptr; }
    uint32_t getUserCount() { return mUserNum; }
    uint32_t getUseWord(uint32_t i) { return i < mPointUseWordNum ? mPointUseFlag[i] : 0; }
    void setUseWord(uint32_t value, uint32_t i)
    {
        if (i < mPointUseWordNum)
            mPointUseFlag[i] = value;
    }
    uint32_t getUseWordCount() { return mPointUseWordNum; }
};
