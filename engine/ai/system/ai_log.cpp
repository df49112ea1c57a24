#include "engine/ai/system/ai_log.h"

#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(LogRecord, "nAISubsystem::LogRecord", cAIPoolObject, 0, 0, KxDTIFor<LogRecord>)
KX_DTI_DEFINE_RECORD(Log, "nAISubsystem::Log", cAIObject, 0, 0, KxDTIFor<Log>)
KX_DTI_DEFINE_RECORD(LogManager, "nAISubsystem::LogManager", cAIObject, 0, 0, KxDTIFor<LogManager>)

using P = KxProperty;

void LogRecord::registerProperties(KxPropertyList* list)
{
    cAIPoolObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mTimeStamp", mTimeStamp));
}

Log::Log()
{
    mLogName.format("ID=%d", 0);
}

Log::~Log()
{
    clear();
}

void Log::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mID", mID));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRecordNum", mRecordNum));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Log::getRecordObject, nullptr, &Log::getRecordCount>(
        this, "mLog", KX_PROP_ARRAY | KX_PROP_SCENE));
}

uint32_t Log::slotOf(uint32_t i) const
{
    const uint64_t oldest = (uint64_t(mWritePos) + mRingCapacity - mRecordNum) % mRingCapacity;
    return uint32_t((oldest + i) % mRingCapacity);
}

LogRecord* Log::getRecord(uint32_t i) const
{
    return i < mRecordNum && mpRing && mRingCapacity ? mpRing[slotOf(i)] : nullptr;
}

void Log::clear()
{
    for (uint32_t i = 0; i < mRecordNum && mpRing && mRingCapacity; ++i) {
        LogRecord* record = mpRing[slotOf(i)];
        if (!record)
            continue;
        if (mpManager)
            mpManager->unlinkRecord(record);
        cAIPoolObject::release(record);
    }
    nAI::freeArray(DTI(), mpRing);
    mpRing = nullptr;
    mRingCapacity = mRecordNum = mWritePos = 0;
}

LogManager::~LogManager()
{
    clearLogs();
}

void LogManager::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnable", mIsEnable));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &LogManager::getLogObject, nullptr, &LogManager::getLogCount>(
        this, "mLogList", KX_PROP_ARRAY | KX_PROP_SCENE));
}

void LogManager::clearLogs()
{
    for (Log* log = mpFirstLog; log;) {
        Log* next = log->mpNextLog;
        delete log;
        log = next;
    }
    mpFirstLog = mpLastLog = nullptr;
}

void LogManager::addLog(Log* log)
{
    log->mpManager = this;
    log->mpPrevLog = mpLastLog;
    log->mpNextLog = nullptr;
    (mpLastLog ? mpLastLog->mpNextLog : mpFirstLog) = log;
    mpLastLog = log;
}

void LogManager::unlinkRecord(LogRecord* record)
{
    (record->mpPrevRecord ? record->mpPrevRecord->mpNextRecord : mpFirstRecord) = record->mpNextRecord;
    (record->mpNextRecord ? record->mpNextRecord->mpPrevRecord : mpLastRecord) = record->mpPrevRecord;
    record->mpPrevRecord = record->mpNextRecord = nullptr;
}

KxObject* LogManager::getLogObject(uint32_t i)
{
    return nAI::linkedAt(mpFirstLog, &Log::mpNextLog, i);
}

uint32_t LogManager::getLogCount()
{
    return nAI::linkedCount(mpFirstLog, &Log::mpNextLog);
}

} // namespace nAISubsystem
