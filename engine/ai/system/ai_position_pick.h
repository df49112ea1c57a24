#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/ai/system/ai_sv_way_point.h"
#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/math/vector.h"

class cResource;

// The pieces of a position pick: filters (yes or no) and weighted
// evaluators over candidate way points, the list that holds them for one
// pick, and the result. The concrete filters and evaluators are the game's.
namespace nAIPositionPick {

class PointEvaluaterList;
using NodeRecord = cAISvWayPoint::NodeRecord;

// Base of filters and evaluators: an enable flag, the owning list and a
// display name.
class PositionPickObject : public cAIObject {
    KX_DTI_DECLARE(PositionPickObject)

public:
    PositionPickObject() = default;
    ~PositionPickObject() override = default;

    void registerProperties(KxPropertyList* list) override;
    // Called once per pick before the candidates run, with the caller's
    // user object.
    virtual void prepare(void* user) { (void)user; }

    // The pick name, or the class name while it is empty.
    const char* getName() const;
    void setName(const char* name) { mPickName = name ? name : ""; }

    bool mIsEnable = false;
    PointEvaluaterList* mpList = nullptr;
    KxString mPickName;

private:
    const char* getDTIName() const { return getDTI()->getName(); }
};

// A yes-or-no test of a candidate.
class PointFilter : public PositionPickObject {
    KX_DTI_DECLARE(PointFilter)

public:
    // False rejects the candidate; the base takes every one.
    virtual bool test(const NodeRecord& record, void* user)
    {
        (void)record;
        (void)user;
        return true;
    }

    PointFilter* mpNextFilter = nullptr;
};

// A score of a candidate, multiplied by mWeight.
class PointEvaluater : public PositionPickObject {
    KX_DTI_DECLARE(PointEvaluater)

public:
    void registerProperties(KxPropertyList* list) override;
    // The base scores 0.
    virtual int32_t evaluate(const NodeRecord& record, void* user)
    {
        (void)record;
        (void)user;
        return 0;
    }

    int32_t mWeight = 0;
    PointEvaluater* mpNextEvaluater = nullptr;
};

// The filters and evaluators of one pick, in adding order, at most
// kCapacity of each; the enabled ones are linked into chains for a pick.
// Deletes them when cleared only while mIsAutoDelete is set.
class PointEvaluaterList : public cAIObject {
    KX_DTI_DECLARE(PointEvaluaterList)

public:
    static constexpr uint32_t kCapacity = 32;

    PointEvaluaterList() = default;
    ~PointEvaluaterList() override;
    PointEvaluaterList(const PointEvaluaterList&) = delete;
    PointEvaluaterList& operator=(const PointEvaluaterList&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // False when the list is full (or for null).
    bool addFilter(PointFilter* filter);
    bool addEvaluater(PointEvaluater* evaluater);
    void clearFilters();
    void clearEvaluaters();
    // Links the enabled filters and evaluators, in adding order.
    void buildChains();

    uint32_t mFilterNum = 0;
    PointFilter* mFilter[kCapacity] = {};
    PointFilter* mpFirstActiveFilter = nullptr;
    PointFilter* mpLastActiveFilter = nullptr;
    uint32_t mEvaluaterNum = 0;
    PointEvaluater* mEvaluater[kCapacity] = {};
    PointEvaluater* mpFirstActiveEvaluater = nullptr;
    PointEvaluater* mpLastActiveEvaluater = nullptr;
    KxVector3 mCommonPos[2] = {};
    KxVector3 mCommonDirection[2] = {};
    bool mIsAutoDelete = false;
    // Released when the list is destroyed.
    cResource* mpSourceResource = nullptr;

private:
    KxObject* getFilterObject(uint32_t i) { return i < mFilterNum ? mFilter[i] : nullptr; }
    uint32_t getFilterCount() { return mFilterNum; }
    KxObject* getEvaluaterObject(uint32_t i) { return i < mEvaluaterNum ? mEvaluater[i] : nullptr; }
    uint32_t getEvaluaterCount() { return mEvaluaterNum; }
};

// The candidates that passed a pick, with their scores.
class Result : public cAIObject {
    KX_DTI_DECLARE(Result)

public:
    struct Record {
        rAIWayPoint::Node* mpNode = nullptr;
        rAIWayPointExpand::ExpandInfo* mpExpandInfo = nullptr;
        int32_t mScore = 0;
        uint32_t mReserved = 0;
        KxVector4 mPos{};
    };

    Result() = default;
    ~Result() override;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // n zeroed records in place of the old ones; false (capacity 0) when
    // they cannot be had. Empties the result.
    bool setCapacity(uint32_t n);
    Record* getAt(uint32_t i) { return i < mResultNum ? &mpRecord[i] : nullptr; }
    // Highest score first; equal scores in no set order.
    void sortByScore();

    Record* mpRecord = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mResultNum = 0;
};

// A node list the game's agents fill and use.
class PointNodeList : public cAIObject {
    KX_DTI_DECLARE(PointNodeList)

public:
    uint32_t mReserved = 0;
    KxArray mNodes;
};

} // namespace nAIPositionPick
