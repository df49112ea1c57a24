#pragma once
#include <cfloat>
#include <cstdint>

#include "engine/core/object/object.h"

namespace nAI {

// One task class's budget settings, kept by the AI system for every
// concrete task class (see sAI::buildTaskPerformanceInfoList). Records live
// in one array owned by the AI system; each owns its LOD records.
class TaskPerformanceInfo : public KxObject {
    KX_DTI_DECLARE(TaskPerformanceInfo)

public:
    // Per-level overrides of a task's budget switch, type and factor.
    class LOD : public KxObject {
        KX_DTI_DECLARE(LOD)

    public:
        void registerProperties(KxPropertyList* list) override;

        bool mEnablePerformanceManage = true;
        float mPerformanceIndicator = 1.0f;
        uint32_t mOverloadManageType = 0;
    };

    TaskPerformanceInfo() = default;
    ~TaskPerformanceInfo() override { clearLODs(); }
    TaskPerformanceInfo(const TaskPerformanceInfo&) = delete;
    TaskPerformanceInfo& operator=(const TaskPerformanceInfo&) = delete;

    void registerProperties(KxPropertyList* list) override;

    // The class name of the record's task class; empty without one.
    const char* getName() const;
    // LOD record i, null past the count.
    LOD* getLOD(uint32_t i) const { return i < mLODNum && mpLOD ? &mpLOD[i] : nullptr; }
    uint32_t getLODNum() const { return mLODNum; }
    // Replaces the LOD records with n default ones; false (no records) when
    // they cannot be allocated.
    bool setLODNum(uint32_t n);

    const KxDTI* mpType = nullptr;
    uint32_t mOverloadManageType = 1;
    float mPerformanceIndicator = 1.0f;
    float mAllowTime = FLT_MAX;

private:
    void clearLODs();
    KxObject* getLODObject(uint32_t i) { return getLOD(i); }
    uint32_t getLODCount() { return mLODNum; }
    const char* getNameText() { return getName(); }

    uint32_t mLODNum = 0;
    LOD* mpLOD = nullptr;
};

} // namespace nAI
