#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/core/base/string.h"

namespace nAISubsystem {

class LogManager;

// One time-stamped record of a log; pooled by the log manager and chained
// in the manager's list of every record, oldest first.
class LogRecord : public cAIPoolObject {
    KX_DTI_DECLARE(LogRecord)

public:
    void registerProperties(KxPropertyList* list) override;

    uint32_t mTimeStamp = 0;
    LogRecord* mpPrevRecord = nullptr;
    LogRecord* mpNextRecord = nullptr;
};

// A ring of records. The library writes none: whoever fills the ring keeps
// mRecordNum, mWritePos and the manager's record list consistent with
// clear() and the "mLog" accessor. Owned by its manager.
class Log : public cAIObject {
    KX_DTI_DECLARE(Log)

public:
    Log();
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Gives every held record back to its pool (unlinking it from the
    // manager's record list first) and frees the ring.
    void clear();
    // The ring slot of the i-th record counted from the oldest.
    uint32_t slotOf(uint32_t i) const;
    // The i-th record from the oldest, null past the count.
    LogRecord* getRecord(uint32_t i) const;

    uint32_t mID = 0;
    KxString mLogName;
    uint32_t mRingCapacity = 0;
    LogRecord** mpRing = nullptr;
    uint32_t mRecordNum = 0;
    uint32_t mWritePos = 0;
    Log* mpPrevLog = nullptr;
    Log* mpNextLog = nullptr;
    LogManager* mpManager = nullptr;

private:
    KxObject* getRecordObject(uint32_t i) { return getRecord(i); }
    uint32_t getRecordCount() { return mRecordNum; }
};

// The logs of one brain and the list of all their records in the order
// they were made. Lives inside its subsystem; owns its logs.
class LogManager : public cAIObject {
    KX_DTI_DECLARE(LogManager)

public:
    LogManager() = default;
    ~LogManager() override;
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Deletes every log; the list becomes empty.
    void clearLogs();
    // Appends log (owned from then on) and makes this its manager.
    void addLog(Log* log);
    // Takes record out of the record list.
    void unlinkRecord(LogRecord* record);

    uint32_t mCurrentStep = 0;
    Log* mpFirstLog = nullptr;
    Log* mpLastLog = nullptr;
    LogRecord* mpFirstRecord = nullptr;
    LogRecord* mpLastRecord = nullptr;
    cAIPoolObjectServer mRecordPool;
    bool mIsEnable = true;

private:
    KxObject* getLogObject(uint32_t i);
    uint32_t getLogCount();
};

} // namespace nAISubsystem
