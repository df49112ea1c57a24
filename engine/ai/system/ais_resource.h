#pragma once
#include <cfloat>
#include <cstdint>

#include "engine/ai/system/task_performance_info.h"
#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

// An owning list of records that a file fills through the reflected
// accessors: element i read and written while i is below the count,
// resizing deletes the present records. T is the record class; a value of
// another class is refused.
template <class T>
class cAIRecordList {
public:
    cAIRecordList() = default;
    ~cAIRecordList() { resize(0); }
    cAIRecordList(const cAIRecordList&) = delete;
    cAIRecordList& operator=(const cAIRecordList&) = delete;

    T* get(uint32_t i) const { return i < mCount ? mpItems[i] : nullptr; }
    uint32_t getCount() const { return mCount; }
    // Stores object at i (below the count) when it is a T; the record it
    // replaces is given up.
    void set(uint32_t i, KxObject* object);
    // Gives up every record and the array, then holds n null entries; false
    // (empty) when they cannot be allocated or n passes rAI::kObjectTable.
    bool resize(uint32_t n);
    // Frees the array without giving up the records (they are owned
    // elsewhere or already given up).
    void detach();
    // Nulls entry i without giving it up.
    void forget(uint32_t i)
    {
        if (i < mCount)
            mpItems[i] = nullptr;
    }

private:
    uint32_t mCount = 0;
    T** mpItems = nullptr;
};

// The "ais" resource: task budget settings by task class name, in the
// binary object format. Nothing applies them to the AI system yet.
class rAI : public cResource {
    KX_DTI_DECLARE(rAI)

public:
    // The settings of one task class.
    class TaskPerformanceInfo : public KxObject {
        KX_DTI_DECLARE(TaskPerformanceInfo)

    public:
        class LOD : public nAI::TaskPerformanceInfo::LOD {
            KX_DTI_DECLARE(LOD)
        };

        void registerProperties(KxPropertyList* list) override;

        KxString mDTIName;
        uint32_t mOverloadManageType = 0;
        float mPerformanceIndicator = 1.0f;
        float mAllowTime = FLT_MAX;
        cAIRecordList<LOD> mpLODList;

    private:
        KxObject* getLOD(uint32_t i) { return mpLODList.get(i); }
        void setLOD(KxObject* object, uint32_t i) { mpLODList.set(i, object); }
        uint32_t getLODCount() { return mpLODList.getCount(); }
        void resizeLODs(uint32_t n) { mpLODList.resize(n); }
    };

    // Object-table entries of a load, and the file's format number.
    static constexpr uint32_t kObjectTable = 0x10000;
    static constexpr uint32_t kFormat = 1;

    rAI();
    ~rAI() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "ais"; }
    // Reads the file into this resource; false (and an empty list) for a
    // file that cannot be read or that reaches one record twice.
    bool load(KxStream* stream) override;
    void unload() override { clearTaskPerformanceInfoList(); }
    void clearTaskPerformanceInfoList() { mpTaskPerformanceInfoList.resize(0); }

    float mTaskPerformanceIndicator = 1.0f;
    cAIRecordList<TaskPerformanceInfo> mpTaskPerformanceInfoList;

private:
    KxObject* getInfo(uint32_t i) { return mpTaskPerformanceInfoList.get(i); }
    void setInfo(KxObject* object, uint32_t i) { mpTaskPerformanceInfoList.set(i, object); }
    uint32_t getInfoCount() { return mpTaskPerformanceInfoList.getCount(); }
    void resizeInfos(uint32_t n) { mpTaskPerformanceInfoList.resize(n); }
};
