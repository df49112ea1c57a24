#include "engine/ai/system/ai_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"

using nAISubsystem::Log;
using nAISubsystem::LogManager;
using nAISubsystem::LogRecord;

namespace {

// Writes records the way a log writer must: from the manager's pool into
// the ring at mWritePos, linked at the end of the manager's record list.
class LogWriter {
public:
    explicit LogWriter(LogManager& manager) : mManager(manager)
    {
        mManager.mRecordPool.reserve(&LogRecord::DTI(), 16, cAIPoolObjectServer::RESERVE_REBUILD);
    }

    Log* addLog(uint32_t capacity)
    {
        Log* log = new Log;
        log->mpRing = static_cast<LogRecord**>(nAI::allocArray(Log::DTI(), capacity * sizeof(LogRecord*)));
        log->mRingCapacity = capacity;
        mManager.addLog(log);
        return log;
    }

    LogRecord* write(Log* log, uint32_t stamp)
    {
        auto* record = static_cast<LogRecord*>(mManager.mRecordPool.take(&LogRecord::DTI()));
        record->mTimeStamp = stamp;
        record->mpPrevRecord = mManager.mpLastRecord;
        record->mpNextRecord = nullptr;
        (mManager.mpLastRecord ? mManager.mpLastRecord->mpNextRecord : mManager.mpFirstRecord) = record;
        mManager.mpLastRecord = record;
        log->mpRing[log->mWritePos] = record;
        log->mWritePos = (log->mWritePos + 1) % log->mRingCapacity;
        ++log->mRecordNum;
        return record;
    }

private:
    LogManager& mManager;
};

std::vector<uint32_t> managerStamps(const LogManager& manager)
{
    std::vector<uint32_t> stamps;
    for (LogRecord* r = manager.mpFirstRecord; r; r = r->mpNextRecord)
        stamps.push_back(r->mTimeStamp);
    return stamps;
}

} // namespace

TEST(AILog, RecordAccessorCountsFromTheOldestSlot)
{
    LogManager manager;
    LogWriter writer(manager);
    Log* log = writer.addLog(4);
    // Three records ending at slot 0: write position 1, oldest in slot 2.
    log->mWritePos = 2;
    writer.write(log, 10);
    writer.write(log, 11);
    writer.write(log, 12);
    ASSERT_EQ(log->mWritePos, 1u);
    EXPECT_EQ(log->slotOf(0), 2u);
    EXPECT_EQ(log->slotOf(2), 0u);

    KxPropertyList list;
    log->registerProperties(&list);
    KxProperty* entry = list.find("mLog");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCount(), 3u);
    const uint32_t expected[] = {10, 11, 12};
    for (uint32_t i = 0; i < 3; ++i) {
        entry->mIndex = i;
        EXPECT_EQ(static_cast<LogRecord*>(entry->getData())->mTimeStamp, expected[i]);
    }
    entry->mIndex = 3;
    EXPECT_EQ(entry->getData(), nullptr);
}

TEST(AILog, ClearUnlinksOnlyItsOwnRecordsWhereverTheyStand)
{
    const struct Case {
        const char* name;
        // Which log writes each record, in order (0 or 1).
        std::vector<int> writers;
        std::vector<uint32_t> left;
    } cases[] = {
        {"cleared log holds the first and the last record", {0, 1, 1, 0}, {1, 2}},
        {"cleared log holds the middle", {1, 0, 0, 1}, {0, 3}},
        {"cleared log holds every record", {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogManager manager;
        LogWriter writer(manager);
        Log* logs[2] = {writer.addLog(8), writer.addLog(8)};
        for (uint32_t i = 0; i < c.writers.size(); ++i)
            writer.write(logs[c.writers[i]], i);
        const uint32_t poolBefore = manager.mRecordPool.getFirstPool()->getUseSize();

        logs[0]->clear();
        EXPECT_EQ(managerStamps(manager), c.left);
        EXPECT_EQ(logs[0]->mRecordNum, 0u);
        EXPECT_EQ(logs[0]->mRingCapacity, 0u);
        EXPECT_EQ(logs[0]->mpRing, nullptr);
        EXPECT_EQ(manager.mRecordPool.getFirstPool()->getUseSize(), poolBefore - (c.writers.size() - c.left.size()));
        if (c.left.empty()) {
            EXPECT_EQ(manager.mpLastRecord, nullptr);
        } else {
            EXPECT_EQ(manager.mpLastRecord->mTimeStamp, c.left.back());
        }
    }
}

TEST(AILog, ClearLogsDeletesEveryLogAndTheListAccessorFollows)
{
    LogManager manager;
    LogWriter writer(manager);
    writer.write(writer.addLog(2), 1);
    writer.addLog(2);
    KxPropertyList list;
    manager.registerProperties(&list);
    KxProperty* entry = list.find("mLogList");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCount(), 2u);
    entry->mIndex = 1;
    EXPECT_EQ(entry->getData(), manager.mpLastLog);

    manager.clearLogs();
    EXPECT_EQ(manager.mpFirstLog, nullptr);
    EXPECT_EQ(manager.mpFirstRecord, nullptr);
    EXPECT_EQ(entry->getCount(), 0u);
    EXPECT_EQ(manager.mRecordPool.getFirstPool()->getUseSize(), 0u);
}
