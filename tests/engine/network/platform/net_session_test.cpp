#include "engine/network/platform/net_session.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A session whose tasks run until the test lets a kind finish.
class StubSession final : public KxNetSession {
public:
    explicit StubSession(KxNetObject* owner) : KxNetSession(owner) {}
    ~StubSession() override
    {
        std::set<int32_t>().swap(running);
        finishAll = true;
        shutdown();
    }

    void join() { setJoined(true); }
    bool isInSession() override { return isJoined(); }
    void setMemberFlag(uint8_t) override {}
    void onLinkConnected(uint32_t, int32_t) override {}
    void onLinkFailed(uint32_t) override {}
    void onLinkData(int32_t, const uint8_t*, uint32_t) override {}
    void onLinkDisconnected(int32_t) override {}

    std::set<int32_t> running;
    std::set<int32_t> done;
    bool finishAll = false;
    std::vector<int32_t> leaves;

protected:
    int32_t stepTask(KxNetTask& task) override
    {
        running.insert(task.kind());
        if (task.kind() == TASK_LEAVE) {
            leaves.push_back(task.kind());
            setJoined(false);
        }
        return finishAll || done.count(task.kind()) ? 1 : 0;
    }
};

struct Report {
    int32_t slot;
    bool failed;
    int32_t error;
};

struct Recorder final : KxNetSessionReceiver {
    void onSessionClosed(KxNetSession*) override { events.push_back(2); }
    void onSessionFatal(KxNetSession*, const KxNetError&) override { events.push_back(3); }
    void onSessionTaskReport(KxNetSession*, int32_t slot, uint32_t, const KxNetError* failure) override
    {
        reports.push_back({slot, failure != nullptr, failure ? failure->mNo : 0});
    }
    std::vector<int32_t> events;
    std::vector<Report> reports;
};

// Which running kinds hold back which waiting kinds, as published.
bool publishedBlocks(int32_t running, int32_t waiting)
{
    switch (waiting) {
        case 769:
            return running == 770 || running == 771 || running == 772;
        case 770:
            return running == 769 || running == 771 || running == 772;
        case 771:
            return running == 769 || running == 770 || running == 772;
        case 772:
            return running != 772;
        case 773:
        case 774:
            return running == 772;
        case 775:
            return running == 772 || running == 773 || running == 776;
        case 776:
            return running == 772 || running == 773 || running == 775;
    }
    return false;
}

TEST(KxNetSession, AdmitsEachKindByTheTable)
{
    KxNetObject owner;
    for (int32_t running = 769; running <= 776; ++running) {
        for (int32_t waiting = 769; waiting <= 776; ++waiting) {
            StubSession s(&owner);
            s.requestTask(running);
            s.update();
            ASSERT_EQ(s.getQueue().at(0)->status(), KxNetTask::STATUS_RUNNING);
            s.requestTask(waiting);
            s.update();
            const bool admitted = s.getQueue().at(1)->status() == KxNetTask::STATUS_RUNNING;
            // The queue itself runs one task of a kind at a time.
            const bool expected = running != waiting && !publishedBlocks(running, waiting);
            EXPECT_EQ(admitted, expected) << running << " running, " << waiting << " waiting";
        }
    }
}

TEST(KxNetSession, AWaitingHostStartsOnThePassAfterTheSearchEnds)
{
    KxNetObject owner;
    Recorder r;
    StubSession s(&owner);
    s.setEventReceiver(&r);
    s.requestTask(KxNetSession::TASK_SEARCH);
    s.update();
    s.requestTask(KxNetSession::TASK_HOST);
    s.update();
    s.update();
    EXPECT_EQ(s.running.count(KxNetSession::TASK_HOST), 0u);
    s.done.insert(KxNetSession::TASK_SEARCH);
    s.update(); // the search finishes; the host is behind it in the same pass
    s.update();
    EXPECT_EQ(s.running.count(KxNetSession::TASK_HOST), 1u);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].slot, 17);
    EXPECT_FALSE(r.reports[0].failed);
}

TEST(KxNetSession, FatalErrorReportsOnceThenClosesAfterTheLeave)
{
    KxNetObject owner;
    Recorder r;
    StubSession s(&owner);
    s.setEventReceiver(&r);
    s.join();
    s.requestTask(KxNetSession::TASK_CLOSE);
    s.update();
    s.recordFatal(nullptr);
    s.update(); // slot 3, a leave queued behind the running close
    EXPECT_EQ(r.events, (std::vector<int32_t>{3}));
    s.update();
    EXPECT_TRUE(s.leaves.empty()) << "the leave waits for nothing but another leave";
    s.done.insert(KxNetSession::TASK_CLOSE);
    s.done.insert(KxNetSession::TASK_LEAVE);
    for (int i = 0; i < 4; ++i)
        s.update();
    EXPECT_EQ(r.events, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(s.getFatalState(), 3);
    EXPECT_EQ(s.leaves.size(), 1u);
    EXPECT_FALSE(s.isJoined());
    // The close and the leave ran to their end, but nothing but failures is
    // reported once the session has an error.
    EXPECT_TRUE(r.reports.empty());

    // Later requests are refused with the error, a leave still runs.
    s.requestTask(KxNetSession::TASK_SEARCH);
    s.update();
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].slot, 18);
    EXPECT_EQ(r.reports[0].error, KxNetSession::kErrorNoRecord);
    EXPECT_EQ(r.events.size(), 2u);
}

TEST(KxNetSession, WithoutOwnerEveryTaskFails)
{
    Recorder r;
    StubSession s(nullptr);
    s.setEventReceiver(&r);
    s.requestTask(KxNetSession::TASK_JOIN);
    s.update();
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].slot, 20);
    EXPECT_EQ(r.reports[0].error, KxNetSession::kErrorNoOwner);
    EXPECT_EQ(r.events, (std::vector<int32_t>{3, 2}));
}

TEST(KxNetSession, JoinStampsAreNeverZero)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; ++i) {
        const uint32_t stamp = KxNetSession::joinStamp();
        EXPECT_NE(stamp, 0u);
        seen.insert(stamp);
    }
    EXPECT_GT(seen.size(), 60u);
}

} // namespace
